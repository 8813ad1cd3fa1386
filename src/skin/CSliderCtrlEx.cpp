/*
 * Implements a self-painted trackbar that turns pointer positions along its width (or its height
 * when vertical) into a value in [m_min, m_max] and posts WM_HSCROLL message events to its target.
 * A press captures the pointer, each move that changes the value posts TB_THUMBTRACK, and the
 * release posts TB_THUMBPOSITION once if anything changed. The drawn thumb position m_thumbX is
 * kept apart from the value: it follows the pointer x while dragging or is set by SetPosPercent,
 * and SetPos never moves it.
 */
#include "skin/CSliderCtrlEx.h"

#include "skin/CMessageEvent.h"
#include "skin/CSkinImage.h"
#include "skin/SkinColors.h"
#include "skin/SkinIds.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kHideDelayMs = 2000;
}

CSliderCtrlEx::CSliderCtrlEx(QWidget* parent) : QWidget(parent) {
    m_thumb = CSkinImage::Load(SkinId::SeekThumb);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setFocusPolicy(Qt::ClickFocus);
}

int CSliderCtrlEx::ValueAt(int p, int left, int right, int min, int max) {
    // An empty channel would divide by zero, so it maps to min.
    if (right == left)
        return min;
    const double f = static_cast<double>(p - left) / static_cast<double>(right - left);
    // Adds 0.5 and truncates: p = 50 in [0, 200] over 0..100 gives 25 + 0.5 → 25, while p = 51
    // gives 25.5 + 0.5 → 26.
    return static_cast<int>(std::trunc(min + f * (max - min) + 0.5));
}

void CSliderCtrlEx::SetRange(int min, int max) {
    m_min = min;
    // A max below min collapses the range, so SetRange(10, 5) gives 10..10.
    m_max = std::max(min, max);
    m_pos = std::clamp(m_pos, m_min, m_max);
    update();
}

void CSliderCtrlEx::SetPos(int pos) {
    m_pos = std::clamp(pos, m_min, m_max);
    update();
}

void CSliderCtrlEx::SetPosPercent(int percent) {
    // Not limited to 100: at width 300, a percent of 50 gives 150.
    m_thumbX = percent < 0 ? 0 : percent * width() / 100;
    update();
}

void CSliderCtrlEx::SetBackgroundBrush(const QBrush& b) {
    m_bgBrush = b;
    update();
}

void CSliderCtrlEx::SetTrackBrush(const QBrush& b) {
    m_trackBrush = b;
    update();
}

QObject* CSliderCtrlEx::Target() const {
    // QPointer becomes null when the target is destroyed, so notifications then go to the parent.
    return m_target ? m_target.data() : parentWidget();
}

void CSliderCtrlEx::Notify(int code) {
    CMessageEvent::Post(Target(), WM_HSCROLL, CMessageEvent::MakeWParam(code, m_pos),
                        reinterpret_cast<qintptr>(static_cast<QWidget*>(this)));
}

bool CSliderCtrlEx::UpdateFromPointer(const QPoint& pt) {
    const int p = m_vertical ? pt.y() : pt.x();
    const int len = m_vertical ? height() : width();
    const int v = std::clamp(ValueAt(p, 0, len, m_min, m_max), m_min, m_max);
    if (v == m_pos)
        return false;
    m_pos = v;
    update();
    return true;
}

void CSliderCtrlEx::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint pt = e->position().toPoint();
    m_captured = true;
    m_changed = false;
    setFocus(Qt::MouseFocusReason);
    if (UpdateFromPointer(pt)) {
        Notify(TB_THUMBTRACK);
        m_changed = true;
    }
    if (rect().contains(pt))
        m_dragging = true;
    m_thumbX = std::clamp(pt.x(), 0, width());
    update();
}

void CSliderCtrlEx::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pt = e->position().toPoint();
    // Any movement over the widget brings the thumb back, including after the hide timer has
    // fired.
    if (!m_thumbShown) {
        m_thumbShown = true;
        update();
    }
    if (m_captured && UpdateFromPointer(pt)) {
        Notify(TB_THUMBTRACK);
        m_changed = true;
    }
    if (m_dragging) {
        m_thumbX = std::clamp(pt.x(), 0, width());
        update();
    }
}

void CSliderCtrlEx::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    if (m_captured) {
        m_captured = false;
        if (UpdateFromPointer(e->position().toPoint())) {
            Notify(TB_THUMBTRACK);
            m_changed = true;
        }
        if (m_changed)
            Notify(TB_THUMBPOSITION);
    }
    m_changed = false;
    m_dragging = false;
}

void CSliderCtrlEx::enterEvent(QEnterEvent*) {
    m_hideTimer.stop();
    m_thumbShown = true;
    update();
}

void CSliderCtrlEx::leaveEvent(QEvent*) {
    m_dragging = false;
    // Leaving ends the thumb drag but not the capture, so the value keeps tracking until release.
    m_hideTimer.start(kHideDelayMs, this);
}

void CSliderCtrlEx::timerEvent(QTimerEvent* e) {
    if (e->timerId() == m_hideTimer.timerId()) {
        m_hideTimer.stop();
        m_thumbShown = false;
        update();
    }
}

void CSliderCtrlEx::paintEvent(QPaintEvent*) {
    const int w = width(), h = height();
    // Paints into an off-screen image of at least 1x1 and then blits it, which covers the whole
    // area WA_OpaquePaintEvent promises.
    QImage buf(std::max(1, w), std::max(1, h), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&buf);
    p.fillRect(QRect(0, 7, w, 3), SkinColors::SliderTrack());
    if (m_bgBrush.style() != Qt::NoBrush) {
        p.fillRect(rect(), m_bgBrush);
    } else {
        QLinearGradient g(0, 0, 0, 15);
        g.setColorAt(0, QColor(32, 32, 32));
        g.setColorAt(1, QColor(9, 9, 9));
        p.fillRect(rect(), g);
    }
    if (m_trackBrush.style() != Qt::NoBrush)
        p.fillRect(QRect(0, 7, w, 2), m_trackBrush);
    else
        p.fillRect(QRect(0, 7, w, 2), SkinColors::SliderTrack());
    p.fillRect(QRect(0, 7, m_thumbX, 2), SkinColors::SliderPlayed());
    if (m_thumbShown && !m_thumb.isNull()) {
        // The 26-pixel image sits 11 pixels left of thumbX, and within 8 pixels of the right edge
        // it is pinned at w - 20. At w = 200, a thumbX of 100 gives x 89 and one of 195 gives 180.
        const int x = m_thumbX >= w - 8 ? w - 20 : m_thumbX - 11;
        p.drawImage(QRect(x, -1, 26, 18), m_thumb);
    }
    p.end();
    QPainter screen(this);
    screen.drawImage(0, 0, buf);
}
