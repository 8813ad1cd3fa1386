#include "render/ViewInteraction.h"
#include "render/CBallModel.h"
#include "render/CHalfBallModel.h"
#include "render/CIndomeModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(Interaction, ZoomStepsWithinTheModeLimits) {
    CHalfBallModel cap(1000.0f);
    cap.minFov = 60.0f;
    cap.maxFov = 134.0f;
    cap.fov = 122.0f;
    std::vector<float> seen;
    for (int i = 0; i < 8; ++i) {
        cap.SetFov(view::ZoomTarget(&cap, 90.0f, -120));
        seen.push_back(cap.fov);
    }
    EXPECT_EQ((std::vector<float>{112, 102, 92, 82, 72, 62, 60, 60}), seen);
    seen.clear();
    for (int i = 0; i < 9; ++i) {
        cap.SetFov(view::ZoomTarget(&cap, 90.0f, 120));
        seen.push_back(cap.fov);
    }
    EXPECT_EQ((std::vector<float>{70, 80, 90, 100, 110, 120, 130, 134, 134}), seen);

    // Tile of a double-fisheye source: 90 fixed, the wheel changes nothing.
    CBallModel tile(1000.0f);
    tile.minFov = tile.maxFov = tile.fov = 90.0f;
    tile.SetFov(view::ZoomTarget(&tile, 90.0f, -120));
    EXPECT_FLOAT_EQ(90.0f, tile.fov);
    // Without a mesh the renderer's default is the starting point; zero counts as "toward the user".
    EXPECT_FLOAT_EQ(80.0f, view::ZoomTarget(nullptr, 90.0f, -1));
    EXPECT_FLOAT_EQ(100.0f, view::ZoomTarget(nullptr, 90.0f, 0));
}

TEST(Interaction, DragTurnsBySixtyDegreesPerHalfDiagonal) {
    const float d = view::Diagonal(300, 400);
    EXPECT_FLOAT_EQ(500.0f, d);
    // Moving the mouse left by half the diagonal turns yaw by 300 degrees (factor 5 included).
    const view::Vec2 step = view::DragStep(400.0f, 100.0f, 400.0f - 250.0f, 100.0f + 25.0f);
    EXPECT_FLOAT_EQ(1250.0f, step.x);
    EXPECT_FLOAT_EQ(125.0f, step.y);
    CBallModel ball(1.0f);
    ball.resetPending = true;
    view::ApplyDrag(ball, step, d);
    EXPECT_FLOAT_EQ(300.0f, ball.yaw);
    EXPECT_FLOAT_EQ(30.0f, ball.pitch);
    EXPECT_FALSE(ball.resetPending);
    EXPECT_FLOAT_EQ(500.0f, ball.diag);
    EXPECT_FLOAT_EQ(250.0f, ball.halfDiag);
    // Ten pixels to the right gives dx = -50.
    EXPECT_FLOAT_EQ(-50.0f, view::DragStep(100.0f, 0.0f, 110.0f, 0.0f).x);
}

TEST(Interaction, FlingSpeedAndScaling) {
    const auto speed = view::FlingSpeed(500.0f, 200.0f, 300.0f, 260.0f, 250);
    ASSERT_TRUE(speed.has_value());
    EXPECT_FLOAT_EQ(800.0f, speed->x);
    EXPECT_FLOAT_EQ(240.0f, speed->y);
    // Released in the same millisecond as pressed (or with a clock step back): no fling at all.
    EXPECT_FALSE(view::FlingSpeed(500.0f, 200.0f, 300.0f, 260.0f, 0).has_value());
    EXPECT_FALSE(view::FlingSpeed(500.0f, 200.0f, 300.0f, 260.0f, -3).has_value());

    // d pixels per second starts at one degree per frame.
    CBallModel ball(1.0f);
    ball.resetPending = true;
    view::ApplyFling(ball, {800.0f, -400.0f}, 800.0f, 0);
    EXPECT_FLOAT_EQ(1.0f, ball.velYaw);
    EXPECT_FLOAT_EQ(-0.5f, ball.velPitch);
    EXPECT_FALSE(ball.resetPending);

    // In the in-dome mode a vertical fling moves only yaw.
    CIndomeModel dome(1.0f);
    view::ApplyFling(dome, {0.0f, 900.0f}, 800.0f, 4);
    EXPECT_FLOAT_EQ(0.0f, dome.velPitch);
    view::ApplyFling(dome, {400.0f, 900.0f}, 800.0f, 4);
    EXPECT_FLOAT_EQ(0.5f, dome.velYaw);
    EXPECT_FLOAT_EQ(0.0f, dome.velPitch);

    // Nothing undefined reaches a mesh: a window of no size or an infinite speed is dropped.
    CBallModel other(1.0f);
    view::ApplyFling(other, {INFINITY, 0.0f}, 800.0f, 0);
    view::ApplyFling(other, {100.0f, 100.0f}, 0.0f, 0);
    EXPECT_FLOAT_EQ(0.0f, other.velYaw);
    EXPECT_FLOAT_EQ(0.0f, other.velPitch);
}

TEST(Interaction, ResetStopsSpeedsAndRestoresAtNextUpdate) {
    CBallModel ball(1.0f);
    ball.defaultFov = 126.0f;
    ball.fov = 80.0f;
    ball.yaw = 40.0f;
    ball.pitch = 30.0f;
    ball.velYaw = 4.0f;
    ball.velPitch = 4.0f;
    EXPECT_FLOAT_EQ(80.0f, view::RequestReset(ball));
    EXPECT_FLOAT_EQ(0.0f, ball.velYaw);
    EXPECT_TRUE(ball.resetPending);
    ball.Update(false);
    EXPECT_FLOAT_EQ(126.0f, ball.fov);
    EXPECT_FLOAT_EQ(0.0f, ball.yaw);
    EXPECT_FLOAT_EQ(0.0f, ball.pitch);
}

} // namespace
