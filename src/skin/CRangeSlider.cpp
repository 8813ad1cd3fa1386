/*
 * Maps integer values to pixels along the slider's length, keeping one thumb of margin at each
 * end. A left press records which part was grabbed, moves post a notice to the parent, and release
 * posts one more. Dragging keeps start below end, and a release between the thumbs stores a seek
 * value inside the range. Painting reorders and clamps the values, then draws the track, span and
 * marker through a memory surface, rotating the layout when the slider is vertical.
 */
#include "skin/CRangeSlider.h"

#include "skin/CMemDC_t.h"
#include "skin/CMessageEvent.h"
#include "skin/CSkinImage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

CRangeSlider::CRangeSlider(QWidget* parent, int id) : QWidget(parent), m_id(id) {
    setMouseTracking(true);
}

int CRangeSlider::PixelOf(int value, int length, int thumb, int min, int max) {
    // With an empty value range every value sits at the first usable pixel.
    if (max == min)
        return thumb;
    // Adding 0.5 before truncating rounds the result: length 200, thumb 10, range 0..100 and value
    // 50 give 180*50/100 + 0.5 + 10 = 100.5, which is pixel 100.
    const double px = static_cast<double>(length - 2 * thumb) * (value - min) / (max - min) + 0.5 + thumb;
    return static_cast<int>(std::trunc(px));
}

int CRangeSlider::ValueAt(int pixel, int length, int thumb, int min, int max) {
    const int span = length - 2 * thumb;
    // A slider too short for its two margins maps every pixel to min.
    if (span <= 0)
        return min;
    const double v = static_cast<double>(max - min) * (pixel - thumb) / span + 0.5 + min;
    return static_cast<int>(std::trunc(v));
}

int CRangeSlider::Length() const {
    return m_vertical ? height() : width();
}
int CRangeSlider::Along(const QPoint& pt) const {
    return m_vertical ? pt.y() : pt.x();
}
int CRangeSlider::PixelOf(int value) const {
    return PixelOf(value, Length(), m_thumb, m_min, m_max);
}
int CRangeSlider::ValueAt(int pixel) const {
    return ValueAt(pixel, Length(), m_thumb, m_min, m_max);
}

void CRangeSlider::SetMinMax(int min, int max) {
    m_min = min;
    m_max = max;
    update();
}
void CRangeSlider::SetStart(int v) {
    m_start = v;
    update();
}
void CRangeSlider::SetEnd(int v) {
    m_end = v;
    update();
}
void CRangeSlider::SetPosition(int v) {
    m_position = v;
    update();
}
void CRangeSlider::SetThumbSize(int px) {
    m_thumb = std::max(0, px);
    update();
}
void CRangeSlider::SetVertical(bool v) {
    m_vertical = v;
    update();
}

void CRangeSlider::SetImages(int trackId, int spanId, int markerId) {
    m_track = CSkinImage::LoadPremultiplied("png", trackId);
    m_span = CSkinImage::LoadPremultiplied("png", spanId);
    m_marker = CSkinImage::LoadPremultiplied("png", markerId);
    update();
}

void CRangeSlider::Normalise() {
    if (m_min > m_max)
        std::swap(m_min, m_max);
    if (m_start > m_end)
        std::swap(m_start, m_end);
    m_start = std::max(m_start, m_min);
    m_end = std::min(m_end, m_max);
}

void CRangeSlider::Notify(int what) {
    CMessageEvent::Post(parentWidget(), UM_RANGE_NOTIFY, m_id, what);
}

void CRangeSlider::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    const int p = Along(e->position().toPoint());
    const int a = PixelOf(m_start), b = PixelOf(m_end);
    m_drag = Drag::None;
    // The start thumb lies just left of its pixel and the end thumb just right of its own; the
    // bounds are strict, so a press exactly on a or b grabs nothing.
    if (a - m_thumb < p && p < a) {
        m_drag = Drag::Start;
        // Stores the grip offset so the thumb does not jump: with a at 100, a press at 95 stores
        // -5, which later moves subtract.
        m_offset = p - a;
    } else if (b < p && p < b + m_thumb) {
        m_drag = Drag::End;
        m_offset = p - b;
    } else if (a < p && p < b) {
        m_drag = Drag::Between;
        m_offset = 0;
    }
}

