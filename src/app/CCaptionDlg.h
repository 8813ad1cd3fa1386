// The caption bar: product caption, media title, minimise / maximise / close and the menu button.
// Child of the main window, 30 pixels high. Every action is a message posted to the notify target
// (the main window); pressing the bar's own area moves the window, a double click toggles
// maximise. Enter, Escape and Space never reach the dialog from here. UI thread only.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

class CButtonEx;

class CCaptionDlg : public QWidget {
    Q_OBJECT
public:
    explicit CCaptionDlg(QObject* notifyTarget, QWidget* parent);

    void SetTitle(const QString& title);
    const QString& Title() const { return m_title; }
    // Maximise button look: restore image and "还原" while maximised, else 147 and "最大化".
    void SetMaximizedLook(bool maximized);
    // The recording mark: a red dot and the time recorded so far, shown while `on`.
    void SetRecordingMark(bool on, qint64 elapsedMs);
    bool ShowsRecordingMark() const { return m_recording; }
    const QString& RecordingText() const { return m_recordingText; }
    bool IsMouseInside() const { return m_mouseInside; }
    // Places the buttons for the current width.
    void LayoutButtons();

    CButtonEx* MinButton() const { return m_min; }
    CButtonEx* MaxButton() const { return m_max; }
    CButtonEx* CloseButton() const { return m_close; }
    CButtonEx* MenuButton() const { return m_menu; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    CButtonEx* AddButton(int id, int message, const QString& tip, bool visible);

    QPointer<QObject> m_target;
    QString m_title;
    bool m_recording = false;
    QString m_recordingText;
    bool m_mouseInside = false;
    CButtonEx* m_min = nullptr;
    CButtonEx* m_max = nullptr;
    CButtonEx* m_close = nullptr;
    CButtonEx* m_menu = nullptr;
    // Fallback move when the window system does not move the window for us (no window manager).
    bool m_moving = false;
    QPoint m_moveOffset;
};
