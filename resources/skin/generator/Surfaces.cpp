/*
 * Paints the skin's bitmaps. Each function starts from a Canvas of the requested size, draws a
 * bar, plate, button, slider part, menu piece or logo on it with a QPainter, and returns the
 * image. Two file-local helpers carry the shared drawing: VerticalGradient fills a rectangle with
 * one colour at its top edge blending to another at its bottom, and ClipCorner limits later
 * painting so that one corner comes out rounded. Some surfaces are built on others: BottomCluster
 * draws over a BottomBar, and LabelButton draws over a dark ActionButton. The functions that take
 * a state read fixed-size colour tables with the state as the index, so the state has to stay
 * within the range given in the header.
 */
#include "Surfaces.h"

#include "Palette.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

namespace {
// The gradient runs down the rectangle's left edge, so each row gets one colour and the fill never
// varies across the width.
void VerticalGradient(QPainter& p, const QRectF& r, const QColor& top, const QColor& bottom) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
}

// Clips the painter to a rectangle whose left or right top (or bottom) corner is rounded.
void ClipCorner(QPainter& p, int w, int h, int corner, bool top, qreal radius) {
    // Zero leaves the painter without a clip, so the whole rectangle is painted.
    if (corner == 0)
        return;
    QPainterPath path;
    path.addRect(0, 0, w, h);
    QPainterPath cut;
    const qreal x = corner < 0 ? 0 : w - radius;
    const qreal y = top ? 0 : h - radius;
    cut.addRect(x, y, radius, radius);
    QPainterPath keep;
    const qreal cx = corner < 0 ? radius : w - radius;
    const qreal cy = top ? radius : h - radius;
    keep.addEllipse(QPointF(cx, cy), radius, radius);
    path = path.subtracted(cut.subtracted(keep));
    p.setClipPath(path);
}
} // namespace

namespace Surfaces {

QImage CaptionBar(int w, int h, int corner) {
    QImage img = Canvas(w, h);
    QPainter p(&img);
    Smooth(p);
    // Clipping comes before any fill, so the sheen and hairline drawn below are rounded off along
    // with the gradient.
    ClipCorner(p, w, h, corner, true, 7);
    VerticalGradient(p, QRectF(0, 0, w, h), QColor(0x30, 0x36, 0x3E), QColor(0x1E, 0x22, 0x27));
    // Top sheen and bottom hairline.
    p.fillRect(QRectF(0, 0, w, 1), QColor(255, 255, 255, 22));
    p.fillRect(QRectF(0, h - 1, w, 1), QColor(0, 0, 0, 140));
    return img;
}

QImage BottomBar(int w, int h, int corner) {
    QImage img = Canvas(w, h);
    QPainter p(&img);
    Smooth(p);
    // Same radius as the caption bar, but the rounded corner sits on the bottom edge.
    ClipCorner(p, w, h, corner, false, 7);
    VerticalGradient(p, QRectF(0, 0, w, h), QColor(0x24, 0x28, 0x2E), QColor(0x14, 0x16, 0x1A));
    p.fillRect(QRectF(0, 0, w, 1), QColor(255, 255, 255, 16));
    return img;
}

QImage BottomCluster() {
    // Corner 0 gives square corners, so the cluster is the plain bottom bar background with the
    // pill drawn over it.
    QImage img = BottomBar(255, 40, 0);
    QPainter p(&img);
    Smooth(p);
    // Transport pill behind play (x 115) and stop (x 157).
    const QRectF pill(106.5, 3.5, 87, 33);
    QLinearGradient g(pill.topLeft(), pill.bottomLeft());
    g.setColorAt(0, QColor(0x33, 0x39, 0x41));
    g.setColorAt(1, QColor(0x1F, 0x23, 0x28));
    p.setPen(QPen(QColor(0x45, 0x4D, 0x57), 1));
    p.setBrush(g);
    p.drawRoundedRect(pill, 16.5, 16.5);
    p.setPen(QPen(QColor(0, 0, 0, 90), 1));
    p.setBrush(Qt::NoBrush);
    // The dark outer ring grows by one pixel on every side and its radius grows by one as well,
    // which keeps it concentric with the pill outline.
    p.drawRoundedRect(pill.adjusted(-1, -1, 1, 1), 17.5, 17.5);
    // Separator between the two buttons.
    p.setPen(QPen(QColor(0x45, 0x4D, 0x57), 1));
    // x 151.5 falls between the two button positions noted above, inside the pill's span from
    // 106.5 to 193.5.
    p.drawLine(QPointF(151.5, 12), QPointF(151.5, 28));
    return img;
}

QImage FloatBar(int w, int h) {
    QImage img = Canvas(w, h);
    QPainter p(&img);
    // Both gradient ends carry alpha 240, so the whole bar stays slightly see-through.
    VerticalGradient(p, QRectF(0, 0, w, h), QColor(0x25, 0x2A, 0x30, 240), QColor(0x18, 0x1B, 0x1F, 240));
    p.fillRect(QRectF(0, h - 1, w, 1), QColor(0x3D, 0x9B, 0xFF, 150));
    p.fillRect(QRectF(0, 0, w, 1), QColor(255, 255, 255, 14));
    // Edge columns are left out when the bar is stretched; mark them so the rule is visible.
    p.fillRect(QRectF(0, 0, 1, h), QColor(0, 0, 0, 200));
    p.fillRect(QRectF(w - 1, 0, 1, h), QColor(0, 0, 0, 200));
    return img;
}

QImage Plate(int w, int h, int alpha, qreal radius) {
    QImage img = Canvas(w, h);
    QPainter p(&img);
    Smooth(p);
    // The outline is 30 alpha steps stronger than the fill, capped at 255: alpha 40 gives a 70
    // outline, alpha 240 gives 255.
    p.setPen(QPen(QColor(255, 255, 255, std::min(255, alpha + 30)), 1));
    p.setBrush(QColor(255, 255, 255, alpha));
    // Insetting by half a pixel and shrinking by one keeps the 1-pixel stroke entirely inside the
    // w x h image.
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), radius, radius);
    return img;
}

