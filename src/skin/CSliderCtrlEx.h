#pragma once
// The playback position slider: a plain widget that keeps a trackbar's range and position, paints
// itself (dark gradient, 2-pixel track, blue played part, round thumb 181 shown on hover) and
// reports changes to its notify target (the parent unless set) as WM_HSCROLL message events:
//   wParam = MakeWParam(TB_THUMBTRACK, pos) while the value changes under the pointer,
//   wParam = MakeWParam(TB_THUMBPOSITION, pos) on release after any change during the press;
//   lParam = this widget (reinterpret_cast<qintptr>(QWidget*)).
// The channel used for pointer-to-value is the whole width (x 0 .. width).
// The thumb disappears 2 seconds after the pointer leaves.
#include <QBasicTimer>
#include <QBrush>
#include <QImage>
#include <QPointer>
#include <QWidget>

class CSliderCtrlEx : public QWidget {
    Q_OBJECT
public:
    explicit CSliderCtrlEx(QWidget* parent = nullptr);

    void SetRange(int min, int max);
    int GetRangeMin() const { return m_min; }
    int GetRangeMax() const { return m_max; }
    void SetPos(int pos); // clamped into the range; no notification
    int GetPos() const { return m_pos; }
    // Moves the drawn thumb to percent * width / 100 (0 for a negative percent); repaints.
    void SetPosPercent(int percent);
    int ThumbX() const { return m_thumbX; }
    bool IsThumbShown() const { return m_thumbShown; }
    bool IsDragging() const { return m_dragging; }
    bool IsCaptured() const { return m_captured; }
    // Optional brushes (Qt::NoBrush = the built-in look).
    void SetBackgroundBrush(const QBrush& b);
    void SetTrackBrush(const QBrush& b);
    // Where notifications go (default: the parent widget).
    void SetNotifyTarget(QObject* target) { m_target = target; }
    void SetVertical(bool v) { m_vertical = v; }

    // Value for a pointer coordinate along a channel [left, right] of a range (shared with
    // CSliderVolume): truncate(min + f * (max - min) + 0.5), f = (p - left) / (right - left).
    static int ValueAt(int p, int left, int right, int min, int max);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    bool UpdateFromPointer(const QPoint& pt);
    void Notify(int code);
    QObject* Target() const;

    int m_min = 0, m_max = 100, m_pos = 0;
    int m_thumbX = 0;
    bool m_captured = false, m_dragging = false, m_changed = false, m_thumbShown = false;
    bool m_vertical = false;
    QBrush m_bgBrush, m_trackBrush;
    QImage m_thumb;
    QBasicTimer m_hideTimer;
    QPointer<QObject> m_target;
};
