/*
 * Draws a QTabBar's items from three skin images and two text colours over a flat background, and
 * tracks which unselected item the pointer is over. SetImages and SetColors store state and ask
 * for a repaint. mouseMoveEvent and leaveEvent keep m_hover current. paintEvent reads the current
 * index and m_hover to choose each item's image, inside rectangles the base class lays out from
 * tabSizeHint.
 */
#include "skin/CTabCtrlEx.h"

#include "skin/CSkinFonts.h"
#include "skin/CSkinImage.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

CTabCtrlEx::CTabCtrlEx(QWidget* parent) : QTabBar(parent) {
    setFont(CSkinFonts::TabText());
    setMouseTracking(true);
    setDrawBase(false);
    setExpanding(false);
    // paintEvent covers every pixel from its own buffer, so Qt need not erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void CTabCtrlEx::SetImages(int selectedId, int hoverId, int otherId) {
    // A null image is skipped when painting, so that item shows the flat background behind its
    // text.
    m_selected = CSkinImage::Load(selectedId);
    m_hoverImg = CSkinImage::Load(hoverId);
    m_other = CSkinImage::Load(otherId);
    update();
}

void CTabCtrlEx::SetColors(const QColor& background, const QColor& selectedText, const QColor& otherText) {
    m_bg = background;
    m_selText = selectedText;
    m_otherText = otherText;
    update();
}

QSize CTabCtrlEx::tabSizeHint(int index) const {
    QSize s = QTabBar::tabSizeHint(index);
    // Items are at least 26 pixels high and 12 pixels wider than their text on each side; for
    // example, text 50 pixels wide gives a width of at least 74.
    s.setHeight(std::max(s.height(), 26));
    s.setWidth(std::max(s.width(), fontMetrics().horizontalAdvance(tabText(index)) + 24));
    return s;
}

void CTabCtrlEx::paintEvent(QPaintEvent*) {
    // The buffer is at least 1x1, so a bar of zero size still gets a valid image. The whole bar is
    // composed off screen and copied in one step.
    QImage buf(std::max(1, width()), std::max(1, height()), QImage::Format_ARGB32_Premultiplied);
    buf.fill(m_bg);
    QPainter p(&buf);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setFont(font());
    for (int i = 0; i < count(); ++i) {
        const QRect r = tabRect(i);
        const bool sel = i == currentIndex();
        // The selected item always uses the selected image; the hover image is used only for the
        // index in m_hover.
        const QImage& img = sel ? m_selected : (i == m_hover ? m_hoverImg : m_other);
        if (!img.isNull())
            p.drawImage(r, img);
        p.setPen(sel ? m_selText : m_otherText);
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, tabText(i));
    }
    p.end();
    QPainter screen(this);
    screen.drawImage(0, 0, buf);
}

void CTabCtrlEx::mouseMoveEvent(QMouseEvent* e) {
    // tabAt gives -1 away from any item, so moving off the items clears the hover.
    int idx = tabAt(e->position().toPoint());
    if (idx == currentIndex())
        idx = -1; // the selected item always keeps its selected look
    // The bar repaints only when the hovered item actually changes.
    if (idx != m_hover) {
        m_hover = idx;
        update();
    }
    // The event is still forwarded, so the base class keeps its own mouse handling.
    QTabBar::mouseMoveEvent(e);
}

void CTabCtrlEx::leaveEvent(QEvent* e) {
    // Leaving the bar clears the hover look.
    m_hover = -1;
    update();
    QTabBar::leaveEvent(e);
}
