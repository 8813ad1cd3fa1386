/*
 * These tests check how CButtonEx composes its face and handles mouse input. RenderFace(hover,
 * pressed, enabled) returns the face as an image, built from the images given to SetImages or
 * SetImagesOnBackground over an optional background image. In the background calls, the fifth and
 * sixth arguments are the y and x offsets into the background. Pixels are compared against the
 * same CSkinImage sources. The last test sends raw mouse events through QApplication and counts
 * the clicked signals.
 */
#include "skin/CButtonEx.h"
#include "skin/CSkinImage.h"
#include "skin/SkinIds.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
// First fully opaque pixel of an image.
QPoint FirstOpaque(const QImage& img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) == 255)
                return {x, y};
    // (-1, -1) means the image has no fully opaque pixel, which the caller guards against with
    // ASSERT_GE.
    return {-1, -1};
}
// Near compares only red, green and blue within tol, so a difference in alpha alone never fails
// it.
bool Near(QRgb a, QRgb b, int tol = 2) {
    return std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol &&
           std::abs(qBlue(a) - qBlue(b)) <= tol;
}
} // namespace

TEST(ButtonEx, CloseButtonCentresItsIconOverTheStripColumn) {
    CButtonEx b;
    b.resize(30, 30);
    b.SetImagesOnBackground(129, 132, 129, 158, 0, 0, 0);
    const QImage face = b.RenderFace(false, false, true);
    const QImage strip = CSkinImage::Load(158);
    // The middle column of the strip fills the button: every row is uniform across the width.
    for (int y : {0, 5, 29})
        EXPECT_EQ(face.pixel(0, y), face.pixel(29, y)) << "row " << y;
    // The 27-row strip is stretched to 30 rows, so face row 14 corresponds only roughly to strip
    // row 13; the tolerance of 6 allows for the blending this scaling introduces.
    EXPECT_TRUE(Near(face.pixel(0, 14), strip.pixel(strip.width() / 2, 13), 6));
    // 13 x 12 icon at ((30 - 13) / 2, (30 - 12) / 2) = (8, 9).
    const QImage icon = CSkinImage::Load(129);
    const QPoint o = FirstOpaque(icon);
    ASSERT_GE(o.x(), 0);
    // The icon's first opaque pixel is used because transparent icon pixels would show the
    // background instead of the icon.
    EXPECT_EQ(face.pixel(8 + o.x(), 9 + o.y()), icon.pixel(o));
}

TEST(ButtonEx, BlockOfTheClusterLiesBehindBottomBarButtons) {
    CButtonEx b;
    b.resize(30, 30);
    b.SetImagesOnBackground(0, 0, 0, 314, 5, 115, 40);
    const QImage face = b.RenderFace(false, false, true);
    const QImage cluster = CSkinImage::Load(314);
    // Offsets 115 and 5 place button pixel (x, y) on cluster pixel (115 + x, 5 + y), so
    // neighbouring buttons line up with one continuous background.
    for (QPoint p : {QPoint(0, 0), QPoint(29, 29), QPoint(14, 3), QPoint(3, 20)})
        EXPECT_EQ(face.pixel(p), cluster.pixel(115 + p.x(), 5 + p.y())) << p.x() << "," << p.y();
}

TEST(ButtonEx, LargerImagesAreSqueezedAndMissingOnesSkipped) {
    CButtonEx b;
    b.resize(60, 30);
    b.SetImages(SkinId::ActionNormal, 0, 0, QBrush(QColor(255, 0, 255)));
    const QImage face = b.RenderFace(false, false, true);
    // The 80 x 36 image covers the whole button: its top edge is at y 0, not the fill.
    EXPECT_NE(face.pixel(30, 0), qRgb(255, 0, 255));
    EXPECT_NE(face.pixel(30, 29), qRgb(255, 0, 255));
    CButtonEx empty;
    empty.resize(20, 20);
    // Image 130 does not exist (the SkinImage tests check this), so no image is drawn, and without
    // a brush the face keeps its qRgb(1, 0, 0) base.
    empty.SetImages(130, 130, 130);
    EXPECT_EQ(empty.RenderFace(false, false, true).pixel(10, 10), qRgb(1, 0, 0)) << "no image, no brush";
}

