/*
 * Checks that CentreOnParentWithinScreen puts a dialog at its parent's centre and then moves it so
 * that the whole dialog, above all its top edge, stays inside the available area of the parent's
 * screen. The expected point is recomputed from the real screen geometry, so the cases hold on any
 * screen size.
 */
#include "skin/WindowPlacement.h"

#include <QDialog>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(WindowPlacement, CentresOnTheParentAndKeepsTheTitleStripOnScreen) {
    struct Case {
        const char* what;
        QRect parent;
        QSize dialog;
    };
    const Case cases[] = {
        {"fits: plain centring", QRect(50, 50, 700, 500), QSize(200, 100)},
        {"taller than the parent at the top of the screen", QRect(0, 0, 700, 300), QSize(400, 640)},
        {"wider than the parent at the left edge", QRect(0, 100, 200, 300), QSize(600, 100)},
    };
    for (const Case& c : cases) {
        QWidget parent;
        parent.setGeometry(c.parent);
        QDialog dialog(&parent);
        dialog.setFixedSize(c.dialog);
        orbi::skin::CentreOnParentWithinScreen(&dialog);
        const QRect area = parent.screen()->availableGeometry();
        const QPoint centred = c.parent.center() - dialog.rect().center();
        // QRect right and bottom are inclusive, hence the + 1. The outer max applies last, so the
        // left and top edges win when the dialog is larger than the area.
        const int x = std::max(area.left(), std::min(centred.x(), area.right() - dialog.width() + 1));
        const int y = std::max(area.top(), std::min(centred.y(), area.bottom() - dialog.height() + 1));
        EXPECT_EQ(dialog.pos(), QPoint(x, y)) << c.what;
        EXPECT_GE(dialog.pos().y(), area.top()) << c.what << ": the title strip left the screen";
        EXPECT_GE(dialog.pos().x(), area.left()) << c.what;
    }
}

} // namespace
