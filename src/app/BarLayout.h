// Geometry of the main window and its bars, as pure functions of the sizes, so that every formula
// can be checked without creating a window. All values are pixels in the coordinates of the
// widget named by each result (client coordinates of that bar or window).
#pragma once

#include <QPoint>
#include <QRect>

namespace orbi::app {

class BarLayout {
public:
    struct Window {
        QRect surface; // video surface
        QRect caption; // caption bar
        QRect bottom;  // bottom bar
    };
    struct Caption {
        QRect close, max, min, menu;
    };
    struct Bottom {
        double c = 1.0; // w / 640 clamped to [1, 1.5]
        QRect play, stop, next, back, rewind, forward, loop, seek, vol, opendir, fullscreen, flipper, volume,
            elapsed, duration;
    };
    struct Toolbar {
        QRect snapshot, direction, reset;
        QRect mode[3]; // at w-160, w-190, w-220: Halfball/Indome/Layer or Sphere/Tile/Planet
    };
    enum class Hit { Client, Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };

    [[nodiscard]] static Window window(int W, int H);
    [[nodiscard]] static Caption caption(int w);
    [[nodiscard]] static Bottom bottom(int w, int h);
    [[nodiscard]] static Toolbar toolbar(int w);
    // Sizing border: 5-pixel strips inside the client rectangle (W x H) at pt.
    [[nodiscard]] static Hit hitTest(int W, int H, QPoint pt);
};

} // namespace orbi::app
