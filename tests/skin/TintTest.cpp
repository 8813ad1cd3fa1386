/*
 * Checks CSkinTint's 5x5 colour matrix: how BuildMatrix turns saturation, three channel offsets
 * and brightness into a mix and a translation row, and how Apply maps pixels through that matrix.
 * Tinted and Draw use the current global tint and return cached results until it changes. TearDown
 * calls Reset after every test because the tint is shared static state that would otherwise carry
 * into later tests.
 */
#include "skin/CSkinTint.h"

#include <QPainter>

#include <cmath>
#include <gtest/gtest.h>

namespace {
constexpr float kEps = 1e-5f;

class TintTest : public ::testing::Test {
protected:
    void TearDown() override { CSkinTint::Reset(); }
};

// A single ARGB pixel lets each mapped channel, alpha included, be compared exactly.
QImage OnePixel(QRgb c) {
    QImage img(1, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, c);
    return img;
}
} // namespace

TEST_F(TintTest, StartValuesGiveTheIdentity) {
    EXPECT_TRUE(CSkinTint::IsIdentity());
    const TintMatrix m = CSkinTint::CurrentMatrix();
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_NEAR(m.m[r][c], r == c ? 1.0f : 0.0f, kEps) << "row " << r << " col " << c;
    const QImage src = OnePixel(qRgba(10, 200, 30, 77));
    // An equal cache key means Tinted handed back the source image's own data.
    EXPECT_EQ(CSkinTint::Tinted(src).cacheKey(), src.cacheKey()) << "identity draws the image itself";
}

TEST_F(TintTest, ZeroSaturationGivesGreyWeights) {
    const TintMatrix m = CSkinTint::BuildMatrix(0, 0, 0, 0, 0);
    // With saturation 0, every output channel gets the same luminance-weighted sum, so each row
    // (the input channel) holds one weight in all three columns.
    const float w[3] = {0.3086f, 0.6094f, 0.0820f};
    for (int in = 0; in < 3; ++in)
        for (int out = 0; out < 3; ++out)
            EXPECT_NEAR(m.m[in][out], w[in], kEps) << in << "->" << out;
    EXPECT_NEAR(m.m[3][3], 1.0f, kEps);
    const QImage grey = CSkinTint::Apply(OnePixel(qRgba(200, 100, 50, 90)), m);
    // 61.72 + 60.94 + 4.10 = 126.76, which rounds to 127.
    const int expect = static_cast<int>(std::lround(0.3086 * 200 + 0.6094 * 100 + 0.0820 * 50));
    const QRgb px = grey.pixel(0, 0);
    EXPECT_EQ(qRed(px), expect);
    EXPECT_EQ(qGreen(px), expect);
    EXPECT_EQ(qBlue(px), expect);
    EXPECT_EQ(qAlpha(px), 90) << "alpha is unchanged";
}

TEST_F(TintTest, OffsetsAreAddedBeforeTheMix) {
    // Saturation 1 and red offset 0.5: red gains half of full scale (clamped), nothing else moves.
    const TintMatrix m = CSkinTint::BuildMatrix(1, 0.5f, 0, 0, 0);
    EXPECT_NEAR(m.m[4][0], 0.5f, kEps);
    EXPECT_NEAR(m.m[4][1], 0.0f, kEps);
    EXPECT_NEAR(m.m[4][2], 0.0f, kEps);
    const QImage a = CSkinTint::Apply(OnePixel(qRgb(100, 100, 100)), m);
    // An offset of 0.5 of full scale adds 127.5, which rounds to 128.
    EXPECT_EQ(a.pixel(0, 0), qRgb(100 + 128, 100, 100));
    const QImage b = CSkinTint::Apply(OnePixel(qRgb(200, 0, 0)), m);
    EXPECT_EQ(qRed(b.pixel(0, 0)), 255) << "clamped at full";
    // Brightness adds to all three offsets; with saturation s the translation row mixes them.
    const float s = 0.5f, v = 0.1f;
    const TintMatrix t = CSkinTint::BuildMatrix(s, 0.2f, 0, 0, v);
    const float wr = (1 - s) * 0.3086f, wg = (1 - s) * 0.6094f, wb = (1 - s) * 0.0820f;
    const float cr = 0.3f, cg = 0.1f, cb = 0.1f;
    // The red offset 0.2 plus brightness 0.1 gives offsets (0.3, 0.1, 0.1). The translation row is
    // this vector multiplied by the saturation mix.
    EXPECT_NEAR(t.m[4][0], cr * (s + wr) + cg * wg + cb * wb, kEps);
    EXPECT_NEAR(t.m[4][1], cr * wr + cg * (s + wg) + cb * wb, kEps);
    EXPECT_NEAR(t.m[4][2], cr * wr + cg * wg + cb * (s + wb), kEps);
    EXPECT_NEAR(t.m[4][4], 1.0f, kEps);
}

TEST_F(TintTest, PaintersUseTheCurrentTintAndCacheIt) {
    const QImage src = OnePixel(qRgb(255, 0, 0));
    CSkinTint::SetSaturation(0);
    const QImage first = CSkinTint::Tinted(src);
    EXPECT_EQ(first.cacheKey(), CSkinTint::Tinted(src).cacheKey()) << "same tint, same cached image";
    // 0.3086 * 255 = 78.7, which rounds to 79.
    EXPECT_EQ(qGreen(first.pixel(0, 0)), static_cast<int>(std::lround(0.3086 * 255)));
    QImage target(1, 1, QImage::Format_ARGB32);
    target.fill(Qt::black);
    {
        QPainter p(&target);
        CSkinTint::Draw(p, QRect(0, 0, 1, 1), src);
    }
    // Draw paints the greyed red, so the target's red and green agree.
    EXPECT_EQ(qRed(target.pixel(0, 0)), qGreen(target.pixel(0, 0)));
    CSkinTint::SetSaturation(1);
    // Tinted picks up the new saturation at once, with no stale cached image.
    EXPECT_EQ(CSkinTint::Tinted(src).pixel(0, 0), qRgb(255, 0, 0)) << "a change shows at the next paint";
}
