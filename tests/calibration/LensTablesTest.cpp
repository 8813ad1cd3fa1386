// Lens curves and lens tables against values computed independently, in double precision, from
// the lens model (not from the library's code).
#include "calibration/LensTables.h"
#include "calibration/CalibrationReaders.h"
#include "calibration/LensCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace orbi {
namespace {

// π to double precision, used for every degree-to-radian conversion in the independent references
// so they never depend on the library's own constant.
constexpr double kPi = 3.14159265358979323846;
// The tables hold floats while the references are doubles, so table entries only need to agree to
// a hundredth of a pixel.
constexpr double kTolerancePx = 0.01;

// ---------------------------------------------------------------------------------------------
// LensCurve

struct CurveCase {
    // Index of the lens curve. Three curves exist (0, 1 and 2), as the sample loop below walks.
    int curve;
    // Angle from the optical axis in degrees. It is converted to radians before the call.
    double degrees;
    // Plain multiplier on the curve value: the 250 case expects exactly 250 times the scale-1
    // result at the same angle.
    double scale;
    double expected; // five-point Lagrange worked out separately from the sample tables
};

// The cases cover the first window, a middle window, the last sample itself, extrapolation past
// it, scaling, and a negative angle. Curve 0 ends at 95° and curve 1 at 110° (see RefLagrange's
// step table).
TEST(LensCurveTest, MatchesHandComputedLagrange) {
    const CurveCase cases[] = {
        {0, 0.95, 1.0, 0.018372445312500003}, // first window, between samples 0 and 1
        {0, 20.0, 1.0, 0.38342196075536567},  // a middle window
        {0, 95.0, 1.0, 1.457619},             // exactly the last sample
        {0, 100.0, 1.0, 1.4863149814611631},  // extrapolated with the last window
        {1, 33.3, 1.0, 0.6073089362968822},
        {1, 110.0, 1.0, 1.538193},
        {0, 20.0, 250.0, 250.0 * 0.38342196075536567},
        {2, -1.0, 5.0, 0.0}, // negative angles give 0
    };
    for (const CurveCase& c : cases) {
        // The angle is passed in radians; the 1e-9 tolerance allows only rounding differences from
        // the separately worked values.
        const double got = LensCurve(c.curve, c.degrees * kPi / 180.0, c.scale);
        EXPECT_NEAR(got, c.expected, 1e-9) << "curve " << c.curve << " at " << c.degrees << " deg: got "
                                           << got << ", expected " << c.expected;
    }
}

// Only curve 0 is compared, at scale 500, with a 1e-3 tolerance for float rounding. The angle 96°
// lies past the 95° last sample, so extrapolation in single precision is checked too.
TEST(LensCurveTest, SinglePrecisionCurveFollowsTheDoubleOne) {
    for (double deg : {0.0, 0.95, 20.0, 47.5, 95.0, 96.0}) {
        const float got = LensCurveSingle(static_cast<float>(deg * kPi / 180.0), 500.0f);
        const double want = LensCurve(0, deg * kPi / 180.0, 500.0);
        EXPECT_NEAR(got, want, 1e-3) << deg << " deg: single " << got << ", double " << want;
    }
    // The single-precision curve must also give exactly 0 for a negative angle, not a small
    // extrapolated value.
    EXPECT_EQ(LensCurveSingle(-0.1f, 3.0f), 0.0f);
}

// Evaluating each curve at its own sample angle must return that sample's radius to 1e-12, which
// shows the interpolation passes through its nodes. Every seventh sample from 0 is tried.
TEST(LensCurveTest, SamplesAreReproduced) {
    for (int curve = 0; curve < 3; ++curve) {
        for (std::size_t k = 0; k < kLensCurveSamples; k += 7)
            EXPECT_NEAR(LensCurve(curve, LensCurveTheta(curve)[k], 1.0), LensCurveRho(curve)[k], 1e-12)
                << "curve " << curve << " sample " << k;
    }
}

// ---------------------------------------------------------------------------------------------
// Independent reference of the lens model.

double RefLagrange(int curve, double theta) {
    // Degrees between samples for curves 0, 1 and 2. Fifty steps give a last sample at 95° for
    // curve 0 and 110° for curves 1 and 2, matching the end-of-table cases above.
    static const double step[3] = {1.9, 2.2, 2.2};
    // This mirrors the library's rule, checked above, that negative angles give 0.
    if (theta < 0)
        return 0;
    // The 51 sample angles are rebuilt from the step in radians, while the radii come from the
    // library's sample table, so only the interpolation is independent.
    std::vector<double> th(51);
    for (int k = 0; k < 51; ++k)
        th[k] = k * step[curve] * kPi / 180.0;
    const auto& rho = LensCurveRho(curve); // the published samples themselves
    // d becomes the index of the first sample angle strictly greater than theta. It stays 51 when
    // theta is at or past the last sample, e.g. exactly 95° on curve 0.
    int d = 51;
    for (int k = 0; k < 51; ++k) {
        if (theta < th[k]) {
            d = k;
            break;
        }
    }
    // The five-point window starts at s. With d ≤ 1 it is the first five samples; with d > 48 it
    // is samples 46..50, which also extrapolates; otherwise theta lies between samples s+1 and
    // s+2. Example: curve 0 at 20° gives d = 11 (20.9° > 20°), so s = 9 and the window is 9..13.
    const int s = d <= 1 ? 0 : (d > 48 ? 46 : d - 2);
    double sum = 0;
    // Standard Lagrange form: each sample radius is weighted by the product of (theta − th[j]) /
    // (th[i] − th[j]) over the other four nodes.
    for (int i = s; i < s + 5; ++i) {
        double l = 1;
        for (int j = s; j < s + 5; ++j)
            if (j != i)
                l *= (theta - th[j]) / (th[i] - th[j]);
        sum += rho[i] * l;
    }
    return sum;
}

// This builds one radius multiplier per table column (181 of them). The multiplier starts at a, 48
// control values with a raised bump are spread around a 1920-position ring, and the ring is then
// resampled at 2° steps.
std::vector<double> RefProfile(double a) {
    std::vector<double> q(48, a);
    // The bump rises 0.0018 per control value and is capped at a + 0.013. Control 27 gets a +
    // 0.0018, control 33 gets a + 0.0126, and control 34 reaches 8 × 0.0018 = 0.0144, which is
    // capped to 0.013.
    for (int k = 27; k <= 35; ++k)
        q[k] = std::min(a + (k - 26) * 0.0018, a + 0.013);
    for (int k = 36; k <= 38; ++k)
        q[k] = a + 0.013;
    // The falling side mirrors the rise: control 39 is a + 0.0126 and control 45 is a + 0.0018.
    // Controls 46 and 47 stay at a.
    for (int k = 39; k <= 45; ++k)
        q[k] = a + (46 - k) * 0.0018;
    std::vector<double> ring(1921);
    for (int k = 0; k < 48; ++k)
        for (int j = 0; j < 40; ++j)
            ring[(20 + 40 * k + j) % 1920] = q[k] + j * (q[(k + 1) % 48] - q[k]) / 40.0;
    // The extra entry lets the blend below read ring[n + 1] when n is 1919 without leaving the
    // vector.
    ring[1920] = ring[1919];
    std::vector<double> profile(181);
    for (int i = 0; i < 180; ++i) {
        // Column i sits at ring position i × 1920/180. For example, column 1 gives p ≈ 10.667, so
        // the value is 0.333 × ring[10] + 0.667 × ring[11].
        const double p = i * 1920.0 / 180.0;
        const int n = static_cast<int>(std::floor(p));
        profile[i] = (n + 1 - p) * ring[n] + (p - n) * ring[n + 1];
    }
    // Column 180 is the same direction as column 0, so it copies it and the table closes its
    // circle.
    profile[180] = profile[0];
    return profile;
}

// Clamps a coordinate into [lo, hi], as the reference does for every table coordinate.
double Clamp(double v, double lo, double hi) {
    return std::max(lo, std::min(hi, v));
}

// Independent model of the lens-B alignment. Each feature pair gives one line in lens A (mstPf1)
// and one in lens B (mstPf2), each fitted as longitude = k × latitude + b. Apply finds the two
// neighbouring A lines around a point and maps it linearly between the matching B lines.
struct RefAlignment {
    struct Line {
        // k is the longitude change per radian of latitude; b is the longitude at latitude 0.
        double k, b;
        double At(double psi) const { return k * psi + b; }
    };
    // Number of feature pairs, taken from lPointNum.
    int n;
    std::vector<Line> a, b;
    // Per pair, the latitude of B's first endpoint divided by the latitude of A's second endpoint.
    // Apply uses it to scale latitudes onto the B line.
    std::vector<double> ratio;

