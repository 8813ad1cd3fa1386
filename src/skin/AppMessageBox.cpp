/*
 * Routes every message box through one process-wide hook slot. A set hook answers in place of the
 * skinned modal box, which is shown only when no hook is set.
 */
#include "skin/AppMessageBox.h"

#include "skin/CSkinMessageBox.h"

namespace orbi::app {
namespace {
AppMessageBox::Hook& hookSlot() {
    static AppMessageBox::Hook hook;
    return hook;
}
} // namespace

void AppMessageBox::setHook(Hook hook) {
    hookSlot() = std::move(hook);
}

QMessageBox::StandardButton AppMessageBox::show(QWidget* parent, const QString& text, const QString& caption,
                                                QMessageBox::StandardButtons buttons) {
    if (hookSlot()) {
        return hookSlot()(text, caption, buttons);
    }
    CSkinMessageBox box(parent, text, caption, buttons);
    return box.Ask();
}

} // namespace orbi::app
