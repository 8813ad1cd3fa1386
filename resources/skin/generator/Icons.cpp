// Vector drawings of the skin's icons; every symbol is drawn in a box so one drawing serves
// every size it is used at.
#include "Palette.h"

#include <QPainterPath>
#include <QtMath>

namespace {
// Maps fractions of the box to a point, so a drawing written in 0..1 coordinates follows the box
// at any size: for b = (10, 20, 40, 30), At(b, 0.5, 0.5) is (30, 35). Fractions outside 0..1 land
// outside the box.
QPointF At(const QRectF& b, qreal fx, qreal fy) {
    return {b.left() + fx * b.width(), b.top() + fy * b.height()};
}
// The shorter side of the box; stroke widths and radii are fractions of it, so in a 16 x 14 box
// strokes scale by 14 and never outgrow the narrow direction.
qreal Unit(const QRectF& b) {
    return qMin(b.width(), b.height());
}
// Fractional sub-rectangle: offset and size are all fractions of the box, e.g. Sub(b, 0.16, 0.16,
// 0.68, 0.68) is the centred square Stop fills, ending at 0.84 on both axes.
QRectF Sub(const QRectF& b, qreal fx, qreal fy, qreal fw, qreal fh) {
    return {b.left() + fx * b.width(), b.top() + fy * b.height(), fw * b.width(), fh * b.height()};
}
} // namespace

