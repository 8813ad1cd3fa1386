// The video surface: hosts the native OpenGL window the renderer draws on, turns mouse and keyboard
// input into view changes for its parent, accepts dropped files and relays the renderer's tick and
// screenshot notices to its parent. The main window (control 1049, between its two bars) and the
// Converter window's preview panel (static 1098) each own one; a parent ignores the messages it has
// no use for.
//
// Messages: UM_DRAG and UM_FLING are sent (not posted) with lParam pointing at a float[2] that is
// valid only during the call; UM_SHOW_TOOLBAR, UM_ZOOM and UM_DROP_FILES are posted;
// UM_SURFACE_CLICK is sent. UM_RENDER_TICK and UM_SCREENSHOT_SAVED may be posted to this widget
// from any thread; they are sent on to the parent on the UI thread.
#pragma once

#include <functional>

#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class CVideoWindow;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

class CVideoControl : public QWidget {
    Q_OBJECT
public:
    explicit CVideoControl(QWidget* parent);

    CVideoWindow* VideoWindow() const { return m_window; }
    // Files of the last drop, taken by the main window when it handles UM_DROP_FILES.
    QStringList TakeDroppedFiles();
    bool IsDragging() const { return m_dragging; }
    // Supplies the right-click menu (built by the main window, which handles its commands).
    // Called when the video window must be drawn again (exposed after being covered).
    void SetExposeHandler(std::function<void()> handler) { m_exposeHandler = std::move(handler); }
    void SetContextMenuProvider(std::function<void(const QPoint& globalPos)> provider) {
        m_contextMenu = std::move(provider);
    }
    // Degrees the arrow keys turn the view per press.
    static constexpr float kKeyStepDegrees = 5.0f;

    // Input entry points, shared by the native window and by tests (positions in surface pixels,
    // times in milliseconds of a monotonic clock).
    void MouseMoveAt(QPoint pos, bool leftHeld);
    void LeftDownAt(QPoint pos, qint64 timeMs);
    void LeftUpAt(QPoint pos, qint64 timeMs);
    void WheelBy(int delta);

    // Called by the native window.
    void HandleMousePress(QMouseEvent* e);
    void HandleMouseRelease(QMouseEvent* e);
    void HandleMouseMove(QMouseEvent* e);
    void HandleDoubleClick(QMouseEvent* e);
    void HandleWheel(QWheelEvent* e);
    [[nodiscard]] bool HandleKey(QKeyEvent* e);
    void HandleLeave();
    void HandleEnter();
    void HandleExpose();

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void SendPair(int message, float a, float b);

    CVideoWindow* m_window = nullptr;
    QWidget* m_container = nullptr;
    bool m_dragging = false;
    QPoint m_last;
    QPoint m_down;
    qint64 m_downTime = 0;
    float m_pair[2] = {0.0f, 0.0f};
    QStringList m_dropped;
    std::function<void(const QPoint&)> m_contextMenu;
    std::function<void()> m_exposeHandler;
};
