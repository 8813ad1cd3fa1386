#pragma once
// Memory drawing surface: paint into an off-screen image of the rectangle's size, then copy it to
// the same place on the target in one go when the surface is destroyed (plain copy, no blending).
//
//   void paintEvent(QPaintEvent*) override {
//       QPainter screen(this);
//       CArcMemDC mem(screen, rect());
//       mem.Painter().fillRect(...);   // coordinates are the target's (rect's origin is mapped)
//   }                                  // copied here
#include <QImage>
#include <QPainter>
#include <QRect>

class CArcMemDC {
public:
    CArcMemDC(QPainter& target, const QRect& rect);
    ~CArcMemDC();
    CArcMemDC(const CArcMemDC&) = delete;
    CArcMemDC& operator=(const CArcMemDC&) = delete;

    QPainter& Painter() { return m_painter; }
    const QImage& Image() const { return m_image; }
    QRect Rect() const { return m_rect; }

private:
    QPainter& m_target;
    QRect m_rect;
    QImage m_image;
    QPainter m_painter;
};
