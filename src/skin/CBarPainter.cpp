/*
 * Draws the main window's caption, bottom and floating bars, plus the time label and a bar
 * button's image set. Each bar is drawn into a CArcMemDC covering the whole bar, from skin images
 * passed through CSkinTint. Later draws cover earlier ones, so fills come first and end caps last.
 */
#include "skin/CBarPainter.h"

#include "skin/CArcMemDC.h"
#include "skin/CButtonEx.h"
#include "skin/CSkinFonts.h"
#include "skin/CSkinImage.h"
#include "skin/CSkinTint.h"
#include "skin/SkinColors.h"
#include "skin/SkinIds.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

const char* const CBarPainter::kProductCaption = "Orbivanta Player V1.0.7";

void CBarPainter::PaintCaption(QPainter& screen, int w, int h, const QString& title) {
    CArcMemDC mem(screen, QRect(0, 0, w, h));
    QPainter& p = mem.Painter();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.fillRect(QRect(0, 0, w, h), SkinColors::SurfaceFill());
    const QImage strip = CSkinImage::Load(SkinId::TitleStrip);
    if (!strip.isNull())
        CSkinTint::Draw(p, QRect(0, 0, w, 30), strip,
                        QRect(0, 0, std::max(1, strip.width() - 1), strip.height()));
    const QImage left = CSkinImage::Load(SkinId::TitleLeftCap);
    const QImage right = CSkinImage::Load(SkinId::TitleRightCap);
    CSkinTint::Draw(p, QRect(0, 0, 42, 30), left);
    CSkinTint::Draw(p, QRect(w - 42, 0, 42, 30), right);
    p.setFont(CSkinFonts::Fixedsys(15));
    p.setPen(Qt::white);
    // The name is centred, clear of the product caption on the left (and as far from the buttons
    // on the right); a long one is shortened in the middle rather than drawn over the caption.
    const QString caption = QString::fromUtf8(kProductCaption);
    // Example: a caption 200 pixels wide gives a margin of 256, so a 1024-wide bar centres the
    // title in x 256..768. Below 104 pixels of caption, the 160 floor applies.
    const int margin = std::max(160, 40 + p.fontMetrics().horizontalAdvance(caption) + 16);
    // The title is skipped when the bar is too narrow to leave any band between the margins.
    if (w - 2 * margin > 0 && !title.isEmpty()) {
        const QRect band(margin, 0, w - 2 * margin, 30);
        p.drawText(band, Qt::AlignCenter | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(title, Qt::ElideMiddle, band.width()));
    }
    p.drawText(QRect(40, 0, std::max(0, w - 40), 30), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               caption);
}

void CBarPainter::PaintBottom(QPainter& screen, int w, int h) {
    CArcMemDC mem(screen, QRect(0, 0, w, h));
    QPainter& p = mem.Painter();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.fillRect(QRect(0, 0, w, h), SkinColors::SurfaceFill());
    const QImage strip = CSkinImage::Load(SkinId::BottomStrip);
    if (!strip.isNull())
        CSkinTint::Draw(p, QRect(38, 15, w - 70, 40), strip, QRect(0, 0, 1, strip.height()));
    const QImage cluster = CSkinImage::Load(SkinId::BottomCluster);
    // For w = 1024 the cluster starts at 484 - 105 = 379 and ends at 634.
    CSkinTint::Draw(p, QRect((w - 55) / 2 - 105, 15, 255, 40), cluster);
    CSkinTint::Draw(p, QRect(0, 15, 54, 40), CSkinImage::Load(SkinId::BottomLeftCap));
    CSkinTint::Draw(p, QRect(w - 35, 15, 35, 40), CSkinImage::Load(SkinId::BottomRightCap));
}

void CBarPainter::PaintFloat(QPainter& screen, int w, int h) {
    CArcMemDC mem(screen, QRect(0, 0, w, h));
    QPainter& p = mem.Painter();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.fillRect(QRect(0, 0, w, h), Qt::black);
    const QImage bg = CSkinImage::Load(SkinId::FloatBackground);
    if (!bg.isNull() && bg.width() > 2)
        CSkinTint::Draw(p, QRect(0, 0, w, h), bg, QRect(1, 0, bg.width() - 2, bg.height()));
}

void CBarPainter::PaintTimeLabel(QPainter& p, const QRect& r, const QString& text) {
    // The label's brush is a 45 x 15 pattern, repeated from the label's origin.
    QImage pattern(45, 15, QImage::Format_ARGB32_Premultiplied);
    {
        // The scope ends this painter before the image becomes a brush.
        QPainter pp(&pattern);
        QLinearGradient g(0, 0, 0, 15);
        g.setColorAt(0, QColor(32, 32, 32));
        g.setColorAt(1, QColor(9, 9, 9));
        pp.fillRect(pattern.rect(), g);
    }
    QBrush brush(pattern);
    brush.setTransform(QTransform::fromTranslate(r.left(), r.top()));
    p.fillRect(r, brush);
    // The caller's pen and font are restored afterwards, so its painter is left as it came.
    p.save();
    p.setPen(Qt::white);
    p.setFont(CSkinFonts::Fixedsys(12));
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text);
    p.restore();
}

void CBarPainter::Apply(CButtonEx& button, const BarButtonSet& s) {
    button.SetImagesOnBackground(s.normal, s.hover, s.pressed, s.background, s.bgY, s.bgX, s.bgH);
    button.SetStretchHover(s.stretchHover);
}
