#pragma once
// Second memory drawing surface with the same contract as CArcMemDC, plus:
// - without a rectangle it takes the target's clip box (or the whole device);
// - it copies the target painter's transform so drawing code uses the same coordinates;
// - it starts from the target's current pixels when they can be read (image or pixmap targets);
// - on a printer it draws straight into the target.
#include <QImage>
#include <QPainter>
#include <QRect>

class CMemDC_t {
public:
    explicit CMemDC_t(QPainter& target, const QRect& rect = QRect());
    ~CMemDC_t();
    CMemDC_t(const CMemDC_t&) = delete;
    CMemDC_t& operator=(const CMemDC_t&) = delete;

    QPainter& Painter() { return m_direct ? m_target : m_painter; }
    QRect Rect() const { return m_rect; }
    bool IsDirect() const { return m_direct; }

private:
    QPainter& m_target;
    QRect m_rect;
    QRect m_devRect;
    bool m_direct = false;
    bool m_copiedTarget = false;
    QImage m_image;
    QPainter m_painter;
};