QImage ActionButton(int w, int h, int kind, int state) {
    QImage img = Canvas(w, h);
    QPainter p(&img);
    Smooth(p);
    QColor top, bottom, border;
    // Any kind other than 0 or 1 takes the dark palette in the last branch; state indexes the
    // four-entry tables directly, so it must be 0 to 3.
    if (kind == 0) {
        const QColor tops[4] = {QColor(0xFB, 0xFC, 0xFD), QColor(0xF1, 0xF7, 0xFF), QColor(0xD5, 0xE4, 0xF7),
                                QColor(0xF0, 0xF0, 0xF0)};
        const QColor bottoms[4] = {QColor(0xE2, 0xE6, 0xEB), QColor(0xD8, 0xE8, 0xFC),
                                   QColor(0xC2, 0xD6, 0xF0), QColor(0xE8, 0xE8, 0xE8)};
        const QColor borders[4] = {QColor(0xB4, 0xBB, 0xC4), QColor(0x6F, 0xA8, 0xF0),
                                   QColor(0x3D, 0x86, 0xE0), QColor(0xD2, 0xD2, 0xD2)};
        top = tops[state];
        bottom = bottoms[state];
        border = borders[state];
    } else if (kind == 1) {
        const QColor tops[4] = {QColor(0x4B, 0xA3, 0xFF), QColor(0x66, 0xB3, 0xFF), QColor(0x22, 0x78, 0xE0),
                                QColor(0x8A, 0xA6, 0xC4)};
        const QColor bottoms[4] = {QColor(0x24, 0x7B, 0xE6), QColor(0x3A, 0x90, 0xF2),
                                   QColor(0x1A, 0x62, 0xBE), QColor(0x77, 0x90, 0xAB)};
        top = tops[state];
        bottom = bottoms[state];
        // The accent kind keeps one border for states 0 to 2 and changes it only for state 3.
        border = state == 3 ? QColor(0x6E, 0x84, 0x9B) : QColor(0x16, 0x5A, 0xB0);
    } else {
        const QColor tops[4] = {QColor(0x3E, 0x45, 0x4D), QColor(0x4A, 0x53, 0x5D), QColor(0x2A, 0x30, 0x36),
                                QColor(0x35, 0x3A, 0x40)};
        const QColor bottoms[4] = {QColor(0x2C, 0x32, 0x38), QColor(0x36, 0x3E, 0x47),
                                   QColor(0x22, 0x27, 0x2C), QColor(0x2E, 0x33, 0x38)};
        top = tops[state];
        bottom = bottoms[state];
        // The dark kind marks hover by switching its border to the accent colour.
        border = state == 1 ? Pal::Accent() : QColor(0x1A, 0x1E, 0x22);
    }
    const QRectF r(0.5, 0.5, w - 1, h - 1);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(border, 1));
    p.setBrush(g);
    p.drawRoundedRect(r, 4, 4);
    // The top highlight is drawn only for normal and hover. It starts and ends 4 pixels in,
    // matching the corner radius, and is stronger on the light kind (alpha 160) than on the others
    // (60).
    if (state != 2 && state != 3) {
        p.setPen(QPen(QColor(255, 255, 255, kind == 0 ? 160 : 60), 1));
        p.drawLine(QPointF(4, 1.5), QPointF(w - 4, 1.5));
    }
    return img;
}

