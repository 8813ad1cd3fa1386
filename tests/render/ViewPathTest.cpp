// The export camera path: through every keyframe, no jump in position or speed at a keyframe, yaw the
// short way round, no overshoot, and the keyframe text's refusals.
#include "render/ViewPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Angular difference a - b in (-180, 180].
double YawDelta(double a, double b) {
    // std::fmod keeps the sign of a - b, so d starts in (-360, 360) and the two corrections fold
    // it into (-180, 180]; for example YawDelta(20, 350) gives fmod(-330, 360) = -330, which
    // becomes 30.
    double d = std::fmod(a - b, 360.0);
    if (d > 180)
        d -= 360;
    if (d <= -180)
        d += 360;
    return d;
}

// Each key reads {time, yaw, pitch, fov}, and the gaps between the times are unequal (1.5 and
// 2.5). The yaw goes from 350 to 20, so the short way crosses 0, and pitch and fov both peak at
// the middle key, where a careless curve would overshoot.
const std::vector<ViewKey> kThreeKeys = {
    {0.0, 350.0, -10.0, 70.0}, {1.5, 20.0, 30.0, 100.0}, {4.0, 90.0, 0.0, 80.0}};

} // namespace

TEST(ViewPath, PassesThroughEveryKeyframeWithoutJumpsInPositionOrSpeed) {
    const ViewPath path(kThreeKeys);
    const double eps = 1e-4;
    for (const ViewKey& k : kThreeKeys) {
        // Yaw is compared through YawDelta because At reports yaw in (-180, 180], so the key's 350
        // comes back as -10.
        const ViewKey at = path.At(k.time);
        EXPECT_NEAR(YawDelta(at.yaw, k.yaw), 0.0, 1e-9)
            << "t=" << k.time << " yaw " << at.yaw << " vs " << k.yaw;
        EXPECT_NEAR(at.pitch, k.pitch, 1e-9) << "t=" << k.time;
        EXPECT_NEAR(at.fov, k.fov, 1e-9) << "t=" << k.time;
        // One-sided speeds on both sides of the keyframe agree.
        const ViewKey before = path.At(k.time - eps), before2 = path.At(k.time - 2 * eps);
        const ViewKey after = path.At(k.time + eps), after2 = path.At(k.time + 2 * eps);
        // The lambda takes a plain function pointer, so the unary plus on the accessors below
        // turns each captureless lambda into one, and both entries of the braced list then share a
        // single type.
        auto speeds = [&](double (*get)(const ViewKey&)) {
            const double left = (get(before) - get(before2)) / eps;
            const double right = (get(after2) - get(after)) / eps;
            return std::make_pair(left, right);
        };
        for (auto get :
             {+[](const ViewKey& v) { return v.pitch; }, +[](const ViewKey& v) { return v.fov; }}) {
            const auto [left, right] = speeds(get);
            // The 0.05 tolerance absorbs the finite-difference error of a curved path sampled 1e-4
            // apart.
            EXPECT_NEAR(left, right, 0.05) << "t=" << k.time << " left " << left << " right " << right;
        }
        // Yaw uses its own differences through YawDelta, so a sample pair that straddles the wrap
        // (such as 179.99 and -179.99) still yields a small step.
        const double yawLeft = YawDelta(before.yaw, before2.yaw) / eps;
        const double yawRight = YawDelta(after2.yaw, after.yaw) / eps;
        EXPECT_NEAR(yawLeft, yawRight, 0.05)
            << "t=" << k.time << " left " << yawLeft << " right " << yawRight;
    }
}

