/*
 * Turns input on the embedded native window into messages for the parent widget. CVideoWindow
 * forwards its events to the Handle methods, which take positions and monotonic times and call
 * MouseMoveAt, LeftDownAt, LeftUpAt and WheelBy. Those keep the drag state (m_dragging, m_last,
 * m_down, m_downTime) from press through move to release. Paired floats go out through SendPair in
 * m_pair and must be read during the synchronous send. Dropped files wait in m_dropped until the
 * owner takes them after UM_DROP_FILES.
 */
#include "skin/CVideoControl.h"

#include <cmath>
#include <cstdlib>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "skin/AppMessages.h"
#include "skin/CMessageEvent.h"
#include "skin/CVideoWindow.h"

using namespace orbi::app;

namespace {
// Uses one process-wide timer, started on first use, so press and release times share the same
// origin.
qint64 monotonicMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}
} // namespace

CVideoControl::CVideoControl(QWidget* parent) : QWidget(parent) {
    setObjectName("CVideoControl");
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    m_window = new CVideoWindow(this);
    // The container hosts the native window, and resizeEvent keeps it filling this widget. The
    // container takes no focus, so focus stays here where keys are handled.
    m_container = QWidget::createWindowContainer(m_window, this);
    m_container->setFocusPolicy(Qt::NoFocus);
    m_container->setAcceptDrops(true);
    m_container->setGeometry(rect());
}

QStringList CVideoControl::TakeDroppedFiles() {
    QStringList files;
    // Swapping leaves m_dropped empty, so a second call returns an empty list.
    files.swap(m_dropped);
    return files;
}

// m_pair is a member so the pointer is still valid during the Send. The next SendPair overwrites
// it.
void CVideoControl::SendPair(int message, float a, float b) {
    m_pair[0] = a;
    m_pair[1] = b;
    CMessageEvent::Send(parentWidget(), message, 0, reinterpret_cast<qintptr>(m_pair));
}

void CVideoControl::MouseMoveAt(QPoint pos, bool leftHeld) {
    (void)leftHeld;
    // Every move within the top 30 pixels posts a request to show the toolbar.
    if (pos.y() < 30) {
        CMessageEvent::Post(parentWidget(), UM_SHOW_TOOLBAR);
    }
    // Below that strip the surface takes focus so the arrow keys reach HandleKey, except while its
    // height is exactly 40.
    if (pos.y() > 30 && height() != 40 && !hasFocus()) {
        setFocus(Qt::MouseFocusReason);
    }
    if (m_dragging) {
        // Each move reports only the change since m_last, times 5. dx is reversed: a move 2 pixels
        // right gives dx = -10. dy follows the pointer: a move 3 pixels down gives 15.
        const float dx = static_cast<float>(m_last.x() - pos.x()) * 5.0f;
        const float dy = static_cast<float>(pos.y() - m_last.y()) * 5.0f;
        SendPair(UM_DRAG, dx, dy);
        m_last = pos;
    }
}

void CVideoControl::LeftDownAt(QPoint pos, qint64 timeMs) {
    m_dragging = true;
    m_last = pos;
    m_down = pos;
    m_downTime = timeMs;
    // The click is sent synchronously, before any drag message.
    CMessageEvent::Send(parentWidget(), UM_SURFACE_CLICK);
}

void CVideoControl::LeftUpAt(QPoint pos, qint64 timeMs) {
    // A release with no drag in progress does nothing. HandleLeave and HandleDoubleClick both
    // clear the drag.
    if (!m_dragging) {
        return;
    }
    m_dragging = false;
    const qint64 elapsed = std::llabs(timeMs - m_downTime);
    // A release in the same millisecond as the press gives no measurable speed; no fling.
    if (elapsed == 0) {
        return;
    }
    // The speed is in pixels per second over the whole press, with the same signs as the drag. For
    // example, 100 pixels left in 200 ms gives vx = 100 * 1000 / 200 = 500.
    const float vx = static_cast<float>(m_down.x() - pos.x()) * 1000.0f / static_cast<float>(elapsed);
    const float vy = static_cast<float>(pos.y() - m_down.y()) * 1000.0f / static_cast<float>(elapsed);
    SendPair(UM_FLING, vx, vy);
}

void CVideoControl::WheelBy(int delta) {
    // The delta is negated, so one notch up (120) posts -120.
    CMessageEvent::Post(parentWidget(), UM_ZOOM, 0, -static_cast<qint16>(delta));
}

void CVideoControl::HandleMousePress(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        LeftDownAt(e->position().toPoint(), monotonicMs());
    } else if (e->button() == Qt::RightButton && m_contextMenu) {
        // The menu opens at the pointer's global position, and only if a provider has been set.
        m_contextMenu(e->globalPosition().toPoint());
    }
}

