/*
 * Off-screen buffer: the constructor opens a painter translated to the rectangle, and the
 * destructor ends it and copies the image back onto the target.
 */
#include "skin/CArcMemDC.h"

CArcMemDC::CArcMemDC(QPainter& target, const QRect& rect)
    : m_target(target), m_rect(rect.normalized()),
      m_image(m_rect.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied) {
    m_image.fill(Qt::black);
    m_painter.begin(&m_image);
    m_painter.translate(-m_rect.topLeft());
}

CArcMemDC::~CArcMemDC() {
    m_painter.end();
    if (m_rect.isEmpty())
        return;
    const QPainter::CompositionMode old = m_target.compositionMode();
    // Source mode replaces the target's pixels, alpha included, instead of blending.
    m_target.setCompositionMode(QPainter::CompositionMode_Source);
    m_target.drawImage(m_rect.topLeft(), m_image);
    m_target.setCompositionMode(old);
}
