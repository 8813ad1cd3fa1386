/*
 * Builds the skin's fonts from ordered family lists, so the first installed family is used. Each
 * font converts a cell height into a pixel size and asks for antialiasing.
 */
#include "skin/CSkinFonts.h"

#include <QStringList>

#include <algorithm>

namespace {
QFont Make(const QStringList& families, int height, QFont::Weight weight, QFont::StyleHint hint) {
    QFont f;
    f.setFamilies(families);
    f.setStyleHint(hint, QFont::PreferAntialias);
    // The heights are character-cell heights; the em is about 6/7 of the cell.
    f.setPixelSize(std::max(1, height * 6 / 7));
    f.setWeight(weight);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}
} // namespace

QFont CSkinFonts::Song(int height, QFont::Weight weight) {
    // The style hint only guides the choice when none of the listed families is installed.
    return Make({QStringLiteral("新宋体"), QStringLiteral("NSimSun"), QStringLiteral("Noto Serif CJK SC"),
                 QStringLiteral("Noto Sans CJK SC"), QStringLiteral("DejaVu Sans")},
                height, weight, QFont::Serif);
}

QFont CSkinFonts::Kai(int height, QFont::Weight weight) {
    return Make({QStringLiteral("楷体"), QStringLiteral("KaiTi"), QStringLiteral("Noto Sans CJK SC"),
                 QStringLiteral("DejaVu Sans")},
                height, weight, QFont::SansSerif);
}

QFont CSkinFonts::Fixedsys(int height, QFont::Weight weight) {
    return Make({QStringLiteral("Fixedsys Excelsior"), QStringLiteral("DejaVu Sans Mono"),
                 QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("Noto Sans CJK SC"),
                 QStringLiteral("Monospace")},
                height, weight, QFont::Monospace);
}
