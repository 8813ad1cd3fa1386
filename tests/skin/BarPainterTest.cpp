/*
 * These tests check the skin bar painters pixel by pixel. Paint fills an ARGB image with magenta
 * and then hands a QPainter to one of the CBarPainter functions, so any pixel a painter leaves
 * alone keeps the magenta. WhiteIn counts the near-white pixels (above 220 in every channel)
 * inside a rectangle whose right and bottom edges are included, which shows whether text was drawn
 * there. The expected pixels come from the same images that CSkinImage::Load supplies to the
 * painters.
 */
#include "skin/CBarPainter.h"
#include "skin/CSkinImage.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {
QImage Paint(void (*fn)(QPainter&, int, int), int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::magenta);
    QPainter p(&img);
    fn(p, w, h);
    return img;
}
int WhiteIn(const QImage& img, const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += qRed(img.pixel(x, y)) > 220 && qGreen(img.pixel(x, y)) > 220 && qBlue(img.pixel(x, y)) > 220;
    return n;
}
} // namespace

TEST(BarPainter, BottomClusterKeepsItsOffsetFromTheMiddle) {
    const QImage cluster = CSkinImage::Load(314);
    for (int w : {800, 1022, 1500}) {
        const QImage bar = Paint(&CBarPainter::PaintBottom, w, 55);
        // The cluster is centred with a fixed leftward offset; for a width of 800, x0 = 745 / 2 -
        // 105 = 267, and the image starts 15 pixels down.
        const int x0 = (w - 55) / 2 - 105;
        EXPECT_EQ(bar.pixel(x0 + 150, 15 + 20), cluster.pixel(150, 20)) << "width " << w;
        EXPECT_EQ(bar.pixel(x0 + 10, 15 + 2), cluster.pixel(10, 2)) << "width " << w;
        // Row 5 lies above the cluster image, so only the painter's qRgb(1, 0, 0) fill shows
        // there.
        EXPECT_EQ(bar.pixel(w / 2, 5), qRgb(1, 0, 0)) << "above the images stays the flat fill";
    }
}

TEST(BarPainter, CaptionWritesTheProductNameEvenWhenNarrow) {
    auto caption = [](const QString& title, int w) {
        QImage img(w, 30, QImage::Format_ARGB32);
        img.fill(Qt::magenta);
        QPainter p(&img);
        CBarPainter::PaintCaption(p, w, 30, title);
        return img;
    };
    const QImage narrow = caption(QStringLiteral("clip.mp4"), 300);
    EXPECT_GT(WhiteIn(narrow, QRect(40, 5, 150, 20)), 20) << "product caption from x 40";
    const QImage wide = caption(QStringLiteral("clip.mp4"), 1000);
    EXPECT_GT(WhiteIn(wide, QRect(420, 5, 160, 20)), 10) << "title centred in its band";
    // With an empty title nothing white may appear in the band where a title would be centred.
    EXPECT_EQ(WhiteIn(caption(QString(), 1000), QRect(420, 5, 160, 20)), 0);
}

TEST(BarPainter, FloatBarLeavesOutTheEdgeColumns) {
    const QImage bg = CSkinImage::Load(398);
    // The bar is drawn two pixels narrower than its background image. The expected image copies
    // the background starting from source column 1, so the first and last columns of the image are
    // left out.
    const int w = bg.width() - 2;
    const QImage bar = Paint(&CBarPainter::PaintFloat, w, bg.height());
    QImage expected(w, bg.height(), QImage::Format_ARGB32);
    expected.fill(Qt::black);
    {
        QPainter p(&expected);
        p.drawImage(0, 0, bg, 1, 0, w, bg.height());
    }
    for (int x : {0, w / 2, w - 1})
        EXPECT_EQ(bar.pixel(x, 10), expected.pixel(x, 10)) << "x " << x;
}