    explicit RefAlignment(const DoubleFisheyeCameraPara& p) : n(p.lPointNum), a(n), b(n), ratio(n) {
        // Maps a 0..1920 x position to longitude −π..π. For example, x = 960 gives 0 and x = 320
        // gives −2π/3.
        auto lam = [](double x) { return x * kPi / 960.0 - kPi; };
        // Maps a 0..1920 y position to latitude π..−π, with y = 960 at 0. Because of this, a
        // second endpoint at y 960 makes the ratio's divisor zero, which is the "zero height
        // divisor" case.
        auto psi = [](double y) { return kPi - y * kPi / 960.0; };
        // Angular width of one 1920/n-pixel share of the ring. With three pairs that is 640 px, or
        // 2π/3.
        const double sigma = std::floor(1920.0 / n) * kPi / 960.0;
        for (int i = 0; i < n; ++i) {
            const FeatureLine& f1 = p.mstPf1[i];
            const FeatureLine& f2 = p.mstPf2[i];
            double b1 = lam(f2.x1), b2 = lam(f2.x2), a1 = lam(f1.x1);
            const double a2 = lam(f1.x2);
            // Only the first and last pairs are moved across the ±π seam: listed longitudes at or
            // above π − sigma drop by 2π on the first, and those at or below −sigma rise by 2π on
            // the last. This keeps the lines ordered across the wrap.
            if (i == 0) {
                for (double* v : {&b1, &b2, &a1, &a1})
                    if (*v >= kPi - sigma)
                        *v -= 2 * kPi;
            } else if (i == n - 1) {
                for (double* v : {&b1, &b2, &a1, &a1})
                    if (*v <= -sigma)
                        *v += 2 * kPi;
            }
            // The slope divides by the latitude difference of the two endpoints, so a line whose
            // endpoints share one y has no finite slope. That is the "feature line at one height"
            // case the validator must refuse.
            b[i].k = (b2 - b1) / (psi(f2.y2) - psi(f2.y1));
            b[i].b = b1 - b[i].k * psi(f2.y1);
            a[i].k = (a2 - a1) / (psi(f1.y2) - psi(f1.y1));
            a[i].b = a1 - a[i].k * psi(f1.y1);
            ratio[i] = psi(f2.y1) / psi(f1.y2);
        }
    }

