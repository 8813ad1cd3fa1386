/*
 * The constructor stores the background colour, frame colour and top gap, and sets the
 * CSkinFonts::Song(12) font. paintEvent fills the background, draws the frame unless the gap is
 * negative, then calls PaintExtra so subclasses can draw over both. SetBackground repaints at
 * once, which is how pages turn grey or white.
 */
#include "transcode/CTranscodePage.h"

#include <QLabel>
#include <QPainter>

#include "skin/CSkinFonts.h"

CTranscodePage::CTranscodePage(QWidget* parent, const QColor& background, int topGap, const QColor& frame)
    : QWidget(parent), m_background(background), m_frame(frame), m_topGap(topGap) {
    setFont(CSkinFonts::Song(12));
}

void CTranscodePage::SetBackground(const QColor& c) {
    m_background = c;
    update();
}

QLabel* CTranscodePage::MakeLabel(const QString& text, int x, int y, int w, int h) {
    auto* label = new QLabel(text, this);
    label->setGeometry(x, y, w, h);
    // Transparent: the label area shows the page's current colour, greyed or white.
    label->setAttribute(Qt::WA_TranslucentBackground);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(pal);
    return label;
}

void CTranscodePage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width();
    const int h = height();
    p.fillRect(rect(), m_background);
    if (m_topGap >= 0) {
        p.setRenderHint(QPainter::Antialiasing, m_antialiasedFrame);
        p.setPen(m_frame);
        p.drawLine(0, 0, 0, h - 1);
        p.drawLine(0, h - 1, w - 1, h - 1);
        p.drawLine(w - 1, h - 1, w - 1, 0);
        // The top edge runs from the right corner to x = w − topGap: at w 300 and topGap 222 it
        // covers x 299 to 78.
        p.drawLine(w - 1, 0, w - m_topGap, 0);
    }
    PaintExtra(p);
}
