/*
 * Checks the Mat4 helpers against hand-computed values. Elements are stored column-major, element
 * (row i, column j) at index 4 j + i, so translation sits at 12 to 14. The table test builds each
 * matrix with a small factory and compares one element; further tests cover rotation precision,
 * axis normalisation, multiplication order against a double reference, the Post variants
 * multiplying on the right, and FrustumM's argument checks, read through a temporary log sink.
 */
#include "render/Mat4.h"

#include "base/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr float kEps = 1e-6f;

// An eps of 0 demands an exact value.
struct ElementCase {
    const char* name;
    Mat4 (*make)();
    int index;
    float expected;
    float eps;
};

// fov 90 and aspect 1 give cot 45 = 1 on the diagonal; near 0.1 and far 100 give m10 = 100.1 /
// -99.9 and m14 = 20 / -99.9.
Mat4 Perspective90() {
    Mat4 m;
    IdentityM(m);
    PostPerspectiveM(m, 90.0f, 1.0f, 0.1f, 100.0f);
    return m;
}

// The eye at z = -1.3 looks at the origin with +y up, so the view looks along +z: x flips to -1
// and the translation m14 is -1.3.
Mat4 LookFromMinusZ() {
    Mat4 m;
    LookAtM(m, 0.0f, 0.0f, -1.3f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    return m;
}

// 90 degrees about x puts cos 90 = 0 at m5, sin 90 = 1 at m6 and -1 at m9.
Mat4 RotX90() {
    Mat4 m;
    RotateM(m, 90.0f, 1.0f, 0.0f, 0.0f);
    return m;
}

Mat4 RotY90() {
    Mat4 m;
    RotateM(m, 90.0f, 0.0f, 1.0f, 0.0f);
    return m;
}

Mat4 RotZ90() {
    Mat4 m;
    RotateM(m, 90.0f, 0.0f, 0.0f, 1.0f);
    return m;
}

const ElementCase kElementCases[] = {
    {"perspective m0", Perspective90, 0, 1.0f, kEps},
    {"perspective m5", Perspective90, 5, 1.0f, kEps},
    {"perspective m8", Perspective90, 8, 0.0f, 0.0f},
    {"perspective m9", Perspective90, 9, 0.0f, 0.0f},
    {"perspective m10", Perspective90, 10, (100.0f + 0.1f) / (0.1f - 100.0f), 1e-6f},
    {"perspective m11", Perspective90, 11, -1.0f, 0.0f},
    {"perspective m14", Perspective90, 14, 2.0f * 100.0f * 0.1f / (0.1f - 100.0f), 1e-6f},
    {"perspective m15", Perspective90, 15, 0.0f, 0.0f},
    {"look-at m0 mirrors x", LookFromMinusZ, 0, -1.0f, kEps},
    {"look-at m2", LookFromMinusZ, 2, 0.0f, kEps},
    {"look-at m5", LookFromMinusZ, 5, 1.0f, kEps},
    {"look-at m10 looks along +z", LookFromMinusZ, 10, -1.0f, kEps},
    {"look-at m14", LookFromMinusZ, 14, -1.3f, kEps},
    {"look-at m15", LookFromMinusZ, 15, 1.0f, 0.0f},
    {"rotate x m5", RotX90, 5, 0.0f, kEps},
    {"rotate x m6", RotX90, 6, 1.0f, kEps},
    {"rotate x m9", RotX90, 9, -1.0f, kEps},
    {"rotate x m0", RotX90, 0, 1.0f, 0.0f},
    {"rotate y m8", RotY90, 8, 1.0f, kEps},
    {"rotate y m2", RotY90, 2, -1.0f, kEps},
    {"rotate y m5", RotY90, 5, 1.0f, 0.0f},
    {"rotate z m1", RotZ90, 1, 1.0f, kEps},
    {"rotate z m4", RotZ90, 4, -1.0f, kEps},
    {"rotate z m10", RotZ90, 10, 1.0f, 0.0f},
};

TEST(Mat4, ElementTable) {
    for (const ElementCase& c : kElementCases) {
        const Mat4 m = c.make();
        EXPECT_NEAR(c.expected, m[c.index], c.eps)
            << c.name << ": expected " << c.expected << " got " << m[c.index];
    }
}

TEST(Mat4, RotationUsesTheSinglePrecisionConstant) {
    // The shortcut branches take sin/cos of angle * 0.017453292f in float: compare bit for bit.
    Mat4 m;
    RotateM(m, 33.0f, 1.0f, 0.0f, 0.0f);
    // 0.017453292f is pi / 180 rounded to float; EXPECT_EQ holds only if RotateM uses the same
    // float arithmetic.
    const float a = 33.0f * 0.017453292f;
    EXPECT_EQ(std::cos(a), m[5]);
    EXPECT_EQ(std::sin(a), m[6]);
    EXPECT_EQ(-std::sin(a), m[9]);
}

// Axis (0, 2, 0) must give the same matrix as (0, 1, 0) within 1e-6.
TEST(Mat4, GeneralAxisIsNormalised) {
    Mat4 unit;
    Mat4 scaled;
    RotateM(unit, 37.0f, 0.0f, 1.0f, 0.0f);
    RotateM(scaled, 37.0f, 0.0f, 2.0f, 0.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(unit[i], scaled[i], 1e-6f) << "index " << i << ": " << unit[i] << " vs " << scaled[i];

    // A diagonal axis leaves vectors along it unchanged.
    Mat4 diag;
    RotateM(diag, 71.0f, 1.0f, 1.0f, 1.0f);
    const float v = 1.0f / std::sqrt(3.0f);
    for (int r = 0; r < 3; ++r) {
        // Row r of M times v, with column c at indices 4 c to 4 c + 3.
        const float out = diag[r] * v + diag[4 + r] * v + diag[8 + r] * v;
        EXPECT_NEAR(v, out, 1e-6f) << "row " << r;
    }
}

TEST(Mat4, RotateResetsTranslationAndHomogeneousRow) {
    Mat4 m;
    // Filling with 7 shows that RotateM overwrites every element rather than multiplying into
    // them.
    for (float& x : m.m)
        x = 7.0f;
    RotateM(m, 10.0f, 1.0f, 0.0f, 0.0f);
    for (int i : {3, 7, 11, 12, 13, 14})
        EXPECT_EQ(0.0f, m[i]) << "index " << i;
    EXPECT_EQ(1.0f, m[15]);
}

// out = lhs * rhs applied to a column vector means rhs acts first.
TEST(Mat4, MultiplicationOrder) {
    Mat4 t;
    IdentityM(t);
    TranslateM(t, 1.0f, 2.0f, 3.0f);
    Mat4 r;
    RotateM(r, 90.0f, 0.0f, 0.0f, 1.0f);
    Mat4 tr;
    // tr = t * r; applied to (1, 0, 0, 1) the result is column 0 plus column 3, hence each check
    // adds indices 0 and 12, 1 and 13, 2 and 14.
    MultiplyM(tr, t, r);
    // p = (1, 0, 0): rotate to (0, 1, 0), then translate to (1, 3, 3).
    EXPECT_NEAR(1.0f, tr[0] + tr[12], kEps);
    EXPECT_NEAR(3.0f, tr[1] + tr[13], kEps);
    EXPECT_NEAR(3.0f, tr[2] + tr[14], kEps);
    Mat4 rt;
    MultiplyM(rt, r, t);
    // Translate first to (2, 2, 3), then rotate to (-2, 2, 3).
    EXPECT_NEAR(-2.0f, rt[0] + rt[12], kEps);
    EXPECT_NEAR(2.0f, rt[1] + rt[13], kEps);
    EXPECT_NEAR(3.0f, rt[2] + rt[14], kEps);
}

TEST(Mat4, MultiplyMatchesDoubleReference) {
    Mat4 a;
    Mat4 b;
    for (int i = 0; i < 16; ++i) {
        // a runs from -1.5 to 2.25; since 7 and 16 share no factor, (7 i) % 16 visits 0 to 15 once
        // each, so b holds -3 to 4.5 in shuffled order.
        a[i] = static_cast<float>(i) * 0.25f - 1.5f;
        b[i] = static_cast<float>((i * 7) % 16) * 0.5f - 3.0f;
    }
    Mat4 out;
    MultiplyM(out, a, b);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += static_cast<double>(a[4 * k + i]) * b[4 * j + k];
            EXPECT_NEAR(sum, out[4 * j + i], 1e-4) << "row " << i << " col " << j;
        }
}

// The post operations multiply on the right of whatever the matrix held.
TEST(Mat4, PostOperationsMultiplyOnTheRight) {
    Mat4 base;
    // A non-identity base, so right and left multiplication give different results.
    RotateM(base, 30.0f, 1.0f, 0.0f, 0.0f);
    Mat4 viaPost = base;
    PostPerspectiveM(viaPost, 75.0f, 1.5f, 0.5f, 50.0f);
    Mat4 plain;
    IdentityM(plain);
    PostPerspectiveM(plain, 75.0f, 1.5f, 0.5f, 50.0f);
    Mat4 expected;
    MultiplyM(expected, base, plain);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(expected[i], viaPost[i]) << "perspective index " << i;

    Mat4 viaLook = base;
    PostLookAtM(viaLook, 0.0f, 0.5f, -2.0f, 0.1f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    Mat4 look;
    LookAtM(look, 0.0f, 0.5f, -2.0f, 0.1f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    MultiplyM(expected, base, look);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(expected[i], viaLook[i]) << "look-at index " << i;
}

TEST(Mat4, PerspectiveAspectWidensHorizontally) {
    Mat4 m;
    IdentityM(m);
    // fov 90 with aspect 2 gives m0 = 1 / (2 tan 45) = 0.5, while m5 stays 1.
    PostPerspectiveM(m, 90.0f, 2.0f, 1.0f, 10.0f);
    EXPECT_NEAR(0.5f, m[0], kEps);
    EXPECT_NEAR(1.0f, m[5], kEps);
}

// message is the exact log text FrustumM writes; empty for valid arguments.
struct FrustumCase {
    float l, r, b, t, n, f;
    const char* message;
};

TEST(Mat4, FrustumReportsEveryBadArgumentAndStillComputes) {
    // The last case breaks all five checks, and the messages must appear in this order with
    // nothing between them.
    const FrustumCase cases[] = {
        {-1, 1, -1, 1, 1, 10, ""},
        {1, 1, -1, 1, 1, 10, "FrustumM:left == right"},
        {-1, 1, 1, 1, 1, 10, "FrustumM:top == bottom"},
        {-1, 1, -1, 1, 2, 2, "FrustumM:near == far"},
        {-1, 1, -1, 1, 0, 10, "FrustumM:near <= 0.0f"},
        {-1, 1, -1, 1, 1, -3, "FrustumM:far <= 0.0f"},
        {2, 2, 3, 3, -1, -1,
         "FrustumM:left == rightFrustumM:top == bottomFrustumM:near == far"
         "FrustumM:near <= 0.0fFrustumM:far <= 0.0f"},
    };
    for (const FrustumCase& c : cases) {
        Mat4 m;
        // NaN in every element reveals any element FrustumM leaves unwritten.
        const float sentinel = std::numeric_limits<float>::quiet_NaN();
        for (float& v : m.m)
            v = sentinel;
        // Every bad argument is reported through the log, in order.
        std::string out;
        orbi::base::Log::setVerbose(true);
        // The sink captures out by reference, so it is removed below before out goes out of scope
        // at the end of the iteration.
        orbi::base::Log::setSink(
            [&out](std::string_view, orbi::base::LogLevel, std::string_view text) { out += text; });
        FrustumM(m, c.l, c.r, c.b, c.t, c.n, c.f);
        orbi::base::Log::setSink({});
        orbi::base::Log::setVerbose(false);
        EXPECT_EQ(c.message, out);
        for (int i = 0; i < 16; ++i)
            EXPECT_FALSE(std::isnan(m[i])) << "element " << i << " not written for case " << c.message;
        // Even with bad arguments the matrix keeps the frustum's fixed entries: m11 = -1, m15 = 0,
        // m1 = 0.
        EXPECT_EQ(-1.0f, m[11]) << c.message;
        EXPECT_EQ(0.0f, m[15]) << c.message;
        EXPECT_EQ(0.0f, m[1]) << c.message;
    }
}

} // namespace
