/*
 * Builds the look shared by the small dialogs out of the skin helpers: the title strip, new
 * skinned buttons parented to the given widget, a stylesheet for line edits, a rounded window mask
 * and a framed group box. The functions keep no state and can be called in any order.
 */
#include "dialogs/DialogChrome.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

#include "skin/CBarPainter.h"
#include "skin/CButtonEx.h"
#include "skin/CSkinFonts.h"
#include "skin/SkinColors.h"
#include "skin/SkinIds.h"
#include "skin/TitleStrip.h"

void DialogChrome::PaintTitle(QPainter& p, int w, const QString& title, int capWidth) {
    TitleStrip::Paint(p, w, title, CSkinFonts::Fixedsys(15), capWidth);
}

CButtonEx* DialogChrome::MakeCloseButton(QWidget* parent) {
    auto* b = new CButtonEx(parent);
    b->setObjectName("close");
    b->setFocusPolicy(Qt::NoFocus);
    CBarPainter::Apply(*b, CBarPainter::kCaptionClose);
    return b;
}

CButtonEx* DialogChrome::MakeTextButton(QWidget* parent, const QString& text) {
    auto* b = new CButtonEx(text, parent);
    b->SetImagesWithDisabled(QBrush(), SkinId::AccentNormal, SkinId::AccentHover, SkinId::AccentPressed,
                             SkinId::AccentDisabled);
    b->setText(text);
    b->SetShowText(true);
    b->SetTextColor(Qt::white);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

void DialogChrome::StyleEdit(QLineEdit* edit, const QColor& text, const QColor& background) {
    edit->setStyleSheet(QString("QLineEdit { color: %1; background: %2; border: 1px solid rgb(70,78,85); "
                                "padding: 0px 3px; selection-background-color: rgb(13,85,231); }")
                            .arg(text.name(), background.name()));
    edit->setFont(CSkinFonts::DialogText());
}

void DialogChrome::ApplyRoundedShape(QWidget* w) {
    QPainterPath path;
    // The path reaches 15 px below the widget, so only the top corners get rounded; the
    // intersection then cuts the extra. For a 300 x 200 widget the path is 300 x 215, and its
    // rounded bottom corners fall outside.
    path.addRoundedRect(QRectF(0, 0, w->width(), w->height() + 15), 7.5, 7.5);
    w->setMask(QRegion(path.toFillPolygon().toPolygon()).intersected(QRegion(w->rect())));
}

void DialogChrome::PaintGroup(QPainter& p, int x, int y, int w, int h, const QString& title) {
    p.setPen(SkinColors::GroupFrame());
    // The frame starts 8 px down, the middle of the 16 px caption band, and ends at y + h - 1.
    p.drawRect(x, y + 8, w - 1, h - 9);
    p.setFont(CSkinFonts::DialogText());
    const QFontMetrics fm(p.font());
    const int tw = fm.horizontalAdvance(title) + 8;
    // Painting the body colour hides the frame line behind the title, leaving 4 px on each side of
    // the text, which starts at x + 14.
    p.fillRect(x + 10, y, tw, 16, SkinColors::DialogBody());
    p.setPen(SkinColors::GroupCaption());
    p.drawText(QRect(x + 14, y, tw, 16), Qt::AlignLeft | Qt::AlignVCenter, title);
}
