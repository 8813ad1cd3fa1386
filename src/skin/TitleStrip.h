// The tinted title strip of the program's own windows: a 30-pixel band over (0, 0, w, 30) filled
// with the surface colour, the strip image stretched between the left and right cap images, all
// through the process tint, and the title written in white from x 40. UI thread only (QPainter).
#pragma once

#include <QFont>
#include <QString>

class QPainter;

class TitleStrip {
public:
    static constexpr int kHeight = 30;

    // `capWidth`: width of each end cap; an empty title draws the strip alone.
    static void Paint(QPainter& p, int w, const QString& title, const QFont& font, int capWidth = 42);
};
