/*
 * Draws a QMenu from the skin's strip and panel images instead of the style. The style sheet sets
 * only row height and padding, so Qt's item geometry matches the rows drawn by hand. paintEvent
 * then paints the whole menu itself: the fill colour, the panel to the right of the 28-pixel
 * strip, the strip, and for each action either a separator line or its label with a sub-menu arrow
 * and a check dot. AddCommand stores the command id in the action's data.
 */
#include "app/CSurfaceMenu.h"

#include <QPaintEvent>
#include <QPainter>

#include "skin/CSkinFonts.h"
#include "skin/CSkinImage.h"
#include "skin/SkinColors.h"

namespace {
constexpr int kStripWidth = 28;
constexpr int kRowHeight = 25;
} // namespace

CSurfaceMenu::CSurfaceMenu(QWidget* parent) : QMenu(parent) {
    m_strip = CSkinImage::Load(329);
    m_panel = CSkinImage::Load(331);
    setFont(CSkinFonts::MenuText());
    // Row metrics only; the face is painted below.
    setStyleSheet(QString("QMenu { background: rgb(40,46,51); border: 0px; }"
                          "QMenu::item { height: %1px; padding: 0px 24px 0px 40px; min-width: 100px; }")
                      .arg(kRowHeight));
}

QAction* CSurfaceMenu::AddCommand(const QString& text, int command) {
    QAction* a = addAction(text);
    a->setData(command);
    return a;
}

CSurfaceMenu* CSurfaceMenu::AddSubMenu(const QString& text) {
    // The sub-menu is a child of this menu and gets the same look from its own constructor.
    auto* sub = new CSurfaceMenu(this);
    sub->setTitle(text);
    addMenu(sub);
    return sub;
}

void CSurfaceMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, QColor(40, 46, 51));
    // A missing image leaves the flat fill showing.
    if (!m_panel.isNull()) {
        p.drawImage(QRect(kStripWidth, 0, r.width() - kStripWidth, r.height()), m_panel);
    }
    if (!m_strip.isNull()) {
        p.drawImage(QRect(0, 0, kStripWidth, r.height()), m_strip);
    }
    p.setFont(font());
    for (QAction* a : actions()) {
        const QRect ar = actionGeometry(a);
        if (a->isSeparator()) {
            // A separator is a 1-pixel line through the row's middle, starting 4 pixels past the
            // strip and ending 4 pixels before the right edge.
            p.fillRect(QRect(ar.left() + kStripWidth + 4, ar.center().y(), ar.width() - kStripWidth - 8, 1),
                       QColor(90, 98, 105));
            continue;
        }
        const bool active = a == activeAction();
        // Disabled items are grey, the active item uses the selected text colour, and every other
        // item uses the normal text colour.
        p.setPen(!a->isEnabled() ? QColor(112, 120, 128)
                                 : (active ? SkinColors::MenuSelectedText() : SkinColors::MenuText()));
        // Text starts 40 pixels into the row, matching the style sheet's left padding, and stops
        // 12 pixels short of the right edge, where the arrow is drawn.
        const QRect textRect(ar.left() + 40, ar.top(), ar.width() - 52, ar.height());
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, a->text());
        if (a->menu() != nullptr) {
            p.drawText(QRect(ar.right() - 16, ar.top(), 12, ar.height()), Qt::AlignCenter,
                       QString::fromUtf8("›"));
        }
        if (a->isCheckable() && a->isChecked()) {
            // The check dot fills the 12 pixels just right of the strip.
            p.drawText(QRect(ar.left() + kStripWidth, ar.top(), 12, ar.height()), Qt::AlignCenter,
                       QString::fromUtf8("•"));
        }
    }
}