QImage RoundButton(int size, bool pause, int state) {
    QImage img = Canvas(size, size);
    QPainter p(&img);
    Smooth(p);
    const QPointF o(size / 2.0, size / 2.0);
    // Pressing shrinks the face by one more pixel on each side; for size 30 the radius is 14
    // normally and 13 when pressed.
    const qreal r = size / 2.0 - (state == 2 ? 2.0 : 1.0);
    // The hover glow is painted first over the full circle, so the face drawn afterwards covers
    // its centre and only the rim outside the face shows it.
    if (state == 1) {
        QRadialGradient glow(o, size / 2.0);
        glow.setColorAt(0.75, QColor(0x3D, 0x9B, 0xFF, 120));
        glow.setColorAt(1.0, QColor(0x3D, 0x9B, 0xFF, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(o, size / 2.0, size / 2.0);
    }
    QLinearGradient g(o.x(), o.y() - r, o.x(), o.y() + r);
    // These tables have three entries, so state must be 0, 1 or 2.
    const QColor tops[3] = {QColor(0x58, 0xAA, 0xFF), QColor(0x74, 0xBB, 0xFF), QColor(0x2A, 0x7E, 0xE6)};
    const QColor bottoms[3] = {QColor(0x1E, 0x6F, 0xD9), QColor(0x2C, 0x84, 0xF0), QColor(0x17, 0x5B, 0xB5)};
    g.setColorAt(0, tops[state]);
    g.setColorAt(1, bottoms[state]);
    p.setPen(QPen(QColor(0x10, 0x4A, 0x96), 1));
    p.setBrush(g);
    p.drawEllipse(o, r - 0.5, r - 0.5);
    const qreal s = r * 0.78;
    // The glyph box is 78% of the face radius, and the play glyph is shifted right by 8% of that;
    // size 30 in state 0 gives s = 10.92 and a shift of about 0.87.
    const QRectF box(o.x() - s / 2 + (pause ? 0 : s * 0.08), o.y() - s / 2, s, s);
    if (pause)
        Icons::Pause(p, box, Qt::white);
    else
        Icons::Play(p, box, Qt::white);
    return img;
}

QImage ComboFace(int w, int h, int state) {
    QImage img = Canvas(w, h);
    QPainter p(&img);
    Smooth(p);
    // As in RoundButton, state indexes three-entry tables and must be 0 to 2.
    const QRectF r(0.5, 0.5, w - 1, h - 1);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    const QColor tops[3] = {QColor(0xFF, 0xFF, 0xFF), QColor(0xF4, 0xF9, 0xFF), QColor(0xE3, 0xEE, 0xFB)};
    const QColor bottoms[3] = {QColor(0xEC, 0xEF, 0xF2), QColor(0xE4, 0xEF, 0xFC), QColor(0xD3, 0xE3, 0xF7)};
    const QColor borders[3] = {QColor(0xB4, 0xBB, 0xC4), QColor(0x6F, 0xA8, 0xF0), QColor(0x3D, 0x86, 0xE0)};
    g.setColorAt(0, tops[state]);
    g.setColorAt(1, bottoms[state]);
    p.setPen(QPen(borders[state], 1));
    p.setBrush(g);
    p.drawRoundedRect(r, 4, 4);
    p.setPen(QPen(QColor(0xC8, 0xCE, 0xD5), 1));
    // The separator 22.5 pixels from the right edge sets off the arrow area; the chevron spans w -
    // 15.5 to w - 7.5, with its point 4 pixels below its ends at w - 11.5.
    p.drawLine(QPointF(w - 22.5, 6), QPointF(w - 22.5, h - 6));
    QPainterPath chevron;
    chevron.moveTo(w - 15.5, h / 2.0 - 2);
    chevron.lineTo(w - 11.5, h / 2.0 + 2);
    chevron.lineTo(w - 7.5, h / 2.0 - 2);
    // The chevron uses the neutral colour only in state 0 and the dark accent for hover and press.
    p.setPen(Stroke(state == 0 ? QColor(0x5A, 0x63, 0x6E) : Pal::AccentDark(), 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(chevron);
    return img;
}

QImage Gradient(int w, int h, unsigned top, unsigned bottom) {
    QImage img = Canvas(w, h);
    QPainter p(&img);
    // QColor::fromRgba reads each value as 0xAARRGGBB, so the top byte is alpha and a value
    // without it comes out fully transparent.
    VerticalGradient(p, QRectF(0, 0, w, h), QColor::fromRgba(top), QColor::fromRgba(bottom));
    return img;
}

QImage Badge(int size, const QString& name) {
    QImage img = Canvas(size, size);
    QPainter p(&img);
    Smooth(p);
    const QRectF r(0.5, 0.5, size - 1, size - 1);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(0x46, 0x4E, 0x58));
    g.setColorAt(1, QColor(0x2C, 0x32, 0x39));
    p.setPen(QPen(QColor(0x23, 0x28, 0x2E), 1));
    p.setBrush(g);
    p.drawRoundedRect(r, 8, 8);
    // The icon takes the upper band, a square 40% of size starting 8% down; the name takes the
    // band from 54% to 88% of the height.
    Icons::Upload(p, QRectF(size * 0.30, size * 0.08, size * 0.40, size * 0.40), QColor(0xE8, 0xEC, 0xF0));
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    // The font starts at 19% of size and drops one pixel at a time until the name fits within size
    // - 6 (a 3-pixel margin on each side) or the font reaches 6 pixels; a name still too wide at 6
    // is drawn at 6. For size 64 the font starts at 12 pixels.
    f.setPixelSize(qRound(size * 0.19));
    QFontMetricsF fm(f);
    while (fm.horizontalAdvance(name) > size - 6 && f.pixelSize() > 6) {
        f.setPixelSize(f.pixelSize() - 1);
        fm = QFontMetricsF(f);
    }
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, size * 0.54, size, size * 0.34), Qt::AlignCenter, name);
    return img;
}

QImage LabelButton(int w, int h, const QString& label, bool hover) {
    // A dark ActionButton supplies the face, with hover mapped to its state 1 (accent border) and
    // no hover to state 0.
    QImage img = ActionButton(w, h, 2, hover ? 1 : 0);
    QPainter p(&img);
    Smooth(p);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(hover ? Qt::white : QColor(0xE0, 0xE4, 0xE8));
    p.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, label);
    return img;
}

