#pragma once
// Base of the transcoding settings pages and sub-pages: a borderless child with a flat background
// colour (white or the grey of a switched-off page) and a one-pixel frame along the left, bottom
// and right edges and along the top edge from the right corner leftwards to x = w - topGap, so the
// stretch under the owner's tab headers stays open (topGap < 0: no frame). UI thread only.
#include <QColor>
#include <QWidget>

class QLabel;

class CTranscodePage : public QWidget {
    Q_OBJECT
public:
    static QColor White() { return QColor(255, 255, 255); }
    static QColor Grey() { return QColor(211, 211, 211); }

    CTranscodePage(QWidget* parent, const QColor& background, int topGap, const QColor& frame);
    QColor Background() const { return m_background; }
    void SetBackground(const QColor& c);
    void Whiten() { SetBackground(White()); }
    void Greyen() { SetBackground(Grey()); }

protected:
    // A static label at (x, y, w, h) in black on the page background.
    QLabel* MakeLabel(const QString& text, int x, int y, int w, int h);
    void paintEvent(QPaintEvent* e) override;
    // Paints extra decoration after the background and frame.
    virtual void PaintExtra(class QPainter&) {}
    bool m_antialiasedFrame = false;

private:
    QColor m_background;
    QColor m_frame;
    int m_topGap;
};
