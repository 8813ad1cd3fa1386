/*
 * Implements a horizontal volume slider that paints into an off-screen buffer: a stretched
 * one-column background slice, a track, a level bar and a small tinted thumb. Pointer handling
 * mirrors CSliderCtrlEx. A press captures, each value change during a move posts TB_THUMBTRACK,
 * and the release posts TB_THUMBPOSITION once if anything changed; all are WM_HSCROLL events to
 * the target or the parent. The hit-test channel comes from the same formula as the drawn level,
 * so the value under the pointer matches the bar.
 */
#include "skin/CSliderVolume.h"

#include "skin/CMessageEvent.h"
#include "skin/CSkinImage.h"
#include "skin/CSkinTint.h"
#include "skin/CSliderCtrlEx.h"
#include "skin/SkinColors.h"
#include "skin/SkinIds.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

CSliderVolume::CSliderVolume(QWidget* parent) : QWidget(parent) {
    m_thumb = CSkinImage::Load(SkinId::VolumeThumb);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setFocusPolicy(Qt::NoFocus);
}

void CSliderVolume::SetRange(int min, int max) {
    m_min = min;
    m_max = std::max(min, max);
    m_pos = std::clamp(m_pos, m_min, m_max);
    update();
}

void CSliderVolume::SetPos(int pos) {
    m_pos = std::clamp(pos, m_min, m_max);
    update();
}

void CSliderVolume::SetImages(int offsetY, int barHeight, int trackId1, int trackId2, int backgroundId) {
    m_offsetY = offsetY;
    m_barHeight = barHeight;
    m_trackIds[0] = trackId1;
    m_trackIds[1] = trackId2;
    m_background = CSkinImage::Load(backgroundId);
    update();
}

void CSliderVolume::ResetBackground() {
    update();
}

int CSliderVolume::ChannelLeft() const {
    return 7;
}

int CSliderVolume::ChannelRight() const {
    // The level is drawn pos * w * 47 / 4900 long; the channel ends where the level of max ends.
    return 7 + std::max(1, m_max * width() * 47 / 4900);
}

void CSliderVolume::Notify(int code) {
    QObject* target = m_target ? m_target.data() : parentWidget();
    CMessageEvent::Post(target, WM_HSCROLL, CMessageEvent::MakeWParam(code, m_pos),
                        reinterpret_cast<qintptr>(static_cast<QWidget*>(this)));
}

bool CSliderVolume::UpdateFromPointer(const QPoint& pt) {
    const int v =
        std::clamp(CSliderCtrlEx::ValueAt(pt.x(), ChannelLeft(), ChannelRight(), m_min, m_max), m_min, m_max);
    if (v == m_pos)
        return false;
    m_pos = v;
    update();
    return true;
}

void CSliderVolume::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    m_captured = true;
    m_changed = false;
    if (UpdateFromPointer(e->position().toPoint())) {
        Notify(TB_THUMBTRACK);
        m_changed = true;
    }
}

void CSliderVolume::mouseMoveEvent(QMouseEvent* e) {
    if (m_captured && UpdateFromPointer(e->position().toPoint())) {
        Notify(TB_THUMBTRACK);
        m_changed = true;
    }
}

void CSliderVolume::mouseReleaseEvent(QMouseEvent* e) {
    // A release without a captured press is ignored entirely; m_changed then keeps its value until
    // the next press resets it.
    if (e->button() != Qt::LeftButton || !m_captured)
        return;
    m_captured = false;
    if (UpdateFromPointer(e->position().toPoint())) {
        Notify(TB_THUMBTRACK);
        m_changed = true;
    }
    if (m_changed)
        Notify(TB_THUMBPOSITION);
    m_changed = false;
}

void CSliderVolume::focusInEvent(QFocusEvent*) {
    // The slider never keeps focus and hands it to its parent.
    if (parentWidget() != nullptr)
        parentWidget()->setFocus();
}

void CSliderVolume::paintEvent(QPaintEvent*) {
    const int w = width(), h = height();
    QImage buf(std::max(1, w), std::max(1, h), QImage::Format_ARGB32_Premultiplied);
    buf.fill(SkinColors::SurfaceFill());
    QPainter p(&buf);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (!m_background.isNull()) {
        const QImage& bg = m_background;
        // Without an offset or a bar height, the first column is stretched over the whole widget.
        if (m_offsetY == 0 || m_barHeight == 0) {
            CSkinTint::Draw(p, rect(), bg, QRect(0, 0, 1, bg.height()));
        } else {
            // Maps the widget's place in a bar of m_barHeight rows onto image rows: image height
            // 60, bar 30, offset 10 and h 20 give rows 20..59.
            const int y0 = m_offsetY * bg.height() / m_barHeight;
            const int rows = h * bg.height() / m_barHeight;
            CSkinTint::Draw(p, rect(), bg, QRect(0, y0, 1, rows));
        }
    }
    p.fillRect(QRect(7, 11, w - 18, 3), SkinColors::SliderTrack());
    const int level = m_pos * w * 47 / 4900;
    p.fillRect(QRect(7, 11, level, 2), SkinColors::SliderPlayed());
    if (!m_thumb.isNull()) {
        // The 8-pixel thumb is centred on the level's end, so at level 95 it spans x 98..105.
        const int left = 7 + level - 4;
        CSkinTint::Draw(p, QRect(left, 8, 8, 8), m_thumb);
    }
    p.end();
    QPainter screen(this);
    screen.drawImage(0, 0, buf);
}
