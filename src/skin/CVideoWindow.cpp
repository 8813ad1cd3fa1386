/*
 * A native OpenGL window that passes every mouse, wheel, key, enter, leave and expose event to the
 * CVideoControl given at construction. All surface behaviour therefore lives in the control.
 * m_control is used without a null check.
 */
#include "skin/CVideoWindow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include "skin/CVideoControl.h"

CVideoWindow::CVideoWindow(CVideoControl* control) : m_control(control) {
    setSurfaceType(QSurface::OpenGLSurface);
    // The window is allowed to take focus so that key presses reach keyPressEvent.
    setFlag(Qt::WindowDoesNotAcceptFocus, false);
}

void CVideoWindow::mousePressEvent(QMouseEvent* e) {
    m_control->HandleMousePress(e);
}
void CVideoWindow::mouseReleaseEvent(QMouseEvent* e) {
    m_control->HandleMouseRelease(e);
}
void CVideoWindow::mouseMoveEvent(QMouseEvent* e) {
    m_control->HandleMouseMove(e);
}
void CVideoWindow::mouseDoubleClickEvent(QMouseEvent* e) {
    m_control->HandleDoubleClick(e);
}
void CVideoWindow::wheelEvent(QWheelEvent* e) {
    m_control->HandleWheel(e);
}
void CVideoWindow::keyPressEvent(QKeyEvent* e) {
    // Keys the control does not handle go to QWindow's default handling.
    if (!m_control->HandleKey(e)) {
        QWindow::keyPressEvent(e);
    }
}

bool CVideoWindow::event(QEvent* e) {
    if (e->type() == QEvent::Leave) {
        m_control->HandleLeave();
    } else if (e->type() == QEvent::Enter) {
        m_control->HandleEnter();
    }
    // Enter and leave are only observed; they still go on to the base class.
    return QWindow::event(e);
}

void CVideoWindow::exposeEvent(QExposeEvent* e) {
    // The base handling runs first, then the control's expose handler redraws the surface.
    QWindow::exposeEvent(e);
    m_control->HandleExpose();
}