    // The inputs are taken by value, so a caller may pass the same variables as outputs, as
    // RefDouble does.
    void Apply(double lambda, double psi, double& outLambda, double& outPsi) const {
        int i = -1;
        // This looks for the first k with lambda between A lines k and k+1 at this latitude, which
        // relies on the lines being ordered by longitude.
        for (int k = 0; k < n - 1; ++k)
            if (a[k].At(psi) <= lambda && lambda <= a[k + 1].At(psi)) {
                i = k;
                break;
            }
        int next = i + 1;
        double shiftI = 0, shiftN = 0;
        if (i < 0) {
            i = n - 1;
            next = 0;
            if (lambda < a[0].At(psi))
                shiftI = -2 * kPi;
            else
                shiftN = 2 * kPi;
        }
        // Latitudes on the two B lines, scaled by each pair's ratio.
        const double hi = psi * ratio[i], hn = psi * ratio[next];
        const double gi = b[i].At(hi) + shiftI, fn = b[next].At(hn) + shiftN;
        const double e = a[i].At(psi) + shiftI, m = a[next].At(psi) + shiftN;
        // The new longitude sits between the B lines at the same fraction lambda had between the A
        // lines. For example, a quarter of the way from e to m becomes a quarter of the way from
        // gi to fn. Equal neighbouring A lines make m − e zero.
        double l = gi + (lambda - e) * (fn - gi) / (m - e);
        // This folds the longitude back below π after a seam shift.
        if (l >= kPi)
            l -= 2 * kPi;
        // The new latitude blends the two scaled latitudes by where l falls between gi and fn.
        outPsi = ((fn - l) * hi + (l - gi) * hn) / (fn - gi);
        outLambda = l;
    }
};

// (x, y) of table A (lens A) or table B (lens B) at table row `row`, column `column`.
void RefDouble(const DoubleFisheyeCameraPara& p, int width, bool lensB, int row, int column, double& x,
               double& y) {
    // Calibration values are in 1920-wide units; s rescales them to the table width. For example,
    // width 3840 gives s = 2.
    const double s = width / 1920.0;
    const FisheyeCircle& c = lensB ? p.stPoint2 : p.stPoint1;
    // Centres are truncated to whole pixels after scaling. For example, 478.4 and 481.7 become 478
    // and 481, the values the row-zero test expects.
    const int cx = static_cast<int>(c.x * s), cy = static_cast<int>(c.y * s);
    const double radius = c.radius * s;
    // Each lens owns an h × h half of the frame; lens B's x values are offset by h.
    const int h = width / 2;
    // k makes a ray at half the field of view land exactly on the circle's radius. For example, a
    // 195° field gives 97.5° on the selected curve.
    const double k = radius / RefLagrange(p.lLensType, p.fFov / 2.0 * kPi / 180.0);
    const std::vector<double> profile = RefProfile(p.fRatio);
    double theta, phi;
    if (!lensB) {
        // In lens A, row r is 2r degrees from the axis and column c is at longitude −2c degrees.
        theta = row * 2.0 * kPi / 180.0;
        phi = -column * 2.0 * kPi / 180.0;
    } else {
        // In lens B, rows count from the opposite pole. Row 51 gives 180 − 180 = 0° (the centre),
        // and row 0 gives 180 − 78 = 102°. Column c gives longitude −180 + 2c degrees.
        theta = (180.0 - (row + 39) * 2.0) * kPi / 180.0;
        phi = (-180.0 + column * 2.0) * kPi / 180.0;
        // The alignment warp applies only to lens B, and only when the record has feature pairs.
        if (p.lPointNum > 0)
            RefAlignment(p).Apply(phi, theta, phi, theta);
    }
    // The radius is the curve value at theta, times k, times that column's profile multiplier.
    const double rho = RefLagrange(p.lLensType, theta) * k * profile[column];
    // Coordinates are clamped inside the lens's own half before B's offset is added, so B's x
    // always stays in h..2h−1.
    x = Clamp(cx + rho * std::cos(phi), 0, h - 1) + (lensB ? h : 0);
    y = Clamp(cy + rho * std::sin(phi), 0, h - 1);
}

// A plain record: curve 1, a 195° field, two circles in 1920-wide units, and a profile ratio of 1.
DoubleFisheyeCameraPara SampleDoublePara() {
    DoubleFisheyeCameraPara p;
    p.fFov = 195.0f;
    p.lLensType = 1;
    p.stPoint1 = {478.4f, 481.7f, 470.25f};
    p.stPoint2 = {483.9f, 476.2f, 468.5f};
    p.fRatio = 1.0f;
    return p;
}

// Three pairs at x 320, 960 and 1600 (640 px apart, one sigma each). Each A line leans 10 px over
// 160 rows, and each B line is offset a few pixels from its A line, so the warp moves lens B.
DoubleFisheyeCameraPara AlignedDoublePara() {
    DoubleFisheyeCameraPara p = SampleDoublePara();
    p.lLensType = 2;
    p.lPointNum = 3;
    const float xs[3] = {320.0f, 960.0f, 1600.0f};
    for (int i = 0; i < 3; ++i) {
        p.mstPf1[i] = {xs[i], 400.0f, xs[i] + 10.0f, 560.0f};
        p.mstPf2[i] = {xs[i] + 3.0f, 404.0f, xs[i] + 12.0f, 566.0f};
    }
    return p;
}

struct TableSample {
    int row;
    int column;
};

// This builds both tables at the given width and half that height, then checks eight cells of each
// against RefDouble. The cells include row 0, row 51, column 0, column 180 and the seam-adjacent
// column 1.
void ExpectDoubleTablesMatchReference(const DoubleFisheyeCameraPara& p, int width) {
    auto a = std::make_unique<LensTable>();
    auto b = std::make_unique<LensTable>();
    // A result of 0 means the tables were built; refused records return 1009 (see below).
    ASSERT_EQ(BuildDoubleFisheyeTables(p, width, width / 2, *a, *b), 0);
    const TableSample samples[] = {{0, 0},    {1, 7},    {10, 45},  {25, 90},
                                   {39, 133}, {45, 170}, {51, 180}, {30, 1}};
    for (bool lensB : {false, true}) {
        const LensTable& t = lensB ? *b : *a;
        for (const TableSample& s : samples) {
            double x, y;
            RefDouble(p, width, lensB, s.row, s.column, x, y);
            // LensTableIndex gives the x entry of a cell; its y follows at i + 1.
            const std::size_t i = LensTableIndex(s.row, s.column);
            EXPECT_NEAR(t[i], x, kTolerancePx)
                << (lensB ? "B" : "A") << " row " << s.row << " col " << s.column;
            EXPECT_NEAR(t[i + 1], y, kTolerancePx)
                << (lensB ? "B" : "A") << " row " << s.row << " col " << s.column;
        }
    }
}

// Two widths check that centres and radii scale by width/1920.
TEST(DoubleFisheyeTablesTest, PlainLensesMatchTheReference) {
    ExpectDoubleTablesMatchReference(SampleDoublePara(), 1920);
    ExpectDoubleTablesMatchReference(SampleDoublePara(), 3840);
}

// With ratio 1.02, every column must match the reference profile, and the largest value must be
// the plateau 1.02 + 0.013.
TEST(DoubleFisheyeTablesTest, ProfileFollowsTheReference) {
    std::array<double, kLensTableColumns> profile{};
    BuildRadiusProfile(1.02f, profile);
    const std::vector<double> ref = RefProfile(1.02f);
    for (int c = 0; c < kLensTableColumns; ++c)
        EXPECT_NEAR(profile[c], ref[c], 1e-6) << "column " << c;
    // The bump: columns whose ring position lies inside q34..q38 reach a + 0.013.
    EXPECT_NEAR(*std::max_element(profile.begin(), profile.end()), 1.02 + 0.013, 1e-6);
}

// With the aligned record, lens B must match the warped reference. Building again with lPointNum 0
// must then change some B entry by more than a pixel.
TEST(DoubleFisheyeTablesTest, AlignedLensBMatchesTheReference) {
    const DoubleFisheyeCameraPara p = AlignedDoublePara();
    ExpectDoubleTablesMatchReference(p, 1920);
    // The alignment really moved lens B.
    DoubleFisheyeCameraPara plain = p;
    plain.lPointNum = 0;
    auto a = std::make_unique<LensTable>(), b1 = std::make_unique<LensTable>(),
         b2 = std::make_unique<LensTable>();
    // Table a is only a sink here; only the two B tables are compared.
    ASSERT_EQ(BuildDoubleFisheyeTables(p, 1920, 960, *a, *b1), 0);
    ASSERT_EQ(BuildDoubleFisheyeTables(plain, 1920, 960, *a, *b2), 0);
    double maxDiff = 0;
    for (std::size_t i = 0; i < kLensTableFloats; ++i)
        maxDiff = std::max(maxDiff, static_cast<double>(std::fabs((*b1)[i] - (*b2)[i])));
    EXPECT_GT(maxDiff, 1.0);
}

// Row 0 of A and row 51 of B both have theta 0, so rho is 0 and every column is the truncated
// centre: (478, 481) for A, and (483 + 960, 476) for B.
TEST(DoubleFisheyeTablesTest, RowZeroOfAAndLastRowOfBAreTheCentres) {
    const DoubleFisheyeCameraPara p = SampleDoublePara();
    auto a = std::make_unique<LensTable>(), b = std::make_unique<LensTable>();
    ASSERT_EQ(BuildDoubleFisheyeTables(p, 1920, 960, *a, *b), 0);
    for (int c = 0; c < kLensTableColumns; ++c) {
        EXPECT_FLOAT_EQ((*a)[LensTableIndex(0, c)], 478.0f) << c;
        EXPECT_FLOAT_EQ((*a)[LensTableIndex(0, c) + 1], 481.0f) << c;
        EXPECT_FLOAT_EQ((*b)[LensTableIndex(51, c)], 483.0f + 960.0f) << c;
        EXPECT_FLOAT_EQ((*b)[LensTableIndex(51, c) + 1], 476.0f) << c;
    }
}

// The circles are placed far outside the frame. Every cell must still land in its own half: A
// within 0..959 on both axes, B within 960..1919 in x and 0..959 in y.
TEST(DoubleFisheyeTablesTest, CoordinatesStayInsideTheirLensHalf) {
    DoubleFisheyeCameraPara p = AlignedDoublePara();
    p.stPoint1.radius = 900.0f; // far larger than the frame: everything clamps
    p.stPoint2 = {-50.0f, 2000.0f, 1200.0f};
    auto a = std::make_unique<LensTable>(), b = std::make_unique<LensTable>();
    ASSERT_EQ(BuildDoubleFisheyeTables(p, 1920, 960, *a, *b), 0);
    for (int r = 0; r < kDoubleFisheyeRows; ++r)
        for (int c = 0; c < kLensTableColumns; ++c) {
            const std::size_t i = LensTableIndex(r, c);
            ASSERT_TRUE((*a)[i] >= 0 && (*a)[i] <= 959 && (*a)[i + 1] >= 0 && (*a)[i + 1] <= 959)
                << r << "," << c;
            ASSERT_TRUE((*b)[i] >= 960 && (*b)[i] <= 1919 && (*b)[i + 1] >= 0 && (*b)[i + 1] <= 959)
                << r << "," << c;
        }
}

// A label and a function that breaks one field of an otherwise valid aligned record.
struct BadParaCase {
    const char* name;
    void (*mutate)(DoubleFisheyeCameraPara&);
};

TEST(DoubleFisheyeTablesTest, UnusableRecordsAreRefusedAndTablesUntouched) {
    // The broken fields are: lens types outside 0..2, more pairs than allowed, a zero field of
    // view, non-finite or huge circle values, and feature lines that would divide by zero in the
    // alignment (RefAlignment shows where each zero divisor arises).
    const BadParaCase cases[] = {
        {"lens type 3", [](DoubleFisheyeCameraPara& p) { p.lLensType = 3; }},
        {"lens type -1", [](DoubleFisheyeCameraPara& p) { p.lLensType = -1; }},
        {"51 feature pairs", [](DoubleFisheyeCameraPara& p) { p.lPointNum = 51; }},
        {"zero field of view", [](DoubleFisheyeCameraPara& p) { p.fFov = 0.0f; }},
        {"NaN radius", [](DoubleFisheyeCameraPara& p) { p.stPoint2.radius = std::nanf(""); }},
        {"huge centre", [](DoubleFisheyeCameraPara& p) { p.stPoint1.x = 3e38f; }},
        {"zero-length feature line",
         [](DoubleFisheyeCameraPara& p) {
             // Both endpoints are the same point, so neither the longitude nor the latitude
             // changes along the line.
             p.mstPf2[1] = {500, 480, 500, 480};
         }},
        {"feature line at one height", [](DoubleFisheyeCameraPara& p) { p.mstPf1[0].y2 = p.mstPf1[0].y1; }},
        {"equal neighbouring lines", [](DoubleFisheyeCameraPara& p) { p.mstPf1[1] = p.mstPf1[0]; }},
        {"zero height divisor", [](DoubleFisheyeCameraPara& p) { p.mstPf1[2].y2 = 960.0f; }},
    };
    for (const BadParaCase& c : cases) {
        DoubleFisheyeCameraPara p = AlignedDoublePara();
        c.mutate(p);
        auto a = std::make_unique<LensTable>(), b = std::make_unique<LensTable>();
        // The −7 fill is a marker. After a refusal the first entry of a and the last entry of b
        // must still hold it, so the builder must refuse before writing anything.
        a->fill(-7.0f);
        b->fill(-7.0f);
        EXPECT_EQ(ValidateDoubleFisheyeCameraPara(p), 1009) << c.name;
        EXPECT_EQ(BuildDoubleFisheyeTables(p, 1920, 960, *a, *b), 1009) << c.name;
        EXPECT_EQ((*a)[0], -7.0f) << c.name;
        EXPECT_EQ((*b)[kLensTableFloats - 1], -7.0f) << c.name;
    }
}

// The record serializes to a fixed-size byte form with fFov at offset 12, lPointNum at 48, and
// mstPf2 at 852 in 16-byte entries of four floats. Entry 2's x1 is therefore at 884. Parsing and
// serializing again must reproduce the bytes exactly.
TEST(DoubleFisheyeCameraParaTest, SerializeParseRoundTrip) {
    const DoubleFisheyeCameraPara p = AlignedDoublePara();
    std::array<std::uint8_t, kDoubleFisheyeParaSize> bytes{};
    SerializeDoubleFisheyeCameraPara(p, bytes);
    // Field offsets of the on-disk form.
    float fov;
    std::memcpy(&fov, bytes.data() + 12, 4);
    EXPECT_EQ(fov, p.fFov);
    std::int32_t points;
    std::memcpy(&points, bytes.data() + 48, 4);
    EXPECT_EQ(points, 3);
    float pf2x;
    std::memcpy(&pf2x, bytes.data() + 852 + 16 * 2, 4);
    EXPECT_EQ(pf2x, p.mstPf2[2].x1);
    DoubleFisheyeCameraPara back;
    ASSERT_TRUE(ParseDoubleFisheyeCameraPara(bytes.data(), bytes.size(), back));
    std::array<std::uint8_t, kDoubleFisheyeParaSize> again{};
    SerializeDoubleFisheyeCameraPara(back, again);
    EXPECT_EQ(bytes, again);
    // Parsing the same buffer with a length of 1651 must fail.
    EXPECT_FALSE(ParseDoubleFisheyeCameraPara(bytes.data(), 1651, back));
}

// ---------------------------------------------------------------------------------------------
// Single fisheye

struct FrameCircleCase {
    // The frame the circle must be placed in.
    int width, height;
    // Calibration circle in 1920 × 1080 units, as the 16:9 case with no shift shows.
    float centreX, centreY, radius;
    int cx, cy;
    float frameRadius;
};

// The expected values follow one pattern: the centre is cropped or shifted toward the frame's
// width, then everything is scaled by height/1080, and the expected radius is always (radius − 10)
// × height/1080. For example, in the last case the expected values are 1000 × 1.778 → 1777, 500 ×
// 1.778 → 888, and (510 − 10) × 1.778 = 888.89.
TEST(SingleFisheyeTest, CircleFollowsTheFrameShape) {
    const FrameCircleCase cases[] = {
        {1440, 1080, 960.0f, 540.0f, 530.0f, 720, 540, 520.0f},      // 4:3 crops 240 px each side
        {1080, 1080, 960.0f, 540.0f, 530.0f, 540, 540, 520.0f},      // square crops 420
        {1920, 1080, 960.7f, 540.9f, 530.0f, 960, 540, 520.0f},      // 16:9: integer parts, no shift
        {2880, 2160, 960.0f, 540.0f, 530.0f, 1440, 1080, 1040.0f},   // 4:3 at twice the size
        {1944, 1080, 960.0f, 540.0f, 530.0f, 972, 540, 520.0f},      // 1.8:1 adds (1944 - 1920) / 2
        {3840, 1920, 1000.0f, 500.0f, 510.0f, 1777, 888, 888.8889f}, // any other shape: scaled only
    };
    for (const FrameCircleCase& c : cases) {
        const SingleFisheyeFrameCircle got =
            SingleFisheyeCircleInFrame(c.centreX, c.centreY, c.radius, c.width, c.height);
        EXPECT_EQ(got.cx, c.cx) << c.width << "x" << c.height;
        EXPECT_EQ(got.cy, c.cy) << c.width << "x" << c.height;
        EXPECT_NEAR(got.radius, c.frameRadius, 1e-3) << c.width << "x" << c.height;
    }
}

// Here k maps curve 0's last sample (95°) to the circle radius. Row j is 2j degrees from the axis.
// Column c points at 1.5π − 2c degrees, so column 0 is straight up in image coordinates and column
// 45 points left. Row 48 (96°) extrapolates past the last sample.
TEST(SingleFisheyeTest, TableMatchesTheReferenceAndStartsAboveTheCentre) {
    auto table = std::make_unique<LensTable>();
    const int cx = 960, cy = 540;
    const float radius = 520.0f;
    BuildSingleFisheyeTable(1920, 1080, cx, cy, radius, *table);
    const double k = radius / LensCurveRho(0)[50];
    for (int j : {0, 1, 17, 30, 48}) {
        const double rho = RefLagrange(0, j * 2.0 * kPi / 180.0) * k;
        // Column 0 is straight above the centre.
        EXPECT_NEAR((*table)[LensTableIndex(j, 0)], cx, kTolerancePx) << "row " << j;
        EXPECT_NEAR((*table)[LensTableIndex(j, 0) + 1], Clamp(cy - rho, 0, 1079), kTolerancePx)
            << "row " << j;
        for (int c : {1, 45, 90, 133, 179}) {
            const double phi = 1.5 * kPi - c * 2.0 * kPi / 180.0;
            const double x = Clamp(cx + rho * std::cos(phi), 0, 1919);
            const double y = Clamp(cy + rho * std::sin(phi), 0, 1079);
            EXPECT_NEAR((*table)[LensTableIndex(j, c)], x, kTolerancePx) << "row " << j << " col " << c;
            EXPECT_NEAR((*table)[LensTableIndex(j, c) + 1], y, kTolerancePx) << "row " << j << " col " << c;
        }
        // Column 180 must be a bit-for-bit copy of column 0, closing the circle.
        EXPECT_EQ((*table)[LensTableIndex(j, 180)], (*table)[LensTableIndex(j, 0)]);
        EXPECT_EQ((*table)[LensTableIndex(j, 180) + 1], (*table)[LensTableIndex(j, 0) + 1]);
    }
}

} // namespace
} // namespace orbi
