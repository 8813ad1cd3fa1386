// Shared look of the small auxiliary dialogs: the tinted title strip, the skinned close button,
// the white-text action buttons, the dark edit, the rounded window shape and window dragging.
// UI thread only.
#pragma once

#include <QColor>
#include <QPoint>
#include <QString>

class CButtonEx;
class QLineEdit;
class QPainter;
class QWidget;

class DialogChrome {
public:
    // Title strip over (0, 0, w, 30): the left and right caps of capWidth at the ends, the strip
    // stretched between, all through the process tint; the title written in white from x 40.
    static void PaintTitle(QPainter& p, int w, const QString& title, int capWidth = 42);
    // A close button over the title strip (the caption close icon on the shared hover highlight).
    static CButtonEx* MakeCloseButton(QWidget* parent);
    // A text button with white text on the accent images.
    static CButtonEx* MakeTextButton(QWidget* parent, const QString& text);
    // Edit colours: text colour on a flat background.
    static void StyleEdit(QLineEdit* edit, const QColor& text, const QColor& background);
    // Rounded corners (15 x 15 ellipses) as the window's shape.
    static void ApplyRoundedShape(QWidget* w);
    // Draws a group box frame with its title.
    static void PaintGroup(QPainter& p, int x, int y, int w, int h, const QString& title);
};
