/*
 * Horizontal header that paints its own sections into one off-screen image. The image is filled
 * with the frame colour, each visible section gets a gradient with one-pixel gaps left as divider
 * lines, and each title is aligned by a per-column code. The codes are stored here and also read
 * by the list to align its cells. Height comes from sizeHint, scaled by SetHeightScale, which also
 * fixes the widget to that height.
 */
#include "skin/CHeaderCtrlCl.h"

#include "skin/CSkinFonts.h"
#include "skin/CSkinImage.h"
#include "skin/SkinColors.h"
#include "skin/SkinIds.h"

#include <QAbstractItemModel>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

CHeaderCtrlCl::CHeaderCtrlCl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    m_font = CSkinFonts::Song(15);
    m_images[0] = CSkinImage::Load(SkinId::Header1);
    m_images[1] = CSkinImage::Load(SkinId::Header2);
    m_images[2] = CSkinImage::Load(SkinId::Header3);
    setSectionsClickable(false);
    setHighlightSections(false);
}

void CHeaderCtrlCl::SetAlignment(int column, char align) {
    if (column < 0)
        return;
    // Columns before the one being set are padded with '0', which paints left aligned.
    while (m_align.size() <= column)
        m_align.append('0');
    m_align[column] = align;
    viewport()->update();
}

char CHeaderCtrlCl::Alignment(int column) const {
    return column >= 0 && column < m_align.size() ? m_align[column] : '0';
}

void CHeaderCtrlCl::SetHeightScale(double scale) {
    // A scale of zero or below falls back to 1.0. For example, 1.25 gives round(24 * 1.25) = 30
    // px.
    m_scale = scale > 0 ? scale : 1.0;
    setFixedHeight(sizeHint().height());
    updateGeometry();
}

void CHeaderCtrlCl::SetFontSize(int height, int width) {
    m_font = CSkinFonts::Song(height);
    // Stretch is 100 when the width is half the height; for example, height 15 with width 5 gives
    // 66. The result is clamped to 50..200.
    if (width > 0)
        m_font.setStretch(std::clamp(width * 200 / std::max(1, height), 50, 200));
    viewport()->update();
}

QSize CHeaderCtrlCl::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    s.setHeight(static_cast<int>(std::lround(kDefaultHeight * m_scale)));
    return s;
}

QString CHeaderCtrlCl::Title(int logical) const {
    return model() ? model()->headerData(logical, orientation(), Qt::DisplayRole).toString() : QString();
}

void CHeaderCtrlCl::paintEvent(QPaintEvent*) {
    QWidget* vp = viewport();
    const int w = vp->width(), h = vp->height();
    QImage buf(std::max(1, w), std::max(1, h), QImage::Format_ARGB32_Premultiplied);
    buf.fill(SkinColors::FrameLine());
    QPainter p(&buf);
    // The gradient spans a fixed 28 px, so a taller header shows the end colour below that point.
    QLinearGradient g(0, 0, 0, 28);
    g.setColorAt(0, QColor(229, 229, 229));
    g.setColorAt(1, QColor(221, 221, 221));
    p.setFont(m_font);
    p.setPen(m_textColor);
    // Sections are walked in visual order through logicalIndex, so moved columns paint where they
    // appear.
    for (int i = 0; i < count(); ++i) {
        const int logical = logicalIndex(i);
        if (isSectionHidden(logical))
            continue;
        const int left = sectionViewportPosition(logical);
        const int right = left + sectionSize(logical);
        // Each fill is inset one pixel at the left, right and top and stops two rows short of the
        // bottom, so the frame colour shows between and under sections.
        p.fillRect(QRect(QPoint(left + 1, 1), QPoint(right - 1, h - 3)), g);
        QRect text(left, 0, right - left, h);
        int flags = Qt::AlignVCenter | Qt::TextSingleLine;
        switch (Alignment(logical)) {
        case '1':
            flags |= Qt::AlignHCenter;
            break;
        case '2':
            flags |= Qt::AlignRight;
            text.adjust(0, 0, -3, 0);
            break;
        default:
            flags |= Qt::AlignLeft;
            text.adjust(3, 0, 0, 0);
            break;
        }
        // The title comes from the model's header data; with no model it is empty.
        p.drawText(text, flags, Title(logical));
    }
    p.end();
    QPainter screen(vp);
    screen.drawImage(0, 0, buf);
}
