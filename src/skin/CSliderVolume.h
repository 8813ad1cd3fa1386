#pragma once
// The volume slider: same range/position/notification contract as CSliderCtrlEx (WM_HSCROLL
// message events with TB_THUMBTRACK / TB_THUMBPOSITION to the notify target), painted over a slice
// of the bar's background image: track (7, 11, w - 18, 3), blue level (7, 11, pos * w * 47 / 4900, 2)
// and the small round thumb 305 in an 8x8 square at y 8, all through the process tint.
// The pointer channel runs from x 7 to 7 + max * w * 47 / 4900, so the thumb sits at the end of the
// level. The slider never keeps the keyboard focus (it hands it to its parent).
#include <QImage>
#include <QPointer>
#include <QWidget>

class CSliderVolume : public QWidget {
    Q_OBJECT
public:
    explicit CSliderVolume(QWidget* parent = nullptr);

    void SetRange(int min, int max);
    int GetRangeMin() const { return m_min; }
    int GetRangeMax() const { return m_max; }
    void SetPos(int pos);
    int GetPos() const { return m_pos; }
    // offsetY/barHeight select the background rows (0 offset = the column at x 0 stretched over
    // the whole slider); track ids are kept for the owner; background id 0 = none.
    void SetImages(int offsetY, int barHeight, int trackId1, int trackId2, int backgroundId);
    // Forgets any cached background and repaints (after a tint change).
    void ResetBackground();
    void SetNotifyTarget(QObject* target) { m_target = target; }
    bool IsCaptured() const { return m_captured; }
    // Channel ends used for pointer-to-value.
    int ChannelLeft() const;
    int ChannelRight() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    bool UpdateFromPointer(const QPoint& pt);
    void Notify(int code);

    int m_min = 0, m_max = 100, m_pos = 0;
    bool m_captured = false, m_changed = false;
    int m_offsetY = 0, m_barHeight = 0;
    int m_trackIds[2] = {0, 0};
    QImage m_thumb, m_background;
    QPointer<QObject> m_target;
};
