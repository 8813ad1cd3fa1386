#pragma once

class QWidget;

namespace orbi::skin {

// Moves a top-level dialog so that it is centred over its parent window (or stays where it is
// without one), then pulls it back onto the parent's screen: a dialog larger than a small main
// window would otherwise put its title strip, the only place to drag it by, above the screen.
// UI thread only.
void CentreOnParentWithinScreen(QWidget* dialog);

} // namespace orbi::skin
