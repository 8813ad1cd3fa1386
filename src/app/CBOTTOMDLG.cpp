/*
 * Implements the bottom bar widget, which holds the transport, open, converter and volume buttons,
 * a seek slider, a volume slider, and the elapsed and total time labels. Buttons come from
 * AddButton, which wires each non-zero message to a post to the notify target; they take their
 * images from CBarPainter and are placed by LayoutControls from BarLayout::bottom on construction
 * and on every resize. Slider moves come back here as WM_HSCROLL message events and are relayed as
 * seek and volume messages, while Clock feeds playback progress in. Entering or clicking the bar
 * moves keyboard focus to it, and leaving hands focus back to the widget that had it.
 */
#include "app/CBOTTOMDLG.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "app/BarLayout.h"
#include "base/TimeText.h"
#include "skin/AppMessages.h"
#include "skin/CBarPainter.h"
#include "skin/CButtonEx.h"
#include "skin/CMessageEvent.h"
#include "skin/CSliderCtrlEx.h"
#include "skin/CSliderVolume.h"

using namespace orbi::app;
using namespace orbi::base;

CBOTTOMDLG::CBOTTOMDLG(QObject* notifyTarget, QWidget* parent)
    : QWidget(parent), m_target(notifyTarget), m_elapsed(TimeText::kNeutral), m_duration(TimeText::kNeutral) {
    setObjectName("CBOTTOMDLG");
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);

    m_play = AddButton("play", UM_TOGGLE_PLAY, QString(), true);
    // Stop and the mute toggle pass message 0 and connect their own handlers instead; stop reports
    // a user-ended playback through the engine-notice message.
    m_stop = AddButton("stop", 0, QString(), true);
    connect(m_stop, &QAbstractButton::clicked, this,
            [this] { CMessageEvent::Post(m_target, UM_ENGINE_NOTIFY, kNoticeEndReached, kEndFromUser); });
    m_vol = AddButton("vol", 0, QString(), true);
    connect(m_vol, &QAbstractButton::clicked, this, [this] {
        // The mute state is kept only here; each click swaps the image and posts the new state as
        // 1 or 0.
        m_muted = !m_muted;
        CBarPainter::Apply(*m_vol, m_muted ? CBarPainter::kBottomMuted : CBarPainter::kBottomVolume);
        m_vol->update();
        CMessageEvent::Post(m_target, UM_MUTE, m_muted ? 1 : 0, 0);
    });
    m_open = AddButton("opendir", UM_OPEN_FILE, "Open file", true);
    m_converter = AddButton("fullscreen", UM_OPEN_STITCHER, "Converter", true);
    // Forward, loop, back, next, flipper and rewind start hidden, and back and next get no click
    // handler in this file.
    m_forward = AddButton("FORWARD", UM_NEXT_FRAME, QString(), false);
    m_loop = AddButton("loop", UM_LOOP_IGNORED, QString(), false);
    m_back = AddButton("back", 0, QString(), false);
    m_next = AddButton("next", 0, QString(), false);
    m_flipper = AddButton("flipper", UM_FLIPPER_IGNORED, QString(), false);
    m_rewind = AddButton("rewind", UM_REWIND_IGNORED, QString(), false);

    CBarPainter::Apply(*m_play, CBarPainter::kBottomPlay);
    CBarPainter::Apply(*m_stop, CBarPainter::kBottomStop);
    CBarPainter::Apply(*m_next, CBarPainter::kBottomNext);
    CBarPainter::Apply(*m_back, CBarPainter::kBottomBack);
    CBarPainter::Apply(*m_loop, CBarPainter::kBottomLoop);
    CBarPainter::Apply(*m_forward, CBarPainter::kBottomForward);
    CBarPainter::Apply(*m_rewind, CBarPainter::kBottomRewind);
    CBarPainter::Apply(*m_open, CBarPainter::kBottomOpen);
    CBarPainter::Apply(*m_converter, CBarPainter::kBottomConverter);
    CBarPainter::Apply(*m_flipper, CBarPainter::kBottomFlipper);
    CBarPainter::Apply(*m_vol, CBarPainter::kBottomVolume);

    m_seek = new CSliderCtrlEx(this);
    m_seek->setObjectName("seek");
    m_seek->SetRange(0, 100);
    // Making this widget the notify target routes slider changes to event() below.
    m_seek->SetNotifyTarget(this);
    m_volume = new CSliderVolume(this);
    m_volume->setObjectName("volume");
    m_volume->SetRange(0, 80);
    m_volume->SetPos(50);
    m_volume->SetImages(CBarPainter::kVolumeOffsetY, CBarPainter::kVolumeBarHeight, CBarPainter::kVolumeTrack,
                        CBarPainter::kVolumeTrack, CBarPainter::kVolumeBg);
    m_volume->SetNotifyTarget(this);
    // The filters let eventFilter catch the Right and Down keys before the sliders see them.
    m_seek->installEventFilter(this);
    m_volume->installEventFilter(this);
    LayoutControls();
}

CButtonEx* CBOTTOMDLG::AddButton(const char* name, int message, const QString& tip, bool visible) {
    auto* b = new CButtonEx(this);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    if (!tip.isEmpty()) {
        b->SetToolTipText(tip, true);
    }
    if (message != 0) {
        connect(b, &QAbstractButton::clicked, this,
                [this, message] { CMessageEvent::Post(m_target, message); });
    }
    b->setVisible(visible);
    return b;
}

void CBOTTOMDLG::ShowPauseImage(bool pause) {
    m_pauseLook = pause;
    CBarPainter::Apply(*m_play, pause ? CBarPainter::kBottomPause : CBarPainter::kBottomPlay);
    m_play->update();
}

