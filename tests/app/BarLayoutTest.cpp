/*
 * Checks the pure geometry of BarLayout: the bottom bar's scale factor and control places at
 * several widths, and the window's split into caption, surface and bottom bar. It also checks the
 * caption and toolbar button rows and which border strip a point hits. Each table pairs an input
 * with its expected numbers, and every failure message names the width or point that failed.
 */
#include "app/BarLayout.h"

#include <gtest/gtest.h>

using orbi::app::BarLayout;

TEST(BarLayout, BottomBarAt1280And640) {
    const struct {
        int w;
        double c;
        int volX, sliderX, sliderW;
    } cases[] = {{1280, 1.5, 1025, 1055, 105}, {640, 1.0, 420, 450, 70},  {960, 1.5, 705, 735, 105},
                 {961, 1.5, 706, 736, 105},    {800, 1.25, 562, 592, 87}, {500, 1.0, 280, 310, 54}};
    // In every row the slider starts 30 px right of the mute button, and widths 960 and 961 both
    // expect c = 1.5.
    for (const auto& c : cases) {
        const auto r = BarLayout::bottom(c.w, 55);
        EXPECT_DOUBLE_EQ(r.c, c.c) << c.w;
        EXPECT_EQ(r.vol.x(), c.volX) << c.w;
        EXPECT_EQ(r.volume.x(), c.sliderX) << c.w;
        EXPECT_EQ(r.volume.width(), c.sliderW) << c.w;
    }
}

TEST(BarLayout, BottomBarFixedPlaces) {
    // At 1022 the play button sits at (1022 - 35) / 2 = 493, the seek bar spans 50..972 and the
    // duration label fills the last 50 px.
    const auto r = BarLayout::bottom(1022, 55);
    EXPECT_EQ(r.play, QRect(493, 20, 30, 30));
    EXPECT_EQ(r.stop, QRect(483 + 52, 20, 30, 30));
    EXPECT_EQ(r.seek, QRect(50, 0, 922, 15));
    EXPECT_EQ(r.opendir, QRect(917, 20, 34, 32));
    EXPECT_EQ(r.fullscreen, QRect(60, 20, 30, 30));
    EXPECT_EQ(r.duration, QRect(972, 0, 50, 15));
}

TEST(BarLayout, WindowAndCaption) {
    const auto w = BarLayout::window(1024, 597);
    EXPECT_EQ(w.surface, QRect(0, 30, 1024, 512));
    EXPECT_EQ(w.caption, QRect(1, 1, 1022, 30));
    EXPECT_EQ(w.bottom, QRect(1, 541, 1022, 55));
    const auto c = BarLayout::caption(1022);
    // Caption buttons step 30 px leftward from 1022 - 40 = 982. Toolbar buttons start at 1024 - 40
    // = 984 and step 40, and the mode buttons step 30.
    EXPECT_EQ(c.close.x(), 982);
    EXPECT_EQ(c.max.x(), 952);
    EXPECT_EQ(c.min.x(), 922);
    const auto t = BarLayout::toolbar(1024);
    EXPECT_EQ(t.snapshot.x(), 984);
    EXPECT_EQ(t.direction.x(), 944);
    EXPECT_EQ(t.reset.x(), 904);
    EXPECT_EQ(t.mode[0].x(), 864);
    EXPECT_EQ(t.mode[2].x(), 804);
}

TEST(BarLayout, HitTestBorderStrips) {
    using H = BarLayout::Hit;
    const struct {
        int x, y;
        H hit;
    } cases[] = {{0, 0, H::TopLeft},     {4, 4, H::TopLeft},      {5, 5, H::Client},
                 {1023, 0, H::TopRight}, {0, 596, H::BottomLeft}, {1023, 596, H::BottomRight},
                 {2, 300, H::Left},      {1020, 300, H::Right},   {500, 3, H::Top},
                 {500, 593, H::Bottom},  {500, 591, H::Client}};
    for (const auto& c : cases) {
        EXPECT_EQ(BarLayout::hitTest(1024, 597, QPoint(c.x, c.y)), c.hit) << c.x << "," << c.y;
    }
}
