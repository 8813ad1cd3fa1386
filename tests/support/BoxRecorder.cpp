/*
 * While it lives, installs a message-box hook that stores each box's text and caption and answers
 * with the fixed button; the destructor clears the hook, so recorders must not overlap.
 */
#include "support/BoxRecorder.h"

#include "skin/AppMessageBox.h"

namespace orbi::test {

BoxRecorder::BoxRecorder(QMessageBox::StandardButton answer) {
    orbi::app::AppMessageBox::setHook(
        [this, answer](const QString& text, const QString& caption, QMessageBox::StandardButtons) {
            texts << text;
            captions << caption;
            return answer;
        });
}

BoxRecorder::~BoxRecorder() {
    orbi::app::AppMessageBox::setHook({});
}

} // namespace orbi::test