void CBOTTOMDLG::Clock(int percent, long long milliseconds) {
    // While the user holds or drags the seek slider, its position is left alone so it does not
    // jump under the pointer; the time text is still updated.
    if (!m_seek->IsCaptured() && !m_seek->IsDragging()) {
        m_seek->SetPos(percent);
        m_seek->SetPosPercent(percent);
    }
    m_elapsed = QString::fromStdString(TimeText::format(milliseconds));
    // Only the elapsed label's rectangle is repainted.
    update(BarLayout::bottom(width(), height()).elapsed);
}

void CBOTTOMDLG::SetDurationText(const QString& text) {
    m_duration = text;
    update(BarLayout::bottom(width(), height()).duration);
}

void CBOTTOMDLG::ResetMute() {
    // Clears the mute look without posting UM_MUTE, unlike a click on the button.
    m_muted = false;
    CBarPainter::Apply(*m_vol, CBarPainter::kBottomVolume);
    m_vol->update();
}

void CBOTTOMDLG::LayoutControls() {
    const auto r = BarLayout::bottom(width(), height());
    m_play->setGeometry(r.play);
    m_stop->setGeometry(r.stop);
    m_next->setGeometry(r.next);
    m_back->setGeometry(r.back);
    m_rewind->setGeometry(r.rewind);
    m_forward->setGeometry(r.forward);
    m_loop->setGeometry(r.loop);
    m_seek->setGeometry(r.seek);
    m_vol->setGeometry(r.vol);
    m_open->setGeometry(r.opendir);
    // The converter button takes the rectangle named fullscreen in the layout.
    m_converter->setGeometry(r.fullscreen);
    m_flipper->setGeometry(r.flipper);
    m_volume->setGeometry(r.volume);
    // A full repaint follows because paintEvent draws the bar background and time labels at the
    // new size.
    update();
}

bool CBOTTOMDLG::event(QEvent* e) {
    if (auto* m = CMessageEvent::Cast(e); m != nullptr && m->Message() == WM_HSCROLL) {
        // The slider position travels in the high word of WParam, and the sending slider's address
        // travels in LParam, which decides where the message goes.
        const int pos = CMessageEvent::HighWord(m->WParam());
        const auto* source = reinterpret_cast<QWidget*>(m->LParam());
        if (source == m_seek) {
            // The slider's end would seek past the last frame; it is left alone.
            if (pos != 100) {
                CMessageEvent::Post(m_target, UM_SEEK, kSeekSliderTag, pos);
            }
        } else if (source == m_volume) {
            CMessageEvent::Post(m_target, UM_SET_VOLUME, kVolumeSliderTag, pos);
            m_volume->update();
        }
        // Every WM_HSCROLL is consumed here, even one from another source.
        return true;
    }
    return QWidget::event(e);
}

void CBOTTOMDLG::paintEvent(QPaintEvent*) {
    // Qt does not erase the widget first, because of the opaque-paint attribute set in the
    // constructor; the labels are drawn after the bar so they sit on top.
    QPainter p(this);
    CBarPainter::PaintBottom(p, width(), height());
    const auto r = BarLayout::bottom(width(), height());
    CBarPainter::PaintTimeLabel(p, r.elapsed, m_elapsed);
    CBarPainter::PaintTimeLabel(p, r.duration, m_duration);
}

void CBOTTOMDLG::resizeEvent(QResizeEvent*) {
    LayoutControls();
}

void CBOTTOMDLG::TakeFocus() {
    QWidget* current = QApplication::focusWidget();
    // When focus is already inside the bar, the saved widget is kept; overwriting it would store
    // one of the bar's own children, and leaving would then hand focus back into the bar.
    if (current == this || isAncestorOf(current)) {
        return;
    }
    m_focusBefore = current;
    setFocus(Qt::MouseFocusReason);
}

void CBOTTOMDLG::enterEvent(QEnterEvent*) {
    // Focus is taken only while the window is active, but the hover notice is posted either way.
    if (window()->isActiveWindow()) {
        TakeFocus();
    }
    CMessageEvent::Post(m_target, UM_BOTTOM_HOVER);
}

void CBOTTOMDLG::leaveEvent(QEvent*) {
    QWidget* current = QApplication::focusWidget();
    // Focus goes back only if it is still inside the bar and the saved widget is visible, so a
    // click elsewhere in the meantime is not undone; the saved pointer is cleared in every case.
    if (m_focusBefore != nullptr && (current == this || isAncestorOf(current)) &&
        m_focusBefore->isVisible()) {
        m_focusBefore->setFocus(Qt::MouseFocusReason);
    }
    m_focusBefore = nullptr;
    CMessageEvent::Post(m_target, UM_BOTTOM_LEAVE);
}

void CBOTTOMDLG::mousePressEvent(QMouseEvent* e) {
    TakeFocus();
    QWidget::mousePressEvent(e);
}

bool CBOTTOMDLG::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Left and Up are not caught here and still move the slider.
        if (key == Qt::Key_Right || key == Qt::Key_Down) {
            CMessageEvent::Send(m_target, UM_NEXT_FRAME);
            return true; // moving the seek slider by key would seek instead of stepping
        }
    }
    return QWidget::eventFilter(watched, e);
}

void CBOTTOMDLG::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    // These keys are accepted and stop here, so they never reach the parent.
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Space:
        e->accept();
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
        CMessageEvent::Send(m_target, UM_NEXT_FRAME);
        break;
    default:
        break;
    }
    // Right and Down fall through to the base handler, which leaves the event ignored, so the
    // parent also receives it after the next-frame message.
    QWidget::keyPressEvent(e);
}