void CRangeSlider::mouseMoveEvent(QMouseEvent* e) {
    if (m_drag != Drag::Start && m_drag != Drag::End)
        return;
    const int value = ValueAt(Along(e->position().toPoint()) - m_offset);
    if (m_drag == Drag::Start) {
        // The upper bound end-1 keeps start below end; std::max keeps the clamp bounds ordered
        // when end is at or below min.
        m_start = std::clamp(value, m_min, std::max(m_min, m_end - 1));
        Notify(0);
    } else {
        m_end = std::clamp(value, std::min(m_max, m_start + 1), m_max);
        Notify(1);
    }
    update();
}

void CRangeSlider::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    if (m_drag == Drag::Start || m_drag == Drag::End) {
        Notify(m_drag == Drag::Start ? 0 : 1);
    } else if (m_drag == Drag::Between) {
        // The seek value comes from the release point, not the press point, and is held inside
        // [start, end].
        int v = ValueAt(Along(e->position().toPoint()));
        if (v <= m_start)
            v = m_start;
        else if (v >= m_end)
            v = m_end;
        m_seek = v;
        Notify(2);
    }
    m_drag = Drag::None;
    m_offset = 0;
    update();
}

void CRangeSlider::leaveEvent(QEvent*) {
    // Leaving cancels the drag, so a later release posts nothing.
    m_drag = Drag::None;
    m_offset = 0;
}

void CRangeSlider::wheelEvent(QWheelEvent* e) {
    // Accepting consumes the wheel so it does not reach the parent, and the values stay as they
    // are.
    e->accept();
}

void CRangeSlider::paintEvent(QPaintEvent*) {
    Normalise();
    QPainter screen(this);
    CMemDC_t mem(screen, rect());
    QPainter& p = mem.Painter();
    // Source mode clears the buffer to full transparency, so the parts left undrawn show the
    // widget's background when the surface is blended back.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const int len = Length();
    const int thick = m_vertical ? width() : height();
    // Lay everything out along x; a vertical slider is drawn rotated.
    if (m_vertical) {
        // Translating by the width and then rotating 90 degrees maps layout x to widget y, so one
        // layout serves both orientations.
        p.translate(width(), 0);
        p.rotate(90);
    }
    auto drawHalves = [&](const QImage& img, int x0, int x1) {
        if (img.isNull() || x1 <= x0)
            return;
        // The image's left part is drawn from x0 and its right part ends at x1, meeting at the
        // midpoint, so the grips stay unstretched: a 40 px image over 0..60 uses its left 30 and
        // right 30 pixels.
        const int mid = (x0 + x1) / 2;
        const int ih = img.height();
        const int y = (thick - ih) / 2;
        const int leftW = std::min(mid - x0, img.width());
        const int rightW = std::min(x1 - mid, img.width());
        p.drawImage(QRect(x0, y, leftW, ih), img, QRect(0, 0, leftW, ih));
        p.drawImage(QRect(x1 - rightW, y, rightW, ih), img, QRect(img.width() - rightW, 0, rightW, ih));
    };
    drawHalves(m_track, 0, len);
    // The span keeps both of its ends (the grips): each half reaches one thumb beyond its thumb.
    drawHalves(m_span, PixelOf(m_start) - m_thumb, PixelOf(m_end) + m_thumb);
    if (!m_marker.isNull()) {
        int x = PixelOf(std::clamp(m_position, m_min, m_max));
        // At the end value the marker moves one marker width left so it is drawn inside the span.
        if (m_position == m_end)
            x -= m_marker.width();
        p.drawImage(QPoint(x, (thick - m_marker.height()) / 2), m_marker);
    }
}
