/*
 * Paints the title band in layers: the fill, then the middle strip, then both caps, then the text.
 * Each layer covers the ones drawn before it.
 */
#include "skin/TitleStrip.h"

#include <QPainter>

#include "skin/CSkinImage.h"
#include "skin/CSkinTint.h"
#include "skin/SkinColors.h"
#include "skin/SkinIds.h"

void TitleStrip::Paint(QPainter& p, int w, const QString& title, const QFont& font, int capWidth) {
    p.fillRect(0, 0, w, kHeight, SkinColors::SurfaceFill());
    // The strip spans w - 2 * capWidth; for example, w 400 with caps of 42 gives 316 pixels
    // starting at x 42.
    CSkinTint::Draw(p, QRect(capWidth, 0, w - 2 * capWidth, kHeight), CSkinImage::Load(SkinId::TitleStrip));
    CSkinTint::Draw(p, QRect(0, 0, capWidth, kHeight), CSkinImage::Load(SkinId::TitleLeftCap));
    CSkinTint::Draw(p, QRect(w - capWidth, 0, capWidth, kHeight), CSkinImage::Load(SkinId::TitleRightCap));
    if (title.isEmpty()) {
        return;
    }
    p.setPen(Qt::white);
    p.setFont(font);
    // The text box leaves 40 pixels on each side; for w 400 it is 320 pixels wide.
    p.drawText(QRect(40, 0, w - 80, kHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
}
