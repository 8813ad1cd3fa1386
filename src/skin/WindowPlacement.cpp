/*
 * Centres a dialog over its parent, then clamps it into the available area of that screen.
 */
#include "skin/WindowPlacement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace orbi::skin {

void CentreOnParentWithinScreen(QWidget* dialog) {
    QWidget* parent = dialog->parentWidget();
    QPoint topLeft =
        parent != nullptr ? parent->geometry().center() - dialog->rect().center() : dialog->pos();
    if (const QScreen* s = parent != nullptr ? parent->screen() : dialog->screen()) {
        const QRect area = s->availableGeometry();
        topLeft.setX(
            std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - dialog->width() + 1)));
        topLeft.setY(
            std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() - dialog->height() + 1)));
    }
    dialog->move(topLeft);
}

} // namespace orbi::skin
