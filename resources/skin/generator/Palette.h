/*
 * Shared colours and the small helpers every skin image is built with: Canvas gives a transparent
 * premultiplied image, Smooth turns on antialiasing for a painter on it, and Stroke makes the
 * round-capped pens the icon painters draw with. The Icons declarations are the painters
 * themselves; each draws into the box it is given, in one colour except OrbitMark, which takes
 * two, while Close and Speaker take one extra setting. A typical image is Canvas, then a QPainter
 * on it, then Smooth, then one painter call.
 */
#pragma once
// Colours and small drawing helpers shared by the skin generator.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRectF>

namespace Pal {
inline QColor Icon() {
    return QColor(0xD7, 0xDC, 0xE2);
}
inline QColor IconHot() {
    return QColor(0xFF, 0xFF, 0xFF);
}
inline QColor IconDim() {
    return QColor(0x8A, 0x93, 0x9C);
}
inline QColor IconDark() {
    return QColor(0x3A, 0x41, 0x49);
}
inline QColor Accent() {
    return QColor(0x3D, 0x9B, 0xFF);
}
inline QColor AccentLight() {
    return QColor(0x6F, 0xB7, 0xFF);
}
inline QColor AccentDark() {
    return QColor(0x1F, 0x6F, 0xD6);
}
inline QColor BarTop() {
    return QColor(0x2B, 0x30, 0x37);
}
inline QColor BarBottom() {
    return QColor(0x17, 0x1A, 0x1E);
}
inline QColor BarLine() {
    return QColor(0x3A, 0x41, 0x49);
}
} // namespace Pal

// QImage leaves new pixel data uninitialised, so the fill to transparent is what keeps unpainted
// areas clear; the premultiplied format is the one QPainter draws into fastest, and the generator
// converts to ARGB32 before saving.
inline QImage Canvas(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Call on each new painter before drawing; without these hints edges, scaled pixmaps and text come
// out jagged.
inline void Smooth(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
}

// QPen defaults to square caps and bevel joins; round ones make open line ends and path corners
// finish rounded. The width is in pixels and centred on the path, so half of it lies outside the
// shape.
inline QPen Stroke(const QColor& c, qreal w) {
    QPen pen(c, w);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Icon painters: each draws its symbol inside the box in one colour.
namespace Icons {
void Play(QPainter& p, const QRectF& b, const QColor& c);
void Pause(QPainter& p, const QRectF& b, const QColor& c);
void Stop(QPainter& p, const QRectF& b, const QColor& c);
void Next(QPainter& p, const QRectF& b, const QColor& c);
void Back(QPainter& p, const QRectF& b, const QColor& c);
void Loop(QPainter& p, const QRectF& b, const QColor& c);
void Forward(QPainter& p, const QRectF& b, const QColor& c);
void Rewind(QPainter& p, const QRectF& b, const QColor& c);
void Folder(QPainter& p, const QRectF& b, const QColor& c);
void Converter(QPainter& p, const QRectF& b, const QColor& c);
void Flip(QPainter& p, const QRectF& b, const QColor& c);
void Speaker(QPainter& p, const QRectF& b, const QColor& c, bool muted);
void Minimise(QPainter& p, const QRectF& b, const QColor& c);
void Maximise(QPainter& p, const QRectF& b, const QColor& c);
void Restore(QPainter& p, const QRectF& b, const QColor& c);
void Close(QPainter& p, const QRectF& b, const QColor& c, qreal width);
void Menu(QPainter& p, const QRectF& b, const QColor& c);
void PaletteIcon(QPainter& p, const QRectF& b, const QColor& c);
void ToolbarToggle(QPainter& p, const QRectF& b, const QColor& c);
void Camera(QPainter& p, const QRectF& b, const QColor& c);
void Direction(QPainter& p, const QRectF& b, const QColor& c);
void Reset(QPainter& p, const QRectF& b, const QColor& c);
void Sphere(QPainter& p, const QRectF& b, const QColor& c);
void Tile(QPainter& p, const QRectF& b, const QColor& c);
void Planet(QPainter& p, const QRectF& b, const QColor& c);
void HalfBall(QPainter& p, const QRectF& b, const QColor& c);
void InDome(QPainter& p, const QRectF& b, const QColor& c);
void Layer(QPainter& p, const QRectF& b, const QColor& c);
void Upload(QPainter& p, const QRectF& b, const QColor& c);
void Arrow(QPainter& p, const QRectF& b, const QColor& c, int degrees);
void OrbitMark(QPainter& p, const QRectF& b, const QColor& globe, const QColor& ring);
} // namespace Icons
