#pragma once
// Two-thumb range slider with a position marker (transcode preview). Values are integers in
// [min, max]; start < end. The thumb size m is also the margin at each end of the track:
//   pixel(v) = trunc((length - 2m) * (v - min) / (max - min) + 0.5 + m)
//   value(p) = trunc((max - min) * (p - m) / (length - 2m) + 0.5 + min)
// (length = width, or height when vertical). Notifications are UM_RANGE_NOTIFY (WM_USER + 150)
// message events posted to the parent: wParam = the control id, lParam = 0 start thumb moved,
// 1 end thumb moved, 2 click between the thumbs (read SeekValue()).
// Images are premultiplied bitmaps (track, span with both grips, marker), drawn with alpha
// blending and without tint.
#include <QImage>
#include <QWidget>

class CRangeSlider : public QWidget {
    Q_OBJECT
public:
    explicit CRangeSlider(QWidget* parent = nullptr, int id = 0);

    void SetMinMax(int min, int max);
    void SetMin(int v) { SetMinMax(v, m_max); }
    void SetMax(int v) { SetMinMax(m_min, v); }
    void SetStart(int v);
    void SetEnd(int v);
    void SetPosition(int v);
    void SetThumbSize(int px);
    void SetVertical(bool v);
    // Ids of the three images (434, 435, 436 in the preview), loaded premultiplied.
    void SetImages(int trackId, int spanId, int markerId);
    void SetId(int id) { m_id = id; }

    int Min() const { return m_min; }
    int Max() const { return m_max; }
    int Start() const { return m_start; }
    int End() const { return m_end; }
    int Position() const { return m_position; }
    int SeekValue() const { return m_seek; }
    int ThumbSize() const { return m_thumb; }
    int Id() const { return m_id; }

    int PixelOf(int value) const;
    int ValueAt(int pixel) const;
    static int PixelOf(int value, int length, int thumb, int min, int max);
    static int ValueAt(int pixel, int length, int thumb, int min, int max);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    enum class Drag { None, Start, End, Between };
    int Length() const;
    int Along(const QPoint& pt) const;
    void Normalise();
    void Notify(int what);

    int m_min = 0, m_max = 100, m_start = 0, m_end = 50, m_position = 0, m_seek = 0;
    int m_thumb = 0;
    bool m_vertical = false;
    int m_id = 0;
    Drag m_drag = Drag::None;
    int m_offset = 0;
    QImage m_track, m_span, m_marker;
};