QImage RangeTrack(int w, int h) {
    QImage img = Canvas(w, h);
    QPainter p(&img);
    Smooth(p);
    // The groove is 6 pixels tall and centred vertically, and its radius of 3 makes both ends
    // fully round.
    const QRectF groove(0.5, h / 2.0 - 3, w - 1, 6);
    p.setPen(QPen(QColor(0xA9, 0xB1, 0xBA), 1));
    p.setBrush(QColor(0xD3, 0xD8, 0xDE));
    p.drawRoundedRect(groove, 3, 3);
    return img;
}

QImage RangeSpan(int w, int h, int grip) {
    QImage img = Canvas(w, h);
    QPainter p(&img);
    Smooth(p);
    // The filled span runs from the centre of one grip to the centre of the other, grip / 2 to w -
    // grip / 2, so its ends hide under the grips drawn next.
    const QRectF bar(grip / 2.0, h / 2.0 - 3, w - grip, 6);
    QLinearGradient g(bar.topLeft(), bar.bottomLeft());
    g.setColorAt(0, Pal::AccentLight());
    g.setColorAt(1, Pal::AccentDark());
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRect(bar);
    // Grips at both ends.
    for (int x0 : {0, w - grip}) {
        const QRectF r(x0 + 0.5, 1.5, grip - 1, h - 3);
        QLinearGradient gg(r.topLeft(), r.bottomLeft());
        gg.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
        gg.setColorAt(1, QColor(0xDD, 0xE3, 0xEA));
        p.setPen(QPen(Pal::AccentDark(), 1));
        p.setBrush(gg);
        p.drawRoundedRect(r, 3, 3);
        p.setPen(QPen(QColor(0x8C, 0x96, 0xA1), 1));
        // Three 6-pixel ridges, 2 pixels apart, centred on the grip.
        for (qreal gx : {-2.0, 0.0, 2.0})
            p.drawLine(QPointF(x0 + grip / 2.0 + gx, h / 2.0 - 3),
                       QPointF(x0 + grip / 2.0 + gx, h / 2.0 + 3));
    }
    return img;
}

