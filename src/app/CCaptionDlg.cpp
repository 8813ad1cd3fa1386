/*
 * Builds the caption bar: four skinned buttons that each post one fixed message to the notify
 * target, a title painted by CBarPainter, and an optional recording badge. Button rectangles come
 * from BarLayout::caption for the current width and are recomputed on every resize. A left press
 * on the bar's own area moves the top-level window, preferring the window system's move and
 * tracking the pointer by hand otherwise. Entering and leaving the bar post hover and leave
 * messages to the target.
 */
#include "app/CCaptionDlg.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "app/BarLayout.h"
#include "base/TimeText.h"
#include "skin/AppMessages.h"
#include "skin/CBarPainter.h"
#include "skin/CButtonEx.h"
#include "skin/CMessageEvent.h"

using namespace orbi::app;

// Mouse tracking delivers moves without a pressed button. WA_OpaquePaintEvent stops Qt from
// clearing the background first, so paintEvent must cover the whole bar.
CCaptionDlg::CCaptionDlg(QObject* notifyTarget, QWidget* parent) : QWidget(parent), m_target(notifyTarget) {
    setObjectName("CCaptionDlg");
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_min = AddButton(1064, UM_MINIMIZE, QString(), true);
    m_max = AddButton(1065, UM_TOGGLE_MAXIMIZE, tr("最大化"), true);
    m_close = AddButton(1066, UM_EXIT, QString(), true);
    // The menu button is the only way to the main menu, so it is shown.
    m_menu = AddButton(1048, UM_MAIN_MENU, tr("菜单"), true);
    CBarPainter::Apply(*m_min, CBarPainter::kCaptionMin);
    CBarPainter::Apply(*m_max, CBarPainter::kCaptionMax);
    CBarPainter::Apply(*m_close, CBarPainter::kCaptionClose);
    CBarPainter::Apply(*m_menu, CBarPainter::kCaptionMenu);
    LayoutButtons();
}

// Buttons never take focus, so a click leaves the keyboard focus where it was. Each click posts
// the message captured here to m_target. An empty tip leaves the button without a tooltip.
CButtonEx* CCaptionDlg::AddButton(int id, int message, const QString& tip, bool visible) {
    auto* b = new CButtonEx(this);
    b->setObjectName(QString("caption%1").arg(id));
    b->setFocusPolicy(Qt::NoFocus);
    if (!tip.isEmpty()) {
        b->SetToolTipText(tip, true);
    }
    connect(b, &QAbstractButton::clicked, this, [this, message] { CMessageEvent::Post(m_target, message); });
    b->setVisible(visible);
    return b;
}

void CCaptionDlg::SetTitle(const QString& title) {
    m_title = title;
    update();
}

void CCaptionDlg::SetRecordingMark(bool on, qint64 elapsedMs) {
    // The time text is formatted only while on. When neither the state nor the text has changed,
    // the call returns without a repaint, so calling it on every clock tick redraws only when the
    // shown time moves.
    const QString text = on ? QString::fromStdString(orbi::base::TimeText::format(elapsedMs)) : QString();
    if (on == m_recording && text == m_recordingText) {
        return;
    }
    m_recording = on;
    m_recordingText = text;
    update();
}

void CCaptionDlg::SetMaximizedLook(bool maximized) {
    CBarPainter::Apply(*m_max, maximized ? CBarPainter::kCaptionRestore : CBarPainter::kCaptionMax);
    m_max->SetToolTipText(maximized ? tr("还原") : tr("最大化"), true);
    m_max->update();
}

void CCaptionDlg::LayoutButtons() {
    const auto r = BarLayout::caption(width());
    m_close->setGeometry(r.close);
    m_max->setGeometry(r.max);
    m_min->setGeometry(r.min);
    m_menu->setGeometry(r.menu);
}

void CCaptionDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    CBarPainter::PaintCaption(p, width(), height(), m_title);
    if (m_recording) {
        // Left of the menu button, over whatever the title band holds there.
        const QRect mark(BarLayout::caption(width()).menu.left() - 112, 4, 108, 22);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(20, 20, 20, 200));
        p.drawRoundedRect(mark, 4, 4);
        p.setBrush(QColor(230, 30, 30));
        // The dot is centred 12 pixels in from the badge's left edge and 1 pixel below its middle.
        // The text starts 24 pixels in, clear of the 6-pixel-radius dot.
        p.drawEllipse(QPoint(mark.left() + 12, mark.center().y() + 1), 6, 6);
        p.setPen(Qt::white);
        p.drawText(mark.adjusted(24, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   m_recordingText);
    }
}

void CCaptionDlg::resizeEvent(QResizeEvent*) {
    LayoutButtons();
}

void CCaptionDlg::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        return;
    }
    QWidget* top = window();
    // A maximised window is not moved from the caption.
    if (top->isMaximized()) {
        return;
    }
    // When the window system refuses to move the window, the move is tracked by hand. The
    // pointer's offset from the frame's top-left is kept, so the window does not jump under the
    // cursor.
    if (top->windowHandle() != nullptr && top->windowHandle()->startSystemMove()) {
        return;
    }
    m_moving = true;
    m_moveOffset = e->globalPosition().toPoint() - top->frameGeometry().topLeft();
}

void CCaptionDlg::mouseMoveEvent(QMouseEvent* e) {
    if (m_moving && (e->buttons() & Qt::LeftButton)) {
        // move() places the frame, so pointer minus the saved offset keeps the grabbed point under
        // the cursor.
        window()->move(e->globalPosition().toPoint() - m_moveOffset);
    }
}

void CCaptionDlg::mouseReleaseEvent(QMouseEvent*) {
    m_moving = false;
}

void CCaptionDlg::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        // Dropping a hand move here means pointer motion before the following release does not
        // drag the window while maximise is being toggled.
        m_moving = false;
        CMessageEvent::Post(m_target, UM_TOGGLE_MAXIMIZE);
    }
}

void CCaptionDlg::enterEvent(QEnterEvent*) {
    m_mouseInside = true;
    CMessageEvent::Post(m_target, UM_CAPTION_HOVER);
}

void CCaptionDlg::leaveEvent(QEvent*) {
    m_mouseInside = false;
    CMessageEvent::Post(m_target, UM_CAPTION_LEAVE);
}

void CCaptionDlg::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Space:
        e->accept(); // never lets the dialog's default or cancel button end the program
        return;
    default:
        QWidget::keyPressEvent(e);
    }
}
