// The one place the player shows message boxes. Tests install a hook so that no box blocks them;
// the hook sees every text and caption and answers with the button it "pressed".
// UI thread only.
#pragma once

#include <functional>

#include <QMessageBox>
#include <QString>

namespace orbi::app {

class AppMessageBox {
public:
    using Hook = std::function<QMessageBox::StandardButton(const QString& text, const QString& caption,
                                                           QMessageBox::StandardButtons buttons)>;

    // Installs (or, with an empty hook, removes) the replacement for the real box.
    static void setHook(Hook hook);

    // Shows a modal box with an information icon; returns the button pressed.
    static QMessageBox::StandardButton show(QWidget* parent, const QString& text, const QString& caption = {},
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok);
};

} // namespace orbi::app