TEST(ViewPath, YawTurnsTheShortWayAndNothingOvershootsOrJumps) {
    const ViewPath path(kThreeKeys);
    // At(-1.0) comes before the first key, which starts at time 0.
    ViewKey previous = path.At(-1.0);
    EXPECT_NEAR(YawDelta(previous.yaw, 350.0), 0.0, 1e-9) << "holds the first view before it";
    // Sampling in steps of 0.01 over [-1, 5] covers the hold before the first key, both segments
    // and the hold after the last key.
    for (double t = -1.0; t <= 5.0; t += 0.01) {
        const ViewKey v = path.At(t);
        EXPECT_GT(v.yaw, -180.0);
        EXPECT_LE(v.yaw, 180.0);
        // 350 -> 20 passes 0 (30 degrees), never the long way through 180.
        if (t <= 1.5) {
            // Up to t = 1.5 the yaw must stay within the arc from -10 (350) to 20, which is
            // centred on 5 with a half-width of 15; going round through 180 would break this
            // bound.
            EXPECT_LE(std::abs(YawDelta(v.yaw, 5.0)), 15.0 + 1e-9) << "t=" << t << " yaw " << v.yaw;
        }
        // The yaw may move at most one degree between 0.01-second samples, which rules out a jump
        // at the wrap.
        EXPECT_LE(std::abs(YawDelta(v.yaw, previous.yaw)), 1.0) << "t=" << t;
        // Pitch and fov must stay within the lowest and highest key values (-10..30 and 70..100),
        // even at the middle key, which is an extreme for both.
        EXPECT_LE(v.pitch, 30.0 + 1e-9) << "t=" << t;
        EXPECT_GE(v.pitch, -10.0 - 1e-9) << "t=" << t;
        EXPECT_LE(v.fov, 100.0 + 1e-9) << "t=" << t;
        EXPECT_GE(v.fov, 70.0 - 1e-9) << "t=" << t;
        previous = v;
    }
    EXPECT_NEAR(path.At(9.0).yaw, 90.0, 1e-9) << "holds the last view after it";
}

TEST(ViewPath, TwoKeyframesMeetHalfWayAtTheMiddleTime) {
    const ViewPath path({{1.0, 170.0, 0.0, 60.0}, {3.0, -150.0, 40.0, 120.0}});
    const ViewKey mid = path.At(2.0);
    // The short way from 170 to -150 is +40, so halfway is 190, which is reported as -170; pitch
    // 0→40 gives 20 and fov 60→120 gives 90.
    EXPECT_NEAR(YawDelta(mid.yaw, -170.0), 0.0, 1e-9) << mid.yaw; // 170 -> 210 (= -150) over 180
    EXPECT_NEAR(mid.pitch, 20.0, 1e-9) << mid.pitch;
    EXPECT_NEAR(mid.fov, 90.0, 1e-9) << mid.fov;
}

TEST(ViewPath, KeyframeTextIsReadOrRefusedWithItsLine) {
    struct Case {
        const char* text;
        bool ok;
        const char* errorPart; // ok: ignored
        size_t keys;
    };
    // The accepted texts show that a header row, # comments, blank lines, spaces after commas and
    // CRLF endings are all skipped or tolerated. Each refusal must name its line, apart from the
    // empty text, which fails as a whole.
    const Case cases[] = {
        {"time,yaw,pitch,fov\n0,0,0,90\n# comment\n\n2.5, -30, 10, 70\r\n", true, "", 2},
        {"0,10,5\n1,20,5\n", true, "", 2}, // fov left out: the default
        {"", false, "no keyframes", 0},
        {"0,0,0,90\n0,10,0,90\n", false, "line 2: times must increase", 0},
        {"0,0,0,90\n1,x,0,90\n", false, "line 2: not a number", 0},
        {"0,0\n", false, "line 1: expected time,yaw,pitch[,fov]", 0},
        {"0,0,0,180\n", false, "field of view", 0},
        {"-1,0,0,90\n", false, "not be negative", 0},
        {"0,0,0,90,5\n", false, "line 1", 0},
        {"0,0,0,nan\n", false, "not a number", 0},
    };
    for (const Case& c : cases) {
        std::vector<ViewKey> keys;
        std::string error;
        // The 80.0 argument is the fov given to keys whose line has only three fields.
        const bool ok = ViewPath::Parse(c.text, 80.0, keys, error);
        EXPECT_EQ(ok, c.ok) << c.text << " -> " << error;
        if (c.ok) {
            EXPECT_EQ(keys.size(), c.keys) << c.text;
        } else {
            EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.text << " -> " << error;
        }
    }
    std::vector<ViewKey> keys;
    std::string error;
    // This checks that a key without its own fov really takes the default that was passed in.
    ASSERT_TRUE(ViewPath::Parse("0,10,5\n", 80.0, keys, error)) << error;
    EXPECT_NEAR(keys[0].fov, 80.0, 1e-12);
}