QImage RangeMarker(int w, int h) {
    QImage img = Canvas(w, h);
    QPainter p(&img);
    p.fillRect(QRect(0, 0, w, h), QColor(0x5A, 0x2A, 0x00, 200));
    // The centre line sits at integer w / 2 (w 7 gives column 3) and leaves one pixel free at the
    // top and bottom.
    p.fillRect(QRect(w / 2, 1, 1, h - 2), QColor(0xFF, 0x9A, 0x1F));
    return img;
}

QImage MenuLeft(int w, int h) {
    QImage img = Canvas(w, h);
    QPainter p(&img);
    // Equal end colours make this a flat fill.
    VerticalGradient(p, QRectF(0, 0, w, h), QColor(0x1B, 0x1F, 0x24), QColor(0x1B, 0x1F, 0x24));
    p.fillRect(QRectF(w - 1, 0, 1, h), QColor(0x32, 0x38, 0x40));
    // The 3-pixel accent strip on the left is painted last, over the fill.
    p.fillRect(QRectF(0, 0, 3, h), Pal::Accent());
    return img;
}

QImage MenuItems(int w, int h) {
    QImage img = Canvas(w, h);
    QPainter p(&img);
    p.fillRect(QRectF(0, 0, w, h), QColor(0x24, 0x28, 0x2E));
    // The separators sit on the last row of each 25-pixel item (y 24, 49, 74 and so on) and are
    // inset 8 pixels from both sides.
    for (int y = 24; y < h; y += 25)
        p.fillRect(QRectF(8, y, w - 16, 1), QColor(255, 255, 255, 14));
    p.fillRect(QRectF(w - 1, 0, 1, h), QColor(0x32, 0x38, 0x40));
    return img;
}

QImage IdleLogo(int w, int h) {
    QImage img = Canvas(w, h);
    QPainter p(&img);
    Smooth(p);
    // The mark is 140 pixels square, centred horizontally and 14 pixels from the top, and the halo
    // of radius 80 around its centre reaches past it. The two text lines below fill y 160 to 224,
    // so h must be at least 224 for everything to show.
    const QRectF mark(w / 2.0 - 70, 14, 140, 140);
    QRadialGradient halo(mark.center(), 80);
    halo.setColorAt(0, QColor(0x3D, 0x9B, 0xFF, 60));
    halo.setColorAt(1, QColor(0x3D, 0x9B, 0xFF, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(mark.center(), 80, 80);
    Icons::OrbitMark(p, mark, QColor(0xC9, 0xD1, 0xDA), Pal::Accent());
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(30);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    p.setFont(f);
    p.setPen(QColor(0xE6, 0xEA, 0xEE));
    p.drawText(QRectF(0, 160, w, 40), Qt::AlignCenter, QStringLiteral("ORBIVANTA"));
    QFont s(QStringLiteral("DejaVu Sans"));
    s.setPixelSize(14);
    s.setLetterSpacing(QFont::AbsoluteSpacing, 5);
    p.setFont(s);
    p.setPen(QColor(0x7F, 0x8A, 0x96));
    p.drawText(QRectF(0, 200, w, 24), Qt::AlignCenter, QStringLiteral("360° PLAYER"));
    return img;
}

QImage AppIcon(int size) {
    QImage img = Canvas(size, size);
    QPainter p(&img);
    Smooth(p);
    // The plate has a 4% margin on each side, a corner radius of 20% of size and a diagonal
    // gradient, and the mark is inset a further 8% on each side; for size 256 the plate is 235.52
    // wide with radius 51.2, and the mark is 194.56 wide.
    const QRectF r(size * 0.04, size * 0.04, size * 0.92, size * 0.92);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor(0x2D, 0x34, 0x3D));
    g.setColorAt(1, QColor(0x12, 0x15, 0x19));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, size * 0.2, size * 0.2);
    Icons::OrbitMark(p, r.adjusted(size * 0.08, size * 0.08, -size * 0.08, -size * 0.08),
                     QColor(0xE6, 0xEA, 0xEE), Pal::Accent());
    return img;
}

} // namespace Surfaces
