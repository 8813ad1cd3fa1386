#pragma once
// The few fixed fonts of the skin, with fallbacks that exist on Linux: "新宋体" falls back to
// Noto Serif CJK SC, "楷体" to Noto Sans CJK SC and "Fixedsys Excelsior" to a monospace face
// (with a CJK monospace fallback), so every Chinese text renders. Heights are pixel heights of the
// character cell of the skin; all fonts are antialiased.
#include <QFont>

class CSkinFonts {
public:
    // "新宋体" at a cell height (14 dialog text, 12 tabs/headers/menu).
    static QFont Song(int height, QFont::Weight weight = QFont::Normal);
    // "楷体" (media properties dialog).
    static QFont Kai(int height, QFont::Weight weight = QFont::Normal);
    // "Fixedsys Excelsior" (button captions and the caption bar title use 15).
    static QFont Fixedsys(int height = 15, QFont::Weight weight = QFont::Normal);
    // Convenience: the shared faces of the skin.
    static QFont DialogText() { return Song(14); }
    static QFont TabText() { return Song(12); }
    static QFont MenuText() { return Song(12, QFont::Medium); }
    static QFont ButtonText() { return Fixedsys(15); }
};
