#include "skin/AppMessageBox.h"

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
    QMessageBox box(QMessageBox::NoIcon, caption, text, buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace orbi::app
