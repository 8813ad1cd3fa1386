// Records every message box the application would show, instead of blocking the test on it.
#pragma once

#include <QMessageBox>
#include <QStringList>

namespace orbi::test {

// While it lives, every message box is recorded and answered with `answer`. One at a time.
class BoxRecorder {
public:
    explicit BoxRecorder(QMessageBox::StandardButton answer = QMessageBox::Ok);
    ~BoxRecorder();
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    QStringList texts;
    QStringList captions;
};

} // namespace orbi::test
