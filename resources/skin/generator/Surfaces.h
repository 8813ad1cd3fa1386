#pragma once
// Bar backgrounds, plates and buttons of the skin generator.
#include <QImage>
#include <QString>

namespace Surfaces {
// Caption strip look over a w x h image (vertical gradient, bottom hairline); corner = rounded
// top corner on the left (-1), right (+1) or none (0).
QImage CaptionBar(int w, int h, int corner);
// Bottom bar look over a w x h image; corner as above for the bottom corners.
QImage BottomBar(int w, int h, int corner);
// The bottom bar's centre cluster (255 x 40) with the transport pill.
QImage BottomCluster();
// Floating view-mode bar background (translucent dark with accent hairline).
QImage FloatBar(int w, int h);
// Rounded plate (hover highlights), white at the given alpha.
QImage Plate(int w, int h, int alpha, qreal radius);
// Dialog action button: kind 0 light (dark text), 1 accent (white text), 2 dark (white text);
// state 0 normal, 1 hover, 2 pressed, 3 disabled.
QImage ActionButton(int w, int h, int kind, int state);
// Round transport button (play/pause): state 0 normal, 1 hover, 2 pressed.
QImage RoundButton(int size, bool pause, int state);
// Combo face: state 0 normal, 1 hover, 2 pressed.
QImage ComboFace(int w, int h, int state);
// Vertical gradient swatch.
QImage Gradient(int w, int h, unsigned top, unsigned bottom);
// Text badge (upload panel).
QImage Badge(int size, const QString& name);
// Dark text button with its label drawn in (media properties dialog).
QImage LabelButton(int w, int h, const QString& label, bool hover);
// Range slider images.
QImage RangeTrack(int w, int h);
QImage RangeSpan(int w, int h, int grip);
QImage RangeMarker(int w, int h);
// Menu pieces.
QImage MenuLeft(int w, int h);
QImage MenuItems(int w, int h);
// Idle logo and application icon.
QImage IdleLogo(int w, int h);
QImage AppIcon(int size);
} // namespace Surfaces