namespace Icons {

// The round-joined outline, 0.08 of the unit wide, also rounds the triangle's corners; half of it
// lies outside the path, so the drawing reaches 0.04 units past the given points.
void Play(QPainter& p, const QRectF& b, const QColor& c) {
    QPainterPath path;
    path.moveTo(At(b, 0.22, 0.10));
    path.lineTo(At(b, 0.88, 0.50));
    path.lineTo(At(b, 0.22, 0.90));
    path.closeSubpath();
    p.setPen(Stroke(c, Unit(b) * 0.08));
    p.setBrush(c);
    p.drawPath(path);
}

// Two bars 0.22 wide at 0.18 and 0.60 leave a 0.20 gap centred in the box; with no pen the rects
// end exactly at their fractions.
void Pause(QPainter& p, const QRectF& b, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const qreal r = Unit(b) * 0.08;
    p.drawRoundedRect(Sub(b, 0.18, 0.10, 0.22, 0.80), r, r);
    p.drawRoundedRect(Sub(b, 0.60, 0.10, 0.22, 0.80), r, r);
}

void Stop(QPainter& p, const QRectF& b, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const qreal r = Unit(b) * 0.14;
    p.drawRoundedRect(Sub(b, 0.16, 0.16, 0.68, 0.68), r, r);
}

// A triangle from x 0.14 to 0.68 and a bar from 0.72 to 0.86; the bar's corner radius is a fixed 1
// pixel rather than a fraction of the box.
void Next(QPainter& p, const QRectF& b, const QColor& c) {
    QPainterPath path;
    path.moveTo(At(b, 0.14, 0.16));
    path.lineTo(At(b, 0.68, 0.50));
    path.lineTo(At(b, 0.14, 0.84));
    path.closeSubpath();
    p.setPen(Stroke(c, Unit(b) * 0.06));
    p.setBrush(c);
    p.drawPath(path);
    p.drawRoundedRect(Sub(b, 0.72, 0.16, 0.14, 0.68), 1, 1);
}

// Next mirrored left to right about the box centre: translate to the centre, negate x, translate
// back, so b maps onto itself. save and restore keep the flip, and the pen and brush Next sets,
// out of the caller's later drawing.
void Back(QPainter& p, const QRectF& b, const QColor& c) {
    p.save();
    p.translate(b.center());
    p.scale(-1, 1);
    p.translate(-b.center());
    Next(p, b, c);
    p.restore();
}

// The arc starts at 100 degrees, just left of the top, and runs 250 degrees counter-clockwise to
// 350, leaving the upper right open; drawArc takes sixteenths of a degree, hence * 16. The chevron
// is centred on the ellipse's top (y 0.22) and points right.
void Loop(QPainter& p, const QRectF& b, const QColor& c) {
    const qreal w = Unit(b) * 0.11;
    p.setPen(Stroke(c, w));
    p.setBrush(Qt::NoBrush);
    const QRectF r = Sub(b, 0.12, 0.22, 0.76, 0.56);
    p.drawArc(r, 100 * 16, 250 * 16);
    QPainterPath head;
    head.moveTo(At(b, 0.46, 0.08));
    head.lineTo(At(b, 0.62, 0.22));
    head.lineTo(At(b, 0.46, 0.36));
    p.drawPath(head);
}

// Two triangles 0.32 wide from x 0.18 and 0.50: the first's tip touches the second's base at 0.50,
// and the second ends at 0.82.
void Forward(QPainter& p, const QRectF& b, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    for (qreal x0 : {0.18, 0.50}) {
        QPainterPath t;
        t.moveTo(At(b, x0, 0.12));
        t.lineTo(At(b, x0 + 0.32, 0.50));
        t.lineTo(At(b, x0, 0.88));
        t.closeSubpath();
        p.drawPath(t);
    }
}

// Forward mirrored about the box centre as in Back, so both triangles point left.
void Rewind(QPainter& p, const QRectF& b, const QColor& c) {
    p.save();
    p.translate(b.center());
    p.scale(-1, 1);
    p.translate(-b.center());
    Forward(p, b, c);
    p.restore();
}

// The back and tab are one open outline; the front panel is a closed parallelogram drawn
// afterwards with the colour at alpha 70, so it lies over the back.
void Folder(QPainter& p, const QRectF& b, const QColor& c) {
    const qreal w = Unit(b) * 0.09;
    p.setPen(Stroke(c, w));
    p.setBrush(Qt::NoBrush);
    QPainterPath back;
    back.moveTo(At(b, 0.06, 0.84));
    back.lineTo(At(b, 0.06, 0.14));
    back.lineTo(At(b, 0.38, 0.14));
    back.lineTo(At(b, 0.48, 0.28));
    back.lineTo(At(b, 0.86, 0.28));
    back.lineTo(At(b, 0.86, 0.42));
    p.drawPath(back);
    QPainterPath front;
    front.moveTo(At(b, 0.06, 0.84));
    front.lineTo(At(b, 0.22, 0.44));
    front.lineTo(At(b, 0.98, 0.44));
    front.lineTo(At(b, 0.82, 0.84));
    front.closeSubpath();
    QColor fill = c;
    fill.setAlpha(70);
    p.setBrush(fill);
    p.drawPath(front);
}

void Converter(QPainter& p, const QRectF& b, const QColor& c) {
    // Two fisheye circles joined into one panorama frame.
    const qreal w = Unit(b) * 0.08;
    p.setPen(Stroke(c, w));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(Sub(b, 0.06, 0.06, 0.38, 0.38));
    p.drawEllipse(Sub(b, 0.56, 0.06, 0.38, 0.38));
    QColor fill = c;
    fill.setAlpha(90);
    p.setBrush(fill);
    p.drawRoundedRect(Sub(b, 0.06, 0.60, 0.88, 0.32), 1.5, 1.5);
    p.setBrush(Qt::NoBrush);
    // Joining strokes run from just below each circle, whose bottom is at 0.44, inward to just
    // above the frame's top at 0.60.
    p.drawLine(At(b, 0.25, 0.46), At(b, 0.40, 0.56));
    p.drawLine(At(b, 0.75, 0.46), At(b, 0.60, 0.56));
}

// Two mirrored right triangles either side of a 0.16 gap; the brush is cleared before the second
// path, so the left one is filled and the right one only outlined.
void Flip(QPainter& p, const QRectF& b, const QColor& c) {
    const qreal w = Unit(b) * 0.08;
    p.setPen(Stroke(c, w));
    QPainterPath l;
    l.moveTo(At(b, 0.42, 0.18));
    l.lineTo(At(b, 0.42, 0.82));
    l.lineTo(At(b, 0.08, 0.82));
    l.closeSubpath();
    p.setBrush(c);
    p.drawPath(l);
    QPainterPath r;
    r.moveTo(At(b, 0.58, 0.18));
    r.lineTo(At(b, 0.58, 0.82));
    r.lineTo(At(b, 0.92, 0.82));
    r.closeSubpath();
    p.setBrush(Qt::NoBrush);
    p.drawPath(r);
}

// The body uses a thinner pen (0.06) than the marks (0.08); muted swaps the two wave arcs for a
// cross. The arcs span -50 to +50 degrees, the right side of their ellipses, and the larger
// ellipse gives the outer wave.
void Speaker(QPainter& p, const QRectF& b, const QColor& c, bool muted) {
    QPainterPath body;
    body.moveTo(At(b, 0.06, 0.36));
    body.lineTo(At(b, 0.26, 0.36));
    body.lineTo(At(b, 0.50, 0.12));
    body.lineTo(At(b, 0.50, 0.88));
    body.lineTo(At(b, 0.26, 0.64));
    body.lineTo(At(b, 0.06, 0.64));
    body.closeSubpath();
    p.setPen(Stroke(c, Unit(b) * 0.06));
    p.setBrush(c);
    p.drawPath(body);
    p.setBrush(Qt::NoBrush);
    p.setPen(Stroke(c, Unit(b) * 0.08));
    if (muted) {
        p.drawLine(At(b, 0.64, 0.34), At(b, 0.94, 0.66));
        p.drawLine(At(b, 0.64, 0.66), At(b, 0.94, 0.34));
    } else {
        p.drawArc(Sub(b, 0.38, 0.28, 0.30, 0.44), -50 * 16, 100 * 16);
        p.drawArc(Sub(b, 0.30, 0.10, 0.58, 0.80), -52 * 16, 104 * 16);
    }
}

// Pen widths from here to ToolbarToggle are fixed in pixels, not fractions of Unit, so strokes
// keep one width whatever box they get; Close instead takes its width from the caller.
void Minimise(QPainter& p, const QRectF& b, const QColor& c) {
    p.setPen(Stroke(c, 1.4));
    p.drawLine(At(b, 0.15, 0.62), At(b, 0.85, 0.62));
}

void Maximise(QPainter& p, const QRectF& b, const QColor& c) {
    p.setPen(Stroke(c, 1.3));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(Sub(b, 0.15, 0.12, 0.70, 0.76), 1.2, 1.2);
}

// The front window spans x 0.10 to 0.66; the back window is an open path that starts on the
// front's top edge (y 0.30) and ends on its right edge (x 0.66), so no back line crosses the
// front.
void Restore(QPainter& p, const QRectF& b, const QColor& c) {
    p.setPen(Stroke(c, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(Sub(b, 0.10, 0.30, 0.56, 0.60), 1, 1);
    QPainterPath back;
    back.moveTo(At(b, 0.32, 0.30));
    back.lineTo(At(b, 0.32, 0.10));
    back.lineTo(At(b, 0.90, 0.10));
    back.lineTo(At(b, 0.90, 0.66));
    back.lineTo(At(b, 0.66, 0.66));
    p.drawPath(back);
}

// Both diagonals pass through the box centre (0.5, 0.5).
void Close(QPainter& p, const QRectF& b, const QColor& c, qreal width) {
    p.setPen(Stroke(c, width));
    p.drawLine(At(b, 0.16, 0.12), At(b, 0.84, 0.88));
    p.drawLine(At(b, 0.84, 0.12), At(b, 0.16, 0.88));
}

void Menu(QPainter& p, const QRectF& b, const QColor& c) {
    p.setPen(Stroke(c, 1.3));
    for (qreal y : {0.20, 0.50, 0.80})
        p.drawLine(At(b, 0.12, y), At(b, 0.88, y));
}

// Only the ring follows c: the dots have no pen, two use fixed colours and the third the shared
// accent, each with radius 0.11 of the unit.
void PaletteIcon(QPainter& p, const QRectF& b, const QColor& c) {
    p.setPen(Stroke(c, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(Sub(b, 0.06, 0.06, 0.88, 0.88));
    p.setPen(Qt::NoPen);
    const QColor dots[3] = {QColor(0xFF, 0x6B, 0x6B), QColor(0x6B, 0xE0, 0x8A), Pal::Accent()};
    const QPointF at[3] = {At(b, 0.34, 0.34), At(b, 0.66, 0.34), At(b, 0.50, 0.66)};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(dots[i]);
        p.drawEllipse(at[i], Unit(b) * 0.11, Unit(b) * 0.11);
    }
}

void ToolbarToggle(QPainter& p, const QRectF& b, const QColor& c) {
    p.setPen(Stroke(c, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(Sub(b, 0.08, 0.08, 0.84, 0.84), 1.5, 1.5);
    QPainterPath v;
    v.moveTo(At(b, 0.30, 0.40));
    v.lineTo(At(b, 0.50, 0.62));
    v.lineTo(At(b, 0.70, 0.40));
    p.drawPath(v);
}

void Camera(QPainter& p, const QRectF& b, const QColor& c) {
    const qreal w = Unit(b) * 0.08;
    p.setPen(Stroke(c, w));
    p.setBrush(Qt::NoBrush);
    QPainterPath body;
    body.addRoundedRect(Sub(b, 0.06, 0.28, 0.88, 0.60), Unit(b) * 0.10, Unit(b) * 0.10);
    p.drawPath(body);
    QPainterPath top;
    top.moveTo(At(b, 0.30, 0.28));
    top.lineTo(At(b, 0.38, 0.14));
    top.lineTo(At(b, 0.62, 0.14));
    top.lineTo(At(b, 0.70, 0.28));
    p.drawPath(top);
    p.drawEllipse(Sub(b, 0.33, 0.38, 0.34, 0.40));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(At(b, 0.80, 0.40), Unit(b) * 0.04, Unit(b) * 0.04);
}

void Direction(QPainter& p, const QRectF& b, const QColor& c) {
    // Turn the view upside down: an up arrow and a down arrow side by side.
    const qreal w = Unit(b) * 0.09;
    p.setPen(Stroke(c, w));
    p.setBrush(Qt::NoBrush);
    p.drawLine(At(b, 0.32, 0.86), At(b, 0.32, 0.14));
    QPainterPath up;
    up.moveTo(At(b, 0.14, 0.32));
    up.lineTo(At(b, 0.32, 0.14));
    up.lineTo(At(b, 0.50, 0.32));
    p.drawPath(up);
    p.drawLine(At(b, 0.68, 0.14), At(b, 0.68, 0.86));
    QPainterPath down;
    down.moveTo(At(b, 0.50, 0.68));
    down.lineTo(At(b, 0.68, 0.86));
    down.lineTo(At(b, 0.86, 0.68));
    p.drawPath(down);
}

void Reset(QPainter& p, const QRectF& b, const QColor& c) {
    const qreal w = Unit(b) * 0.09;
    p.setPen(Stroke(c, w));
    p.setBrush(Qt::NoBrush);
    // The ring runs 280 degrees counter-clockwise from 120 to 400, i.e. 40, so the gap sits at the
    // top between 40 and 120 degrees.
    p.drawArc(Sub(b, 0.14, 0.14, 0.72, 0.72), 120 * 16, 280 * 16);
    // Arrow head at the arc's start (upper left), pointing back along the turn.
    QPainterPath head;
    head.moveTo(At(b, 0.08, 0.16));
    head.lineTo(At(b, 0.30, 0.20));
    head.lineTo(At(b, 0.26, 0.42));
    p.drawPath(head);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(b.center(), Unit(b) * 0.07, Unit(b) * 0.07);
}

void Sphere(QPainter& p, const QRectF& b, const QColor& c) {
    const qreal w = Unit(b) * 0.07;
    p.setPen(Stroke(c, w));
    p.setBrush(Qt::NoBrush);
    const QRectF r = Sub(b, 0.08, 0.08, 0.84, 0.84);
    p.drawEllipse(r);
    p.drawEllipse(Sub(b, 0.32, 0.08, 0.36, 0.84));
    p.drawLine(At(b, 0.08, 0.50), At(b, 0.92, 0.50));
    // The latitudes use 0.7 of the pen width; the upper one takes the top half of its ellipse (0
    // to 180) and the lower one the bottom half (180 to 360), so both bow away from the equator.
    p.setPen(Stroke(c, w * 0.7));
    p.drawArc(Sub(b, 0.14, 0.20, 0.72, 0.20), 0, 180 * 16);
    p.drawArc(Sub(b, 0.14, 0.60, 0.72, 0.20), 180 * 16, 180 * 16);
}

void Tile(QPainter& p, const QRectF& b, const QColor& c) {
    // A flat 2:1 map with its grid.
    const qreal w = Unit(b) * 0.07;
    p.setPen(Stroke(c, w));
    p.setBrush(Qt::NoBrush);
    const QRectF r = Sub(b, 0.04, 0.24, 0.92, 0.52);
    p.drawRoundedRect(r, 1.2, 1.2);
    p.setPen(Stroke(c, w * 0.7));
    // The three verticals split the 0.04 to 0.96 frame into four columns 0.23 wide.
    for (qreal x : {0.27, 0.50, 0.73})
        p.drawLine(At(b, x, 0.24), At(b, x, 0.76));
    p.drawLine(At(b, 0.04, 0.50), At(b, 0.96, 0.50));
}

void Planet(QPainter& p, const QRectF& b, const QColor& c) {
    // A ringed planet: the body, the ring's far half hidden behind it, the near half in front.
    const qreal u = Unit(b);
    const QPointF o = b.center();
    const qreal r = u * 0.27;
    // The ring and body are drawn in a frame centred on the box and turned 22 degrees
    // counter-clockwise, so they use coordinates around (0, 0); restore returns the caller's
    // transform, pen and brush.
    p.save();
    p.translate(o);
    p.rotate(-22);
    const QRectF ring(-u * 0.48, -u * 0.15, u * 0.96, u * 0.30);
    p.setPen(Stroke(c, u * 0.07));
    p.setBrush(Qt::NoBrush);
    // Order matters: the far half (upper, 0 to 180) first, then the body at alpha 120 so the far
    // half shows through only dimly, then the near half (lower) on top.
    p.drawArc(ring, 0, 180 * 16);
    QColor fill = c;
    fill.setAlpha(120);
    p.setBrush(fill);
    p.drawEllipse(QPointF(0, 0), r, r);
    p.setBrush(Qt::NoBrush);
    p.drawArc(ring, 180 * 16, 180 * 16);
    p.restore();
}

void HalfBall(QPainter& p, const QRectF& b, const QColor& c) {
    // A bowl: the lower hemisphere seen slightly from above.
    const qreal w = Unit(b) * 0.07;
    p.setPen(Stroke(c, w));
    QColor fill = c;
    fill.setAlpha(60);
    QPainterPath bowl;
    bowl.moveTo(At(b, 0.06, 0.36));
    // QPainterPath::arcTo takes whole degrees. The rect spans y -0.10 to 0.82, centred at 0.36
    // where moveTo put the start; a +180 sweep from 180 goes counter-clockwise through the bottom,
    // giving the lower half. The rim drawn next is centred on the same y 0.36.
    bowl.arcTo(Sub(b, 0.06, -0.10, 0.88, 0.92), 180, 180);
    p.setBrush(fill);
    p.drawPath(bowl);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(Sub(b, 0.06, 0.24, 0.88, 0.24));
}

void InDome(QPainter& p, const QRectF& b, const QColor& c) {
    // Standing inside a dome: the arch over a floor ellipse and a viewer at its centre.
    const qreal w = Unit(b) * 0.07;
    p.setPen(Stroke(c, w));
    p.setBrush(Qt::NoBrush);
    QPainterPath dome;
    dome.moveTo(At(b, 0.06, 0.72));
    // The rect spans y 0.08 to 1.36, centred at 0.72 where the path starts; a -180 sweep from 180
    // goes clockwise over the top, so only the upper half, peaking at 0.08, is drawn and the part
    // below the box is never reached.
    dome.arcTo(Sub(b, 0.06, 0.08, 0.88, 1.28), 180, -180);
    p.drawPath(dome);
    p.drawEllipse(Sub(b, 0.06, 0.62, 0.88, 0.22));
    p.setPen(Stroke(c, w * 0.8));
    // Inner arch on a rect also centred at y 0.72, rising to 0.22.
    p.drawArc(Sub(b, 0.30, 0.22, 0.40, 1.0), 0, 180 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(At(b, 0.50, 0.62), Unit(b) * 0.08, Unit(b) * 0.08);
}

// Three diamonds 0.36 tall, drawn from the bottom (y 0.52) up to the top (y 0.10) so each overlaps
// the one below; only the top one gets a visible fill (alpha 110), the others a fully transparent
// brush.
void Layer(QPainter& p, const QRectF& b, const QColor& c) {
    const qreal w = Unit(b) * 0.07;
    p.setPen(Stroke(c, w));
    auto diamond = [&](qreal y, bool fill) {
        QPainterPath d;
        d.moveTo(At(b, 0.50, y));
        d.lineTo(At(b, 0.94, y + 0.18));
        d.lineTo(At(b, 0.50, y + 0.36));
        d.lineTo(At(b, 0.06, y + 0.18));
        d.closeSubpath();
        QColor f = c;
        f.setAlpha(fill ? 110 : 0);
        p.setBrush(f);
        p.drawPath(d);
    };
    diamond(0.52, false);
    diamond(0.32, false);
    diamond(0.10, true);
}

void Upload(QPainter& p, const QRectF& b, const QColor& c) {
    const qreal w = Unit(b) * 0.07;
    p.setPen(Stroke(c, w));
    p.setBrush(Qt::NoBrush);
    QPainterPath cloud;
    cloud.moveTo(At(b, 0.28, 0.78));
    // Each arcTo joins its start to the current point with a straight segment, so the three arcs
    // chain into one outline that closeSubpath shuts back to (0.28, 0.78).
    cloud.arcTo(Sub(b, 0.06, 0.42, 0.36, 0.36), 270, -180);
    cloud.arcTo(Sub(b, 0.22, 0.16, 0.50, 0.50), 160, -150);
    cloud.arcTo(Sub(b, 0.58, 0.38, 0.36, 0.40), 90, -180);
    cloud.closeSubpath();
    p.drawPath(cloud);
    p.drawLine(At(b, 0.50, 0.88), At(b, 0.50, 0.46));
    QPainterPath head;
    head.moveTo(At(b, 0.38, 0.58));
    head.lineTo(At(b, 0.50, 0.46));
    head.lineTo(At(b, 0.62, 0.58));
    p.drawPath(head);
}

// At 0 degrees the arrow points up (tip at y 0.06); it turns about the box centre, and with y
// pointing down positive degrees turn clockwise, so 90 points right and 180 down. save and restore
// undo the rotation, pen and brush.
void Arrow(QPainter& p, const QRectF& b, const QColor& c, int degrees) {
    p.save();
    p.translate(b.center());
    p.rotate(degrees);
    p.translate(-b.center());
    QPainterPath a;
    a.moveTo(At(b, 0.50, 0.06));
    a.lineTo(At(b, 0.90, 0.50));
    a.lineTo(At(b, 0.64, 0.50));
    a.lineTo(At(b, 0.64, 0.94));
    a.lineTo(At(b, 0.36, 0.94));
    a.lineTo(At(b, 0.36, 0.50));
    a.lineTo(At(b, 0.10, 0.50));
    a.closeSubpath();
    p.setPen(Stroke(c, Unit(b) * 0.05));
    p.setBrush(c);
    p.drawPath(a);
    p.restore();
}

void OrbitMark(QPainter& p, const QRectF& b, const QColor& globe, const QColor& ring) {
    // The product mark: a wire globe crossed by a tilted orbit with a small satellite.
    const qreal u = Unit(b);
    const QPointF o = b.center();
    p.setBrush(Qt::NoBrush);
    p.setPen(Stroke(globe, u * 0.06));
    const qreal r = u * 0.32;
    p.drawEllipse(o, r, r);
    p.setPen(Stroke(globe, u * 0.035));
    // A meridian ellipse 0.42 of the globe's width at full height, and an equator across the full
    // diameter.
    p.drawEllipse(o, r * 0.42, r);
    p.drawLine(o - QPointF(r, 0), o + QPointF(r, 0));
    p.save();
    p.translate(o);
    p.rotate(-24);
    p.setPen(Stroke(ring, u * 0.065));
    p.drawEllipse(QPointF(0, 0), u * 0.48, u * 0.17);
    p.setPen(Qt::NoPen);
    p.setBrush(ring);
    // The satellite sits on the orbit: (0.40 / 0.48)^2 + (0.095 / 0.17)^2 is about 0.69 + 0.31 = 1
    // in the rotated frame, so changing either proportion alone lifts it off the ring.
    p.drawEllipse(QPointF(u * 0.40, -u * 0.095), u * 0.065, u * 0.065);
    p.restore();
}

} // namespace Icons
