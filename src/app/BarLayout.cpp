/*
 * Computes the window, caption, bottom-bar and toolbar rectangles and the resize hit zones from
 * the sizes alone, with no widget state.
 */
#include "app/BarLayout.h"

#include <algorithm>

#include "skin/AppMessages.h"

namespace orbi::app {

BarLayout::Window BarLayout::window(int W, int H) {
    Window r;
    // The surface starts under the caption and is 85 pixels shorter than the window; the caption
    // and bottom bar are inset 1 pixel from the sides.
    r.surface = QRect(0, kCaptionHeight, W, H - 85);
    r.caption = QRect(1, 1, W - 2, kCaptionHeight);
    r.bottom = QRect(1, H - 56, W - 2, kBottomBarHeight);
    return r;
}

BarLayout::Caption BarLayout::caption(int w) {
    Caption r;
    // The buttons are 30 pixels wide and are laid out leftwards, starting 40 pixels before the
    // right edge.
    r.close = QRect(w - 40, 0, 30, 30);
    r.max = QRect(w - 70, 0, 30, 30);
    r.min = QRect(w - 100, 0, 30, 30);
    r.menu = QRect(w - 130, 0, 30, 30);
    return r;
}

BarLayout::Bottom BarLayout::bottom(int w, int h) {
    Bottom r;
    // For w 800: c = 1.25, volX = 562, sliderX = 592, half = 372 and play x = 382. The volume
    // slider is w * 70 / 640 wide up to w 960 (87 here) and 105 beyond; both formulas give 105 at
    // w 960.
    r.c = std::clamp(w / 640.0, 1.0, 1.5);
    const int volX = static_cast<int>(w - 70 * r.c - 150);
    const int sliderX = static_cast<int>(w - 70 * r.c - 120);
    const int half = (w - 55) / 2;
    r.play = QRect((w - 35) / 2, 20, 30, 30);
    r.stop = QRect(half + 52, 20, 30, 30);
    r.next = QRect(half + 90, 20, 30, 30);
    r.back = QRect(half - 30, 20, 30, 30);
    r.rewind = QRect(50, h - 54, 30, 13);
    r.forward = QRect(w - 80, h - 54, 30, 13);
    r.loop = QRect(half - 70, h - 37, 30, 30);
    r.seek = QRect(50, h - 55, w - 100, 15);
    r.vol = QRect(volX, h - 34, 30, 30);
    r.opendir = QRect(w - 105, h - 35, 34, 32);
    r.fullscreen = QRect(60, h - 35, 30, 30);
    r.flipper = QRect(105, h - 35, 30, 30);
    r.volume = QRect(sliderX, h - 32, w <= 960 ? w * 70 / 640 : 105, 25);
    r.elapsed = QRect(0, 0, 50, 15);
    r.duration = QRect(w - 50, 0, 50, 15);
    return r;
}

BarLayout::Toolbar BarLayout::toolbar(int w) {
    Toolbar r;
    r.snapshot = QRect(w - 40, 0, 30, 30);
    r.direction = QRect(w - 80, 0, 30, 30);
    r.reset = QRect(w - 120, 0, 30, 30);
    r.mode[0] = QRect(w - 160, 0, 30, 30);
    r.mode[1] = QRect(w - 190, 0, 30, 30);
    r.mode[2] = QRect(w - 220, 0, 30, 30);
    return r;
}

BarLayout::Hit BarLayout::hitTest(int W, int H, QPoint pt) {
    const bool left = pt.x() >= 0 && pt.x() < kResizeBorder;
    const bool right = pt.x() < W && pt.x() >= W - kResizeBorder;
    const bool top = pt.y() >= 0 && pt.y() < kResizeBorder;
    const bool bottom = pt.y() < H && pt.y() >= H - kResizeBorder;
    // Corners are tested first, so a point inside two strips gets the diagonal: for W 800, (2, 2)
    // is TopLeft and (3, 400) is Left. A point outside 0..W or 0..H matches no strip on that axis.
    if (top && left) {
        return Hit::TopLeft;
    }
    if (top && right) {
        return Hit::TopRight;
    }
    if (bottom && left) {
        return Hit::BottomLeft;
    }
    if (bottom && right) {
        return Hit::BottomRight;
    }
    if (left) {
        return Hit::Left;
    }
    if (right) {
        return Hit::Right;
    }
    if (top) {
        return Hit::Top;
    }
    if (bottom) {
        return Hit::Bottom;
    }
    return Hit::Client;
}

} // namespace orbi::app