TEST(ButtonEx, SmallHoverHighlightSitsBehindTheIcon) {
    CButtonEx b;
    b.resize(30, 30);
    b.SetImagesOnBackground(SkinId::Stop, SkinId::HoverHighlight, SkinId::Stop, 314, 5, 157, 40);
    const QImage normal = b.RenderFace(false, false, true);
    const QImage hover = b.RenderFace(true, false, true);
    // The centre pixel belongs to the icon, which is drawn over the small highlight, while pixel
    // (6, 15) lies outside the icon but inside the highlight.
    EXPECT_EQ(normal.pixel(15, 15), hover.pixel(15, 15)) << "the icon stays visible while hovering";
    EXPECT_NE(normal.pixel(6, 15), hover.pixel(6, 15)) << "the highlight shows around it";
    // A full-size hover look replaces the normal one.
    CButtonEx play;
    play.resize(30, 30);
    play.SetImagesOnBackground(163, 164, 162, 314, 5, 115, 40);
    // Here the hover image is full size and is drawn in place of the normal one, so even a pixel
    // near the edge changes on hover.
    EXPECT_NE(play.RenderFace(true, false, true).pixel(3, 15),
              play.RenderFace(false, false, true).pixel(3, 15));
}

TEST(ButtonEx, StretchHoverPlateAndPressedOffset) {
    CButtonEx b;
    b.resize(30, 30);
    b.SetImagesOnBackground(412, 397, 413, 398, 0, 0, 0);
    b.SetStretchHover(true);
    const QImage normal = b.RenderFace(false, false, true);
    const QImage pressed = b.RenderFace(false, true, true);
    EXPECT_EQ(normal.pixel(1, 15), pressed.pixel(1, 15)) << "outside the plate";
    // With stretch hover the pressed face draws a plate at (3, 3, 24, 24), so column 4 changes
    // while column 1, outside the plate, does not.
    EXPECT_NE(normal.pixel(4, 15), pressed.pixel(4, 15)) << "plate at (3, 3, 24, 24)";
    // The pressed icon sits one pixel right and down of where the hover look centres it.
    CButtonEx same;
    same.resize(30, 30);
    same.SetImagesOnBackground(412, 397, 412, 398, 0, 0, 0);
    same.SetStretchHover(true);
    const QImage hover = same.RenderFace(true, false, true);
    const QImage down = same.RenderFace(false, true, true);
    int mismatches = 0;
    // The window 8..21 stays inside the plate, away from its rounded corners, so the one-pixel
    // shift is measured on the icon and not on the plate's outline.
    for (int y = 8; y < 22; ++y) // inside the plate's rounded corners
        for (int x = 8; x < 22; ++x)
            mismatches += !Near(down.pixel(x + 1, y + 1), hover.pixel(x, y), 3);
    EXPECT_EQ(mismatches, 0);
}

TEST(ButtonEx, DisabledTextIsGreyAndDoubleClickCountsTwice) {
    CButtonEx b(QStringLiteral("确定"));
    b.resize(60, 30);
    b.SetImages(SkinId::ActionNormal, SkinId::ActionHover, SkinId::ActionPressed);
    b.SetShowText(true);
    b.SetTextColor(QColor(255, 0, 0));
    auto countReddish = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += qRed(img.pixel(x, y)) > 200 && qGreen(img.pixel(x, y)) < 80;
        return n;
    };
    EXPECT_GT(countReddish(b.RenderFace(false, false, true)), 5);
    // Reddish means red above 200 and green below 80; the disabled face draws the text in grey, so
    // no such pixel remains.
    EXPECT_EQ(countReddish(b.RenderFace(false, false, false)), 0) << "disabled text is grey";

    QSignalSpy clicks(&b, &QAbstractButton::clicked);
    const QPointF at(10, 10);
    auto send = [&](QEvent::Type t) {
        QMouseEvent e(t, at, b.mapToGlobal(at), Qt::LeftButton,
                      t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&b, &e);
    };
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
    send(QEvent::MouseButtonDblClick);
    send(QEvent::MouseButtonRelease);
    // Press, release, double-click, release yields two clicks: the double-click is handled like a
    // second press.
    EXPECT_EQ(clicks.count(), 2);
}
