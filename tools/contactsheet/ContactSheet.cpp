/*
 * Draws every id from CSkinImage::AllIds into a grid of 190x150 cells below a 40-pixel title band.
 * Each cell holds a checkered box with the image centred in it and a label with the id and size
 * beneath. Small images are enlarged by a whole-number factor, and oversized ones are shrunk to
 * fit.
 */
#include "ContactSheet.h"

#include "skin/CSkinImage.h"

#include <QPainter>

#include <algorithm>

QImage RenderContactSheet(int columns) {
    const QList<int> ids = CSkinImage::AllIds();
    // Large images (strips, logo) are shown scaled down to fit a cell.
    const int cellW = 190, cellH = 150, label = 22, pad = 10;
    // Ceiling division: 20 ids in 8 columns gives (20 + 7) / 8 = 3 rows.
    const int rows = (static_cast<int>(ids.size()) + columns - 1) / columns;
    QImage sheet(columns * cellW, rows * cellH + 40, QImage::Format_ARGB32);
    sheet.fill(QColor(0x20, 0x23, 0x27));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(16);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(12, 0, sheet.width(), 36), Qt::AlignVCenter,
               QStringLiteral("Orbivanta Player skin: %1 images").arg(ids.size()));
    QFont small(QStringLiteral("DejaVu Sans Mono"));
    small.setPixelSize(12);
    for (int i = 0; i < ids.size(); ++i) {
        const int id = ids[i];
        const QImage img = CSkinImage::Load(id);
        // The index maps to a row and column; with 8 columns, i = 9 lands in column 1, row 1, at y
        // = 40 + 150 = 190.
        const QRect cell((i % columns) * cellW, 40 + (i / columns) * cellH, cellW, cellH);
        // The box is 170x108: pad is taken from every side, and the label strip is taken from the
        // bottom as well.
        const QRect box = cell.adjusted(pad, pad, -pad, -pad - label);
        // Checkerboard so transparency shows.
        for (int y = box.top(); y < box.bottom(); y += 8)
            for (int x = box.left(); x < box.right(); x += 8)
                p.fillRect(QRect(x, y, 8, 8).intersected(box),
                           ((x - box.left()) / 8 + (y - box.top()) / 8) % 2 ? QColor(0x5A, 0x5F, 0x66)
                                                                            : QColor(0x78, 0x7E, 0x86));
        // A null image leaves the bare checkerboard, and its label reads 0x0.
        if (!img.isNull()) {
            // Small images are magnified (integer factor) so their pixels can be judged.
            const int fit = std::max(1, std::min({4, box.width() / std::max(1, img.width()),
                                                  box.height() / std::max(1, img.height())}));
            QSize s = img.size() * fit;
            // This only triggers when the factor is 1 and the image is still too large, so the
            // image is shrunk with its aspect ratio kept.
            if (s.width() > box.width() || s.height() > box.height())
                s = img.size().scaled(box.size(), Qt::KeepAspectRatio);
            const QRect target(box.left() + (box.width() - s.width()) / 2,
                               box.top() + (box.height() - s.height()) / 2, s.width(), s.height());
            // Smoothing is switched off for magnified images so their pixels stay crisp, and on
            // for images drawn at size 1 or scaled down.
            p.setRenderHint(QPainter::SmoothPixmapTransform, fit == 1);
            p.drawImage(target, img);
        }
        p.setFont(small);
        p.setPen(QColor(0xE6, 0xEA, 0xEE));
        p.drawText(QRect(cell.left(), cell.bottom() - label - 4, cell.width(), label), Qt::AlignCenter,
                   QStringLiteral("%1  %2x%3").arg(id).arg(img.width()).arg(img.height()));
    }
    return sheet;
}
