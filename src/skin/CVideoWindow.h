// The native window the renderer draws into (an OpenGL surface embedded in CVideoControl with
// QWidget::createWindowContainer). Input that lands on it is handed to its control, which owns
// all the surface's behaviour. Created, resized and destroyed on the UI thread; the renderer only
// makes its own context current on it from libVLC's output thread.
#pragma once

#include <QWindow>

class CVideoControl;

class CVideoWindow : public QWindow {
    Q_OBJECT
public:
    explicit CVideoWindow(CVideoControl* control);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;
    void exposeEvent(QExposeEvent* e) override;

private:
    CVideoControl* m_control;
};