void CVideoControl::HandleMouseRelease(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        LeftUpAt(e->position().toPoint(), monotonicMs());
    }
}

void CVideoControl::HandleMouseMove(QMouseEvent* e) {
    MouseMoveAt(e->position().toPoint(), (e->buttons() & Qt::LeftButton) != 0);
}

void CVideoControl::HandleDoubleClick(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        // Clearing the drag means the release that follows a double-click sends no fling.
        m_dragging = false;
        CMessageEvent::Post(parentWidget(), UM_TOGGLE_MAXIMIZE);
    }
}

void CVideoControl::HandleWheel(QWheelEvent* e) {
    const int delta = e->angleDelta().y();
    if (delta != 0) {
        WheelBy(delta);
    }
}

bool CVideoControl::HandleKey(QKeyEvent* e) {
    // One arrow press turns the view by a fixed angle: the same pending drag the mouse produces,
    // scaled by the surface's half diagonal exactly as the engine scales it back.
    const float halfDiag = std::sqrt(float(width()) * width() + float(height()) * height()) * 0.5f;
    const float step = kKeyStepDegrees * halfDiag / 60.0f;
    switch (e->key()) {
    case Qt::Key_Left:
        // Each arrow key sends one drag of step along one axis, the same message a pointer move
        // sends.
        SendPair(UM_DRAG, -step, 0.0f);
        return true;
    case Qt::Key_Right:
        SendPair(UM_DRAG, step, 0.0f);
        return true;
    case Qt::Key_Up:
        SendPair(UM_DRAG, 0.0f, step);
        return true;
    case Qt::Key_Down:
        SendPair(UM_DRAG, 0.0f, -step);
        return true;
    // Plus and minus each act as one wheel notch, in opposite directions.
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        WheelBy(120);
        return true;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        WheelBy(-120);
        return true;
    case Qt::Key_Space:
        CMessageEvent::Post(parentWidget(), UM_TOGGLE_PLAY);
        return true;
    case Qt::Key_F:
        CMessageEvent::Post(parentWidget(), UM_TOGGLE_MAXIMIZE);
        return true;
    case Qt::Key_Escape:
        // The main window maximises by hand and records it in this property.
        if (window()->isMaximized() || window()->property("orbiMaximized").toBool()) {
            CMessageEvent::Post(parentWidget(), UM_TOGGLE_MAXIMIZE);
        }
        return true;
    case Qt::Key_Return:
    // Enter and Return are consumed without doing anything.
    case Qt::Key_Enter:
        return true;
    default:
        // Returning false tells the caller to pass the key on to the default handler.
        return false;
    }
}

void CVideoControl::HandleLeave() {
    // Leaving the surface ends the drag, so a release made outside it gives no fling.
    m_dragging = false;
}

void CVideoControl::HandleEnter() {}

void CVideoControl::HandleExpose() {
    if (m_exposeHandler) {
        m_exposeHandler();
    }
}

bool CVideoControl::event(QEvent* e) {
    if (auto* m = CMessageEvent::Cast(e)) {
        // These messages may arrive from any thread. They are handled here on the UI thread and
        // sent on to the parent with wParam and lParam both set to 0.
        if (m->Message() == UM_RENDER_TICK || m->Message() == UM_SCREENSHOT_SAVED) {
            CMessageEvent::Send(parentWidget(), m->Message(), 0, 0);
            return true;
        }
    }
    return QWidget::event(e);
}

void CVideoControl::resizeEvent(QResizeEvent*) {
    m_container->setGeometry(rect());
}

void CVideoControl::keyPressEvent(QKeyEvent* e) {
    // The same key handling applies whether focus is on this widget or on the native window.
    if (!HandleKey(e)) {
        QWidget::keyPressEvent(e);
    }
}

void CVideoControl::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // Keys typed while the native window is active reach it directly; give it activation.
    if (m_window->isExposed()) {
        m_window->requestActivate();
    }
}

void CVideoControl::dragEnterEvent(QDragEnterEvent* e) {
    // Only drags that carry URLs are accepted.
    if (e->mimeData()->hasUrls()) {
        e->acceptProposedAction();
    }
}

void CVideoControl::dropEvent(QDropEvent* e) {
    // Files from the previous drop are discarded and non-local URLs are skipped. The notice is
    // posted even if no file remains.
    m_dropped.clear();
    for (const QUrl& url : e->mimeData()->urls()) {
        if (url.isLocalFile()) {
            m_dropped << url.toLocalFile();
        }
    }
    e->acceptProposedAction();
    CMessageEvent::Post(parentWidget(), UM_DROP_FILES);
}
