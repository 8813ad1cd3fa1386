/*
 * Implements the spin pair. Both arrows auto-repeat, take no focus and call Step with +1 or -1.
 * Step clamps to the range and emits Stepped only when the position really changed. SetRange and
 * SetPos clamp without emitting.
 */
#include "transcode/CSpinCtrl.h"

#include <QToolButton>

#include <algorithm>

CSpinCtrl::CSpinCtrl(QWidget* parent) : QWidget(parent) {
    m_up = new QToolButton(this);
    m_down = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
}

void CSpinCtrl::SetRange(int low, int high) {
    // Bounds given in either order are put right, so SetRange(10, 1) gives 1..10, and the current
    // position is pulled inside the new range.
    m_low = std::min(low, high);
    m_high = std::max(low, high);
    m_pos = std::clamp(m_pos, m_low, m_high);
}

void CSpinCtrl::SetPos(int position) {
    m_pos = std::clamp(position, m_low, m_high);
}

void CSpinCtrl::Step(int delta) {
    const int next = std::clamp(m_pos + delta, m_low, m_high);
    // At an end, for example pos 100 with high 100, Step(1) yields 100 again and no signal is
    // sent, so holding the arrow sends nothing more.
    if (next == m_pos) {
        return;
    }
    m_pos = next;
    emit Stepped(m_pos);
}

void CSpinCtrl::resizeEvent(QResizeEvent*) {
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    // The lower button takes the remainder, so an odd height such as 21 splits into 10 and 11 with
    // no gap.
    m_down->setGeometry(0, half, width(), height() - half);
}
