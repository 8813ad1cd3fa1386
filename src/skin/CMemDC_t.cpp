#include "skin/CMemDC_t.h"

#include <QPaintDevice>
#include <QPixmap>

CMemDC_t::CMemDC_t(QPainter& target, const QRect& rect) : m_target(target) {
    QPaintDevice* dev = target.device();
    m_direct = dev != nullptr && dev->devType() == QInternal::Printer;
    if (m_direct)
        return;
    m_rect = rect;
    if (m_rect.isNull()) {
        m_rect = target.hasClipping() ? target.clipBoundingRect().toAlignedRect()
                                      : QRect(0, 0, dev ? dev->width() : 1, dev ? dev->height() : 1);
    }
    m_rect = m_rect.normalized();
    m_image = QImage(m_rect.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    m_image.fill(Qt::transparent);
    // Start from what the target already shows where it can be read back.
    const QRect devRect = target.transform().mapRect(m_rect);
    if (dev != nullptr && dev->devType() == QInternal::Image) {
        const QImage* img = static_cast<const QImage*>(dev);
        m_image = img->copy(devRect).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        m_copiedTarget = true;
    } else if (dev != nullptr && dev->devType() == QInternal::Pixmap) {
        const QPixmap* pm = static_cast<const QPixmap*>(dev);
        m_image = pm->copy(devRect).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        m_copiedTarget = true;
    }
    m_devRect = devRect;
    m_painter.begin(&m_image);
    m_painter.setTransform(target.transform() * QTransform::fromTranslate(-devRect.x(), -devRect.y()));
}

CMemDC_t::~CMemDC_t() {
    if (m_direct)
        return;
    m_painter.end();
    m_target.save();
    m_target.resetTransform();
    // A surface that started from the target's pixels replaces them; one that could not read them
    // (a widget) blends over what the widget's background already shows.
    m_target.setCompositionMode(m_copiedTarget ? QPainter::CompositionMode_Source
                                               : QPainter::CompositionMode_SourceOver);
    m_target.drawImage(m_devRect.topLeft(), m_image);
    m_target.restore();
}
