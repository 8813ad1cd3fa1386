// Remap geometry: lens functions, the single-fisheye table on its reference sizes, fast paths
// against the plain references, and the double-fisheye rotations.
#include "stitching/RemapGeometry.h"
#include "Projector.h"
#include "StitchTestSupport.h"
#include "stitching/DoubleFisheyeHeadStart.h"
#include "stitching/FastLensCurve.h"
#include "stitching/LensAngles.h"
#include "stitching/LensCurves.h"
#include "stitching/SeamWarp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace orbi::test {
namespace {

// Fills every byte of the image's storage with a value from a seeded generator, so one seed gives
// the same picture on every run and two paths fed from it can be compared byte for byte.
Image Noise(int w, int h, unsigned seed) {
    Image img(w, h);
    std::mt19937 rng(seed);
    for (uint8_t& b : img.bytes) {
        b = static_cast<uint8_t>(rng());
    }
    return img;
}

TEST(LensFunctions, PassThroughTheirTablePointsAndRefuseOutsideAngles) {
    // Knots of model 0 (single precision) and models 1/2 (double precision), scaled.
    EXPECT_NEAR(SingleFisheyeLensRadius(0.0f, 2.0f), 0.0f, 1e-6f);
    // The second argument scales the radius linearly: here it is 2.0 times the knot radius at this
    // angle.
    EXPECT_NEAR(SingleFisheyeLensRadius(0.82903139f, 2.0f), 2.0f * 0.8740894f, 1e-4f);
    EXPECT_NEAR(SingleFisheyeLensRadius(1.65806279f, 1.0f), 1.45761912f, 1e-4f);
    // An angle just past the last single-fisheye knot (1.65806279) is refused rather than
    // extrapolated, and the function returns the refusal value 1e8; a negative angle gets the same
    // value.
    EXPECT_EQ(SingleFisheyeLensRadius(1.6581f, 1.0f), 100000000.0f);
    EXPECT_EQ(SingleFisheyeLensRadius(-0.01f, 1.0f), 100000000.0f);
    // The double-fisheye form takes the angle, the model number and the scale. Here it is model 1
    // scaled by 3.
    EXPECT_NEAR(DoubleFisheyeLensRadius(0.95993109, 1, 3.0), 3.0 * 0.97513789, 1e-9);
    EXPECT_NEAR(DoubleFisheyeLensRadius(1.91986218, 2, 1.0), 1.43846125, 1e-9);
    // A negative angle gives radius 0 here, not the single-fisheye refusal value.
    EXPECT_EQ(DoubleFisheyeLensRadius(-0.1, 0, 1.0), 0.0);
    // Model 1 uses 47 points: at its listed point 50 it extrapolates from points 42..46 and so
    // misses the listed radius (by about 4e-5), where all 51 points would hit it.
    EXPECT_GT(std::fabs(DoubleFisheyeLensRadius(1.91986218, 1, 1.0) - 1.53819254), 1e-6);
    // Model 2 does hit the listed radius at this angle, so the miss above comes only from model
    // 1's shorter point list.
    EXPECT_NEAR(DoubleFisheyeLensRadius(1.91986218, 2, 1.0), 1.43846125, 1e-9);
}

TEST(LensFunctions, TableBuildersFastCurvesAgreeWithThePlainFunctions) {
    // This covers 2001 angles from -0.01 to 1.99 in steps of 0.001. That includes a refused
    // negative angle, every knot interval and the stretch past the last single-fisheye knot near
    // 1.658.
    for (int i = 0; i <= 2000; ++i) {
        const double a = -0.01 + i * (2.0 / 2000);
        const float fa = static_cast<float>(a);
        const float plain = SingleFisheyeLensRadius(fa, 1.0f), fast = detail::SingleFisheyeCurve()(fa);
        // A refused angle must give exactly the refusal value from the fast curve. Anywhere else,
        // the float results may differ by rounding, up to 2e-6.
        if (plain >= 1e7f) {
            EXPECT_EQ(fast, plain) << "angle " << fa;
        } else {
            EXPECT_NEAR(fast, plain, 2e-6f) << "angle " << fa;
        }
        // All three double-fisheye models are held to 1e-9 of the plain function at every angle.
        for (int model : {0, 1, 2}) {
            EXPECT_NEAR(detail::DoubleFisheyeCurve(model)(a), DoubleFisheyeLensRadius(a, model, 1.0), 1e-9)
                << "model " << model << " angle " << a;
        }
    }
    // Angles far beyond the table (a lens with absurd values asks for them) extrapolate from the
    // last window like the plain functions, without the window search overflowing its index.
    for (const double far : {1e4, 1e12, 1e300, HUGE_VAL}) {
        // Values at or above 1e30 would overflow a float and become float infinity; 1e4 and 1e12
        // stay finite floats.
        const float ff = far < 1e30 ? static_cast<float>(far) : HUGE_VALF;
        EXPECT_EQ(detail::SingleFisheyeCurve()(ff), SingleFisheyeLensRadius(ff, 1.0f)) << "angle " << far;
        for (int model : {0, 1, 2}) {
            const double fast = detail::DoubleFisheyeCurve(model)(far),
                         plain = DoubleFisheyeLensRadius(far, model, 1.0);
            // Where the plain result is finite, the fast one must agree to within 1e-6 relative.
            // Where the plain one is infinite or NaN, the fast one must also be non-finite.
            EXPECT_TRUE(std::isfinite(plain) ? std::fabs(fast - plain) <= 1e-6 * std::fabs(plain)
                                             : !std::isfinite(fast))
                << "model " << model << " angle " << far << ": " << fast << " vs " << plain;
        }
    }
}

// The table builders run the lens curve and the seam warp over whole rows at once; those row
// forms must give the one-at-a-time functions' bits for every kind of angle, with the vector kernels
// and without.
TEST(LensFunctions, RowFormsGiveTheBitsOfTheOneAtATimeFunctions) {
    // Hand-picked edge cases: negative angles, both signed zeros, a tiny positive value, two
    // knots, an angle just past model 0's end, values far beyond the tables, both infinities and
    // NaN.
    std::vector<double> angles = {-1.0,       -0.0, 0.0, 1e-300,   0.03316126, 1.65806279,  1.6581,
                                  1.91986218, 2.5,  1e4, HUGE_VAL, -HUGE_VAL,  std::nan("")};
    // Every table angle and the angles just beside it, where the row form's window estimate has to
    // look at the table.
    for (const double* table : {detail::kModel0Angle, detail::kModel12Angle}) {
        // Each table has 51 knots. Each knot is probed at offsets of 1e-9 and 1e-13 on both sides
        // and at its two neighbouring doubles, so the row form's window estimate is tried right at
        // the boundaries.
        for (int i = 0; i < 51; ++i) {
            for (const double off : {0.0, -1e-9, 1e-9, -1e-13, 1e-13}) {
                angles.push_back(table[i] + off);
            }
            angles.push_back(std::nextafter(table[i], 0.0));
            angles.push_back(std::nextafter(table[i], 10.0));
        }
    }
    // The 3000 random angles in [0, 2) cover the ordinary inside of the tables. Seed 3 keeps the
    // set the same on every run.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> inside(0.0, 2.0);
    for (int i = 0; i < 3000; ++i) {
        angles.push_back(inside(rng));
    }
    const int n = static_cast<int>(angles.size());
    // This is the default lens with seam segments. Each variant below changes only the segment
    // order or count, so any difference comes from the seam-line search.
    DoubleFisheyeLens warped = DefaultDoubleFisheyeLens(true);
    // Segments in the other order as well: the first pair of lines that encloses a direction wins.
    DoubleFisheyeLens reversed = warped;
    for (int i = 0; i < warped.segmentCount; ++i) {
        for (int k = 0; k < 4; ++k) {
            reversed.segmentsA[i][k] = warped.segmentsA[warped.segmentCount - 1 - i][k];
            reversed.segmentsB[i][k] = warped.segmentsB[warped.segmentCount - 1 - i][k];
        }
    }
    // With a single segment, there is no choice between line pairs to make.
    DoubleFisheyeLens one = warped;
    one.segmentCount = 1;
    // More seam lines than the vector search keeps in flight (it then looks the lines up per direction).
    DoubleFisheyeLens many = warped;
    // Here 24 seam segments are spread evenly over 1920 columns, and line B is shifted from line A
    // by +5 or -3 in turn. For example, segment 0 has a = {40, 960, 42, 0} and b = {45, 0, 45,
    // 960}.
    many.segmentCount = 24;
    for (int i = 0; i < many.segmentCount; ++i) {
        const float x = 1920.0f * (i + 0.5f) / many.segmentCount, shift = (i % 2 == 0 ? 5.0f : -3.0f);
        const float a[4] = {x, 960.0f, x + 2.0f, 0.0f}, b[4] = {x + shift, 0.0f, x + shift, 960.0f};
        for (int k = 0; k < 4; ++k) {
            many.segmentsA[i][k] = a[k];
            many.segmentsB[i][k] = b[k];
        }
    }
    // Each angle gets an azimuth from [-3.2, 3.2], a little beyond plus and minus pi so
    // wrap-around is exercised. The first azimuth is forced to NaN and the second to exactly -pi.
    std::uniform_real_distribution<double> around(-3.2, 3.2);
    std::vector<double> phis(n);
    for (double& p : phis) {
        p = around(rng);
    }
    phis[0] = std::nan("");
    phis[1] = -3.14159265358979323846;
    // Every comparison runs once with the vector kernels and once with the scalar loops. The
    // switch is global, so it is set back to true after the loop.
    for (const bool vector : {true, false}) {
        SetRemapVectorKernels(vector);
        for (int model : {0, 1, 2}) {
            std::vector<double> rows(n);
            // Evaluate is the row form. Each of its results must match the one-at-a-time call bit
            // for bit; memcmp is used so that NaN payloads and the sign of zero count as well.
            detail::DoubleFisheyeCurve(model).Evaluate(angles.data(), rows.data(), n);
            for (int j = 0; j < n; ++j) {
                const double single = detail::DoubleFisheyeCurve(model)(angles[j]);
                ASSERT_TRUE(std::memcmp(&rows[j], &single, sizeof single) == 0)
                    << "model " << model << " angle " << angles[j] << ": " << rows[j] << " vs " << single;
            }
        }
        // The single-fisheye curve works in float. The double angles are narrowed, and the float
        // neighbours of each model-0 knot are added, since they are not the narrowed double
        // neighbours.
        std::vector<float> narrow(angles.begin(), angles.end());
        for (int i = 0; i < 51; ++i) {
            const float at = static_cast<float>(detail::kModel0Angle[i]);
            narrow.push_back(std::nextafter(at, 0.0f));
            narrow.push_back(std::nextafter(at, 10.0f));
        }
        const int m = static_cast<int>(narrow.size());
        std::vector<float> narrowRows(m);
        detail::SingleFisheyeCurve().Evaluate(narrow.data(), narrowRows.data(), m);
        for (int j = 0; j < m; ++j) {
            const float single = detail::SingleFisheyeCurve()(narrow[j]);
            ASSERT_TRUE(std::memcmp(&narrowRows[j], &single, sizeof single) == 0)
                << "single-fisheye angle " << narrow[j] << ": " << narrowRows[j] << " vs " << single;
        }
        // ApplyAll warps whole arrays of (angle, phi) pairs into a and p, while Apply warps one
        // pair in place. For every seam variant, the two must give identical bits.
        for (const DoubleFisheyeLens* lens : {&warped, &reversed, &one, &many}) {
            const SeamWarp warp(*lens);
            std::vector<double> a(angles), p(phis);
            warp.ApplyAll(angles.data(), phis.data(), a.data(), p.data(), n);
            for (int j = 0; j < n; ++j) {
                double a1 = angles[j], p1 = phis[j];
                warp.Apply(&a1, &p1);
                ASSERT_TRUE(std::memcmp(&a[j], &a1, sizeof a1) == 0 &&
                            std::memcmp(&p[j], &p1, sizeof p1) == 0)
                    << warp.Count() << " segments, (" << angles[j] << ", " << phis[j] << "): (" << a[j]
                    << ", " << p[j] << ") vs (" << a1 << ", " << p1 << ")";
            }
        }
    }
    // Leaves the global switch at its default for the tests that follow.
    SetRemapVectorKernels(true);
}

// The branch-free sine/cosine, arc tangent and arc cosine of the table rows stay within rounding of
// the C library's, across every quadrant and at the quadrant boundaries.
TEST(LensFunctions, BranchFreeTrigonometryAgreesWithTheLibrary) {
    std::vector<double> angles = {0.0,
                                  -0.0,
                                  1e-20,
                                  0.7853981633974483,
                                  1.5707963267948966,
                                  3.141592653589793,
                                  -3.141592653589793,
                                  4.71238898038469,
                                  100.0,
                                  -1000.5};
    // These add 8001 angles from -4 to 4 in steps of 0.001, covering all four quadrants and their
    // boundaries several times.
    for (int i = -4000; i <= 4000; ++i) {
        angles.push_back(i * 0.001);
    }
    for (const double v : angles) {
        double s = 0, c = 0;
        // SinCosSelect writes both results through its pointers. Each must stay within 1e-15
        // (absolute) of the library.
        detail::SinCosSelect(v, &s, &c);
        EXPECT_NEAR(s, std::sin(v), 1e-15) << "sin " << v;
        EXPECT_NEAR(c, std::cos(v), 1e-15) << "cos " << v;
        for (const double x : {1.0, -1.0, 0.25, -3.0, 1e-6}) {
            // The select form of the arc tangent must equal FastAtan2 exactly for positive,
            // negative, tiny and large x. Picking the quadrant without branches must change no
            // bit.
            EXPECT_EQ(detail::FastAtan2Select(v, x), detail::FastAtan2(v, x))
                << "atan2(" << v << ", " << x << ")";
        }
        // Arc cosine is defined only on [-1, 1]. Inside it, the select form stays within 4.5e-16
        // of the library.
        if (std::fabs(v) <= 1.0) {
            EXPECT_NEAR(detail::AcosSelect(v), std::acos(v), 4.5e-16) << "acos " << v;
        }
    }
    // At both ends and at zero, the result must match the library exactly, not just come close.
    for (const double v : {-1.0, 0.0, 1.0}) {
        EXPECT_EQ(detail::AcosSelect(v), std::acos(v)) << "acos " << v;
    }
}

TEST(SingleFisheyeTable, PhotoOf2880x2160ScalesByTwoAndBlanksRowsBeyond95Degrees) {
    const SingleFisheyeLens lens = DefaultSingleFisheyeLens(); // centre (960, 540), radius 530
    FixedRemapTable table;
    // The source is 2880x2160 and the output 2880x1440, with rotation 0. The source is twice the
    // lens calibration's frame, so the lens geometry is scaled by two.
    ASSERT_EQ(BuildSingleFisheyeTable(lens, 2880, 2160, 2880, 1440, 0, &table), RemapStatus::Ok);
    ASSERT_EQ(table.width, 2880);
    ASSERT_EQ(table.height, 1440);
    // s = 2: centre (1440, 1080); row 0 (on the lens axis) maps every column to the centre.
    EXPECT_EQ(table.xy[0], 1440 * 256);
    EXPECT_EQ(table.xy[1], 1080 * 256);
    // The polar angle grows by 360/2880 degrees per row and reaches 95 degrees at row 760.
    auto rowOutside = [&](int r) {
        for (int c = 0; c < table.width; ++c) {
            if (table.xy[2 * (static_cast<size_t>(r) * table.width + c)] != -1) {
                return false;
            }
        }
        return true;
    };
    // Row 755 is just short of 95 degrees (755 × 0.125 = 94.375), so some of its columns still
    // map.
    EXPECT_FALSE(rowOutside(755));
    // Rows from 761 on lie beyond 95 degrees. Stepping by 17 samples them down to the last row.
    for (int r = 761; r < 1440; r += 17) {
        EXPECT_TRUE(rowOutside(r)) << "row " << r;
    }
    // The flat source is 200 and the output is pre-filled with 77, so any sample the remap skips
    // would show up.
    Image src(2880, 2160, 200);
    Image out(2880, 1440, 77);
    ASSERT_EQ(RemapSingleFisheye(table, src.ConstView(), out.View()), RemapStatus::Ok);
    // Blank rows must come out black: luma 0 and both chroma planes at the neutral 128, replacing
    // the 77.
    for (int r : {762, 900, 1439}) {
        for (int c = 0; c < 2880; c += 97) {
            ASSERT_EQ(out.YAt(c, r), 0) << r << "," << c;
            // Chroma is indexed at half resolution in both directions, hence c / 2 and r / 2.
            ASSERT_EQ(out.CbAt(c / 2, r / 2), 128);
            ASSERT_EQ(out.CrAt(c / 2, r / 2), 128);
        }
    }
    // Inside the circle, the flat 200 passes through unchanged in luma and chroma.
    EXPECT_EQ(out.YAt(1000, 300), 200);
    EXPECT_EQ(out.CbAt(500, 150), 200);
}

// Source and output sizes for one remap case. Odd ones test the edge handling.
struct SizeCase {
    int srcW, srcH, outW, outH;
};

TEST(SingleFisheyeRemap, FastPathEqualsScalarReferenceForEveryRotationAndOddSizes) {
    // The sizes include an odd source width and height (402x301 into 402x201) and a square source
    // stretched into a 333x167 output.
    const SizeCase sizes[] = {{400, 300, 400, 200}, {402, 301, 402, 201}, {300, 300, 333, 167}};
    for (const SizeCase& s : sizes) {
        const Image src = Noise(s.srcW, s.srcH, 7);
        for (int rotation : {0, 90, 180, 270}) {
            FixedRemapTable table;
            // The trailing argument is the build's thread count. The two-thread and one-thread
            // tables must be identical.
            ASSERT_EQ(BuildSingleFisheyeTable(DefaultSingleFisheyeLens(), s.srcW, s.srcH, s.outW, s.outH,
                                              rotation, &table, 2),
                      RemapStatus::Ok);
            FixedRemapTable single;
            ASSERT_EQ(BuildSingleFisheyeTable(DefaultSingleFisheyeLens(), s.srcW, s.srcH, s.outW, s.outH,
                                              rotation, &single, 1),
                      RemapStatus::Ok);
            EXPECT_EQ(table.xy, single.xy) << "threaded table build differs, rotation " << rotation;
            Image fast(s.outW, s.outH, 1), scalar(s.outW, s.outH, 2);
            // The fast remap runs on two threads and the scalar reference runs over the same
            // table. Their outputs were pre-filled with different values (1 and 2), so any sample
            // one of them leaves out shows as a difference.
            ASSERT_EQ(RemapSingleFisheye(table, src.ConstView(), fast.View(), 2), RemapStatus::Ok);
            ASSERT_EQ(RemapSingleFisheyeScalar(table, src.ConstView(), scalar.View()), RemapStatus::Ok);
            EXPECT_EQ(fast.bytes, scalar.bytes) << s.outW << "x" << s.outH << " rotation " << rotation;
            // The same rows in three ranges (the last one of odd length on odd heights).
            Image ranges(s.outW, s.outH, 3);
            // Cuts are rounded down to even rows, so every range starts on a chroma row pair. For
            // example, outH 201 gives cuts 66 and 134, and the last range, 134..201, has odd
            // length.
            const int cut1 = (s.outH / 3) & ~1, cut2 = (2 * s.outH / 3) & ~1;
            // The ranges run out of order. The result can only match if each call writes its own
            // rows and nothing else.
            for (const auto& [begin, end] :
                 {std::pair{cut2, s.outH}, std::pair{0, cut1}, std::pair{cut1, cut2}}) {
                ASSERT_EQ(RemapSingleFisheyeRows(table, src.ConstView(), ranges.View(), begin, end),
                          RemapStatus::Ok);
            }
            EXPECT_EQ(ranges.bytes, scalar.bytes) << s.outW << "x" << s.outH << " rotation " << rotation;
            // This counts the entries whose x is non-negative (mapped). A rotation that sees
            // almost nothing would make the equality checks above trivial.
            size_t inside = 0;
            for (size_t k = 0; k < table.xy.size(); k += 2) {
                inside += table.xy[k] >= 0;
            }
            EXPECT_GT(inside, table.xy.size() / 8) << "rotation " << rotation << " sees almost nothing";
        }
    }
}

TEST(SingleFisheyeRemap, RejectsMismatchedViewsAndBadArguments) {
    FixedRemapTable table;
    EXPECT_EQ(BuildSingleFisheyeTable(DefaultSingleFisheyeLens(), 400, 300, 400, 200, 45, &table),
              RemapStatus::BadRotation);
    // A default-constructed lens is refused as BadLens before any table is built.
    SingleFisheyeLens bad;
    EXPECT_EQ(BuildSingleFisheyeTable(bad, 400, 300, 400, 200, 0, &table), RemapStatus::BadLens);
    ASSERT_EQ(BuildSingleFisheyeTable(DefaultSingleFisheyeLens(), 400, 300, 400, 200, 0, &table),
              RemapStatus::Ok);
    // A source height of 298 does not match the table's 300, so both the whole remap and the
    // row-range remap give BadSize.
    Image src(400, 298), out(400, 200);
    EXPECT_EQ(RemapSingleFisheye(table, src.ConstView(), out.View()), RemapStatus::BadSize);
    EXPECT_EQ(RemapSingleFisheyeRows(table, src.ConstView(), out.View(), 0, 2), RemapStatus::BadSize);
    const Image fits(400, 300);
    // These row ranges are all refused: an odd start (1), a negative start, an end before the
    // begin, and an end past the 200 output rows.
    for (const auto& [begin, end] :
         {std::pair{1, 10}, std::pair{-2, 10}, std::pair{10, 8}, std::pair{0, 201}}) {
        EXPECT_EQ(RemapSingleFisheyeRows(table, fits.ConstView(), out.View(), begin, end),
                  RemapStatus::BadSize)
            << "rows " << begin << ".." << end;
    }
    // A 27-byte block of zeros is refused with BadLens rather than read as a lens.
    EXPECT_EQ(ParseSingleFisheyeLens(std::vector<uint8_t>(27).data(), 27, &bad), RemapStatus::BadLens);
}

TEST(DoubleFisheyeRemap, FastResampleEqualsScalarReferenceAndThreadsDoNotChangeTheResult) {
    for (int width : {512, 514}) { // 514: half images of odd width
        const Image src = Noise(width, width / 2, 11);
        for (bool seams : {false, true}) {
            for (int rotation : {0, 90, 180, 270}) {
                DoubleFisheyeTables t;
                // The input and output are both width x width/2, the 2:1 shape the double-fisheye
                // build accepts.
                ASSERT_EQ(BuildDoubleFisheyeTables(DefaultDoubleFisheyeLens(seams), width, width / 2, width,
                                                   width / 2, rotation, &t),
                          RemapStatus::Ok);
                // Each lens half is resampled on its own into a map-sized image, once by the
                // two-thread fast path and once by the scalar reference. Pre-fills of 1 and 2
                // expose any sample that is not written.
                for (int lens : {1, 2}) {
                    Image fast(t.mapWidth, t.mapHeight, 1), scalar(t.mapWidth, t.mapHeight, 2);
                    ASSERT_EQ(ResampleDoubleFisheyeLens(t, lens, src.ConstView(), fast.View(), 2),
                              RemapStatus::Ok);
                    ASSERT_EQ(ResampleDoubleFisheyeLensScalar(t, lens, src.ConstView(), scalar.View()),
                              RemapStatus::Ok);
                    EXPECT_EQ(fast.bytes, scalar.bytes) << "lens " << lens << " rotation " << rotation;
                }
                // The whole remap is run on one thread and on two, each with its own scratch, and
                // must give the same bytes.
                Image one(width, width / 2, 3), two(width, width / 2, 4);
                DoubleFisheyeScratch s1, s2;
                ASSERT_EQ(RemapDoubleFisheye(t, src.ConstView(), one.View(), &s1, 1), RemapStatus::Ok);
                ASSERT_EQ(RemapDoubleFisheye(t, src.ConstView(), two.View(), &s2, 2), RemapStatus::Ok);
                EXPECT_EQ(one.bytes, two.bytes) << "rotation " << rotation;
            }
        }
    }
}

TEST(VectorKernels, GiveTheScalarLoopsBytesForBothLensTypesEveryRotationAndOddSizes) {
    // Noise sources without padding (the last rows and columns end their buffers) and lenses whose
    // circles reach past the frame, so that the kernels' edge checks are exercised; tables, whole-table
    // remaps and the banded one-pass remaps, each with the vector kernels and with the scalar loops.
    struct Run {
        // One pass's results, for comparing the vector and scalar passes: the table entries, the
        // table remap and the direct remap.
        std::vector<int32_t> table;
        Image out, direct;
    };
    SingleFisheyeLens single = DefaultSingleFisheyeLens();
    // The radii are enlarged so the sample positions run into the frame edges.
    single.radius = 700;
    DoubleFisheyeLens dual = DefaultDoubleFisheyeLens(true);
    dual.radius1 = dual.radius2 = 990;
    for (const int width : {322, 333}) {
        for (const int rotation : {0, 90, 180, 270}) {
            Run runs[2];
            const Image src = Noise(width, 241, 5);
            // The double-fisheye source needs an even width, so 333 becomes 332 and 322 stays.
            const int dw = width & ~1;
            const Image dsrc = Noise(dw, dw / 2, 6);
            for (int k = 0; k < 2; ++k) {
                // Pass 0 uses the vector kernels and pass 1 the scalar loops. The switch is
                // global, so it is set back to true before the results are compared.
                SetRemapVectorKernels(k == 0);
                FixedRemapTable t;
                ASSERT_EQ(BuildSingleFisheyeTable(single, width, 241, width, width / 2, rotation, &t),
                          RemapStatus::Ok);
                runs[k].table = t.xy;
                runs[k].out = Image(width, width / 2, 9);
                runs[k].direct = Image(width, width / 2, 8);
                ASSERT_EQ(RemapSingleFisheye(t, src.ConstView(), runs[k].out.View()), RemapStatus::Ok);
                // The direct remap builds no whole table. It is compared between the two passes
                // like the table path.
                ASSERT_EQ(RemapSingleFisheyeDirect(single, src.ConstView(), runs[k].direct.View(), rotation),
                          RemapStatus::Ok);
            }
            SetRemapVectorKernels(true);
            EXPECT_EQ(runs[0].table, runs[1].table) << "single, width " << width << " rotation " << rotation;
            EXPECT_EQ(runs[0].out.bytes, runs[1].out.bytes)
                << "single, width " << width << " rotation " << rotation;
            EXPECT_EQ(runs[0].direct.bytes, runs[1].direct.bytes) << "single direct, rotation " << rotation;
            Image two[2] = {Image(dw, dw / 2, 1), Image(dw, dw / 2, 2)};
            for (int k = 0; k < 2; ++k) {
                SetRemapVectorKernels(k == 0);
                DoubleFisheyeScratch scratch;
                ASSERT_EQ(RemapDoubleFisheyeDirect(dual, dsrc.ConstView(), two[k].View(), rotation, &scratch),
                          RemapStatus::Ok);
            }
            SetRemapVectorKernels(true);
            EXPECT_EQ(two[0].bytes, two[1].bytes) << "double, width " << dw << " rotation " << rotation;
        }
    }
}

TEST(DirectRemap, BandedOnePassEqualsWholeTablePath) {
    for (const SizeCase& s : {SizeCase{400, 300, 400, 200}, SizeCase{402, 301, 402, 201}}) {
        // The same noise seed is used for both paths, so the only difference between them is how
        // the sample positions are produced.
        const Image src = Noise(s.srcW, s.srcH, 5);
        for (int rotation : {0, 90, 180, 270}) {
            FixedRemapTable table;
            ASSERT_EQ(BuildSingleFisheyeTable(DefaultSingleFisheyeLens(), s.srcW, s.srcH, s.outW, s.outH,
                                              rotation, &table),
                      RemapStatus::Ok);
            Image viaTable(s.outW, s.outH, 1), direct(s.outW, s.outH, 2);
            // The remap through a whole table and the direct remap, which builds no table, must
            // give identical bytes for every rotation.
            ASSERT_EQ(RemapSingleFisheye(table, src.ConstView(), viaTable.View()), RemapStatus::Ok);
            ASSERT_EQ(RemapSingleFisheyeDirect(DefaultSingleFisheyeLens(), src.ConstView(), direct.View(),
                                               rotation),
                      RemapStatus::Ok);
            EXPECT_EQ(viaTable.bytes, direct.bytes) << "single fisheye, rotation " << rotation;
        }
    }
    for (int width : {512, 514}) {
        const Image src = Noise(width, width / 2, 9);
        for (bool seams : {false, true}) {
            for (int rotation : {0, 90, 180, 270}) {
                const DoubleFisheyeLens lens = DefaultDoubleFisheyeLens(seams);
                DoubleFisheyeTables t;
                ASSERT_EQ(BuildDoubleFisheyeTables(lens, width, width / 2, width, width / 2, rotation, &t),
                          RemapStatus::Ok);
                Image viaTable(width, width / 2, 1), direct(width, width / 2, 2);
                DoubleFisheyeScratch s1, s2;
                // The same comparison for two lenses, with and without seam segments, including
                // the odd half width of 514.
                ASSERT_EQ(RemapDoubleFisheye(t, src.ConstView(), viaTable.View(), &s1), RemapStatus::Ok);
                ASSERT_EQ(RemapDoubleFisheyeDirect(lens, src.ConstView(), direct.View(), rotation, &s2),
                          RemapStatus::Ok);
                EXPECT_EQ(viaTable.bytes, direct.bytes) << "double fisheye, rotation " << rotation;
                // Bands built ahead on another thread (as while a photo decodes) give the same bytes; a
                // head start for another rotation is not used. Tables kept for the next photos fill
                // over several remaps (a first one keeping only its head start's bands, a second one
                // everything) and hold the whole-table build's rows; one that only reads a partly
                // filled set changes nothing. The finished rows are reported from the top, in order,
                // up to the whole height.
                const int other = (rotation + 90) % 360;
                // Bands are 16 rows tall, rounded up. For example, a map height of 256 gives 16
                // bands and 257 would give 17.
                const int bands = (t.mapHeight + 15) / 16;
                // These carry over from step to step: kept holds the tables being filled across
                // photos, and filled counts how many of its bands hold rows.
                DoubleFisheyeTables kept;
                int filled = 0;
                struct Step {
                    int builtFor;
                    bool ahead, intoKept, fill;
                    const char* what;
                };
                // The steps depend on their order. Kept tables gain bands only on the intoKept
                // steps, the read-only steps check that reading adds nothing, and the last step
                // reads them whole.
                const Step steps[] = {
                    {rotation, true, false, false, "bands built ahead"},
                    {other, true, false, false, "bands built ahead for another rotation"},
                    {rotation, true, true, false, "bands built ahead into kept tables"},
                    {rotation, false, false, false, "reading partly filled kept tables"},
                    {rotation, true, true, true, "kept tables filled"},
                    {rotation, false, false, false, "reading whole kept tables"},
                };
                for (const Step& step : steps) {
                    std::optional<DoubleFisheyeHeadStart> head;
                    if (step.ahead) {
                        // The head start begins building bands on its own thread for builtFor.
                        // Into kept, it is given the current filled count.
                        head.emplace(lens, width, width / 2, width, width / 2, step.builtFor,
                                     step.intoKept ? &kept : nullptr, step.intoKept ? filled : 0);
                        // Waits up to 500 × 10 ms for two bands to be built. Finish then reports
                        // how many bands the head start built, which must be at least 2.
                        for (int wait = 0; wait < 500 && head->BuiltSoFar() < 2; ++wait) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(10));
                        }
                        EXPECT_GE(head->Finish(), 2) << step.what;
                    }
                    Image ahead(width, width / 2, 3);
                    std::vector<int> reported;
                    DoubleFisheyeDirectExtras extras;
                    extras.headStart = head ? &*head : nullptr;
                    // Kept tables are passed as soon as anything is in them, so the read-only
                    // steps after a partial or full fill read them.
                    const bool useKept = step.intoKept || !kept.lens1.empty();
                    extras.kept = useKept ? &kept : nullptr;
                    // Tells the remap how many of kept's bands are already valid.
                    extras.keptBands = filled;
                    extras.fillKept = step.fill;
                    // Starts at -1, so a remap that never reports its count fails the check below.
                    int filledAfter = -1;
                    extras.keptBandsOut = &filledAfter;
                    extras.rowsReady = [&reported](int rows) { reported.push_back(rows); };
                    // One remap thread finishes the bands in order, so each is reported; with two, the
                    // order (and so how many reports there are) is up to the scheduler.
                    const int threads = step.builtFor == rotation ? 1 : 2;
                    ASSERT_EQ(RemapDoubleFisheyeDirect(lens, src.ConstView(), ahead.View(), rotation, &s2,
                                                       threads, extras),
                              RemapStatus::Ok);
                    const std::string what = "rotation " + std::to_string(rotation) + ", " + step.what;
                    EXPECT_EQ(viaTable.bytes, ahead.bytes) << what;
                    // The bands kept after the call are: none when no kept tables are passed,
                    // every band when filling, the earlier count plus the head start's bands when
                    // it builds into them, and otherwise the count unchanged.
                    const int expected = !useKept        ? 0
                                         : step.fill     ? bands
                                         : step.intoKept ? filled + head->Finish()
                                                         : filled;
                    EXPECT_EQ(filledAfter, expected) << what;
                    filled = filledAfter;
                    if (useKept) {
                        // Only the first filled × 16 rows, capped at the map height, are compared
                        // with the whole-table build, two floats per entry. For example, 3 bands
                        // of a map 270 wide compare 48 × 270 × 2 = 25920 values.
                        const size_t n =
                            static_cast<size_t>(std::min(filled * 16, t.mapHeight)) * t.mapWidth * 2;
                        ASSERT_EQ(kept.lens1.size(), t.lens1.size()) << what;
                        EXPECT_TRUE(std::equal(t.lens1.begin(), t.lens1.begin() + n, kept.lens1.begin()) &&
                                    std::equal(t.lens2.begin(), t.lens2.begin() + n, kept.lens2.begin()))
                            << what;
                        EXPECT_EQ(kept.rotation, rotation) << what;
                    }
                    ASSERT_FALSE(reported.empty()) << what;
                    // The reported row counts must rise strictly: sorted and with no repeat.
                    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()) &&
                                std::adjacent_find(reported.begin(), reported.end()) == reported.end())
                        << what;
                    // The last report is the whole output height, width / 2 rows.
                    EXPECT_EQ(reported.back(), width / 2) << what;
                    // With one thread and rotation 0 or 180, there is exactly one report per band.
                    if (threads == 1 && (rotation == 0 || rotation == 180)) {
                        EXPECT_EQ(reported.size(), static_cast<size_t>(bands))
                            << what << ": rows reported band by band";
                    }
                }
                // After the fill step and the final read, every band of the kept tables holds
                // rows.
                EXPECT_EQ(filled, bands);
            }
        }
    }
}

// The fast row build against the plain formulas (library trigonometry, the plain lens function, the
// gain of the nearest output column) for every entry of both lenses, with a gain curve that moves:
// the row build's shortcuts (mirrored columns, lens-curve windows, flat stretches of the gain) must
// all land where the formulas do, to within the rounding of a direction on a gain step.
TEST(DoubleFisheyeTable, EveryEntryFollowsThePlainFormulas) {
    const DoubleFisheyeLens lens = DefaultDoubleFisheyeLens(false);
    const int w = 1920, h = 960;
    DoubleFisheyeTables t;
    ASSERT_EQ(BuildDoubleFisheyeTables(lens, w, h, w, h, 0, &t), RemapStatus::Ok);
    DoubleFisheyeConstants k;
    ASSERT_EQ(ComputeDoubleFisheyeConstants(lens, w, h, w, h, 0, &k), RemapStatus::Ok);
    // delta is the angle per map row and column. theta runs down from pi row by row, and lambda is
    // centred on zero across the map's width.
    const double delta = detail::kPi / t.mapHeight;
    const float hi = static_cast<float>(t.halfWidth - 2);
    double worst = 0;
    for (int r = 0; r < t.mapHeight; ++r) {
        const double theta = detail::kPi - r * delta;
        for (int j = 0; j < t.mapWidth; ++j) {
            const double lambda = -t.mapWidth * delta / 2.0 + j * delta;
            double alpha = 0, phi = 0;
            // Gives alpha, the angle off the lens axis, and phi, the angle around it. The
            // reference uses the same ClampedSinTheta and AwayFromZero helpers, so only the row
            // build's shortcuts are being tested.
            detail::AxisAngles(detail::ClampedSinTheta(theta), std::cos(theta),
                               detail::AwayFromZero(std::sin(lambda)), detail::AwayFromZero(std::cos(lambda)),
                               &alpha, &phi);
            // The gain comes from the output column nearest phi: (phi + pi) / delta rounded half
            // up, then clamped to 0..w-1. For example, phi = 0 with w 1920 and delta pi/960 gives
            // column 960.
            const double column = std::trunc((phi + detail::kPi) / delta + 0.5);
            const int g = static_cast<int>(std::clamp(column, 0.0, static_cast<double>(w - 1)));
            const double radius = DoubleFisheyeLensRadius(alpha, k.model, 1.0) * k.gain[g];
            for (int l = 0; l < 2; ++l) {
                const float* e =
                    (l == 0 ? t.lens1 : t.lens2).data() + 2 * (static_cast<size_t>(r) * t.mapWidth + j);
                // Each lens has its own scale and centre. Both coordinates are clamped to
                // 0..halfWidth-2 before being compared with the table.
                const double rho = radius * k.scale[l];
                const double x = std::clamp(k.centreX[l] + rho * std::cos(phi), 0.0, static_cast<double>(hi));
                const double y = std::clamp(k.centreY[l] + rho * std::sin(phi), 0.0, static_cast<double>(hi));
                // The larger of the x and y distances, so one number bounds the error in both
                // directions.
                const double off = std::max(std::fabs(e[0] - x), std::fabs(e[1] - y));
                worst = std::max(worst, off);
                ASSERT_LE(off, 1e-3) << "lens " << l + 1 << " row " << r << " column " << j << ": (" << e[0]
                                     << ", " << e[1] << ") vs (" << x << ", " << y << ")";
            }
        }
    }
    // Printed for information only; the assertion above already bounds it at 1e-3 px.
    std::printf("largest distance from the plain formulas: %.2g px\n", worst);
}

TEST(DoubleFisheyeRemap, JoinPlanTilesTheOutputAndMatchesAHandCheckedLayout) {
    // 24-column lens images of 20 rows joined into 40 columns: 4 columns overlap, so each seam
    // blends 4 columns; lens 1 fills the middle, lens 2 both edges.
    const DoubleFisheyeJoinPlan h = PlanDoubleFisheyeJoin(0, 24, 20, 40, 20, 48);
    ASSERT_EQ(h.segmentCount, 5);
    EXPECT_TRUE(h.horizontal);
    EXPECT_EQ(h.blend, 4);
    // Fields in order are begin, count, lensA, startA, lensB and startB; lensB 0 means no blend.
    // For example, segment 1 blends lens 2 from column 20 into lens 1 from column 0 over output
    // columns 8..11.
    const DoubleFisheyeJoinSegment expected[5] = {{0, 8, 2, 12, 0, 0},
                                                  {8, 4, 2, 20, 1, 0},
                                                  {12, 16, 1, 4, 0, 0},
                                                  {28, 4, 1, 20, 2, 0},
                                                  {32, 8, 2, 4, 0, 0}};
    for (int i = 0; i < 5; ++i) {
        const DoubleFisheyeJoinSegment& g = h.segments[i];
        const DoubleFisheyeJoinSegment& e = expected[i];
        EXPECT_TRUE(g.begin == e.begin && g.count == e.count && g.lensA == e.lensA && g.startA == e.startA &&
                    g.lensB == e.lensB && g.startB == e.startB)
            << "segment " << i << ": " << g.begin << "+" << g.count << " lens " << g.lensA << "@" << g.startA
            << " / " << g.lensB << "@" << g.startB;
    }
    // Every plan the remap can ask for (luma and chroma sizes, odd ones too) covers each output
    // index once, in order, with valid lenses and weights in [0, 1).
    struct Case {
        int rotation, mapW, mapH, outW, outH, blend;
    };
    // These cover every rotation, luma and chroma sizes, odd map sizes and tiny maps that are
    // smaller than the requested blend.
    for (const Case& c : {Case{0, 532, 256, 512, 256, 48}, Case{180, 267, 129, 257, 129, 24},
                          Case{90, 512, 134, 512, 256, 48}, Case{270, 257, 67, 257, 129, 24},
                          Case{0, 4, 4, 8, 4, 48}, Case{270, 8, 2, 8, 4, 48}}) {
        const DoubleFisheyeJoinPlan p =
            PlanDoubleFisheyeJoin(c.rotation, c.mapW, c.mapH, c.outW, c.outH, c.blend);
        SCOPED_TRACE(testing::Message() << "rotation " << c.rotation << " map " << c.mapW << "x" << c.mapH);
        // outExtent is the joined dimension: the output width for a horizontal join and the height
        // otherwise.
        EXPECT_EQ(p.outExtent, p.horizontal ? c.outW : c.outH);
        int next = 0;
        for (int i = 0; i < p.segmentCount; ++i) {
            const DoubleFisheyeJoinSegment& g = p.segments[i];
            // The segments tile the output: each one starts where the previous one ended, and the
            // last ends at outExtent.
            EXPECT_EQ(g.begin, next);
            EXPECT_GE(g.count, 0);
            next = g.begin + g.count;
            EXPECT_TRUE(g.lensA == 1 || g.lensA == 2);
            // A blend partner must be the other lens (3 - lensA), or 0 for none.
            EXPECT_TRUE(g.lensB == 0 || g.lensB == 3 - g.lensA);
            if (g.lensB != 0 && g.count > 0) {
                EXPECT_GT(p.blend, 0);
                EXPECT_LE(g.count, p.blend);
                // lensB's weight stays in [0, 1) from the first blended index to the last, so
                // lensA is never fully faded out.
                EXPECT_GE(p.WeightB(0), 0.0f);
                EXPECT_LT(p.WeightB(g.count - 1), 1.0f);
            }
        }
        EXPECT_EQ(next, p.outExtent);
    }
}

TEST(DoubleFisheyeRemap, JoinTakesEveryOutputSampleWhereThePlanSays) {
    // The panorama against the two lens images resampled on their own: a sample outside the blends
    // is exactly the planned map sample; a blended one lies between its two samples, within one
    // code value of their weighted mean. Luma and both chroma planes, every rotation, and a field of
    // view whose overlap is narrower than the blends.
    const int width = 514;
    const Image src = Noise(width, width / 2, 21);
    for (const float fov : {190.0f, 182.0f})
        for (int rotation : {0, 90, 180, 270}) {
            SCOPED_TRACE(testing::Message() << "field of view " << fov << ", rotation " << rotation);
            DoubleFisheyeLens lens = DefaultDoubleFisheyeLens(true);
            lens.fieldOfView = fov;
            DoubleFisheyeTables t;
            ASSERT_EQ(BuildDoubleFisheyeTables(lens, width, width / 2, width, width / 2, rotation, &t),
                      RemapStatus::Ok);
            // The two lens images are resampled on their own by the scalar reference. They are the
            // truth each panorama sample is checked against.
            Image pano(width, width / 2), lens1(t.mapWidth, t.mapHeight), lens2(t.mapWidth, t.mapHeight);
            DoubleFisheyeScratch scratch;
            ASSERT_EQ(RemapDoubleFisheye(t, src.ConstView(), pano.View(), &scratch), RemapStatus::Ok);
            ASSERT_EQ(ResampleDoubleFisheyeLensScalar(t, 1, src.ConstView(), lens1.View()), RemapStatus::Ok);
            ASSERT_EQ(ResampleDoubleFisheyeLensScalar(t, 2, src.ConstView(), lens2.View()), RemapStatus::Ok);
            struct Plane {
                const uint8_t *out, *m1, *m2;
                int outW, outH, mapW, mapH, blend;
            };
            // Each chroma plane is checked at its own size (CW x CH) with the chroma blend width,
            // and planned separately from luma.
            const Plane planes[3] = {{pano.Y(), lens1.Y(), lens2.Y(), pano.width, pano.height, lens1.width,
                                      lens1.height, kDoubleFisheyeLumaBlend},
                                     {pano.Cb(), lens1.Cb(), lens2.Cb(), pano.CW(), pano.CH(), lens1.CW(),
                                      lens1.CH(), kDoubleFisheyeChromaBlend},
                                     {pano.Cr(), lens1.Cr(), lens2.Cr(), pano.CW(), pano.CH(), lens1.CW(),
                                      lens1.CH(), kDoubleFisheyeChromaBlend}};
            for (const Plane& pl : planes) {
                const DoubleFisheyeJoinPlan p =
                    PlanDoubleFisheyeJoin(rotation, pl.mapW, pl.mapH, pl.outW, pl.outH, pl.blend);
                int mismatches = 0;
                for (int s = 0; s < p.segmentCount; ++s) {
                    const DoubleFisheyeJoinSegment& g = p.segments[s];
                    for (int k = 0; k < g.count; ++k) {
                        // o walks across the joined direction: every row for a horizontal join,
                        // every column otherwise.
                        for (int o = 0; o < (p.horizontal ? pl.outH : pl.outW); ++o) {
                            const int row = p.horizontal ? o : g.begin + k,
                                      col = p.horizontal ? g.begin + k : o;
                            auto sample = [&](int lens, int start) {
                                // Index turns a segment's start and offset k into the map column
                                // of a horizontal join or the map row of a vertical one.
                                const int i = p.Index(start, k);
                                const uint8_t* m = lens == 1 ? pl.m1 : pl.m2;
                                return p.horizontal ? int(m[size_t(row) * pl.mapW + i])
                                                    : int(m[size_t(i) * pl.mapW + col]);
                            };
                            const int got = pl.out[size_t(row) * pl.outW + col];
                            const int a = sample(g.lensA, g.startA);
                            bool ok = got == a;
                            if (g.lensB != 0) {
                                const int b = sample(g.lensB, g.startB);
                                // A blended sample may round differently from the float mean. It
                                // must stay between its two inputs and within 1 of that mean.
                                const float mean = a * (1.0f - p.WeightB(k)) + b * p.WeightB(k);
                                ok = got >= std::min(a, b) && got <= std::max(a, b) &&
                                     std::fabs(got - mean) <= 1.0f;
                            }
                            // Only the first three mismatches are printed, but all of them are
                            // counted.
                            if (!ok && ++mismatches <= 3) {
                                ADD_FAILURE() << "output (" << col << ", " << row << ") = " << got
                                              << ", planned " << a << (g.lensB ? " blended" : "");
                            }
                        }
                    }
                }
                EXPECT_EQ(mismatches, 0);
            }
        }
}

TEST(DoubleFisheyeRemap, MapSizesFollowFieldOfViewAndRotation) {
    const DoubleFisheyeLens lens = DefaultDoubleFisheyeLens(false); // 190 degrees
    DoubleFisheyeTables t;
    ASSERT_EQ(BuildDoubleFisheyeTables(lens, 1024, 512, 1024, 512, 0, &t), RemapStatus::Ok);
    EXPECT_EQ(t.mapHeight, 512);
    EXPECT_EQ(t.mapWidth, 540); // trunc(512 * 190 / 180) rounded down to even
    ASSERT_EQ(BuildDoubleFisheyeTables(lens, 1024, 512, 1024, 512, 90, &t), RemapStatus::Ok);
    // With rotation 90, the map spans the full 1024 width, and its height of 270 is half the
    // rotation-0 map width of 540.
    EXPECT_EQ(t.mapHeight, 270);
    EXPECT_EQ(t.mapWidth, 1024);
    // There is one gain per output column, the same column the gain lookup in the plain formulas
    // clamps to.
    EXPECT_EQ(t.gain.size(), 1024u);
    DoubleFisheyeLens narrow = lens;
    narrow.fieldOfView = 180.0f;
    // A field of view of exactly 180 degrees is refused as BadLens. A 1024x768 source is not 2:1,
    // so it is refused as BadSize.
    EXPECT_EQ(BuildDoubleFisheyeTables(narrow, 1024, 512, 1024, 512, 0, &t), RemapStatus::BadLens);
    EXPECT_EQ(BuildDoubleFisheyeTables(lens, 1024, 768, 1024, 512, 0, &t), RemapStatus::BadSize);
    // The parser applies the same rules to the stored block.
    const std::vector<uint8_t> block = SerializeDoubleFisheyeLens(narrow);
    DoubleFisheyeLens parsed;
    EXPECT_EQ(ParseDoubleFisheyeLens(block.data(), block.size(), &parsed), RemapStatus::BadLens);
    const std::vector<uint8_t> good = SerializeDoubleFisheyeLens(DefaultDoubleFisheyeLens(true));
    ASSERT_EQ(ParseDoubleFisheyeLens(good.data(), good.size(), &parsed), RemapStatus::Ok);
    // The seamed default lens has 4 segments, and their values come back unchanged after
    // serializing and parsing.
    EXPECT_EQ(parsed.segmentCount, 4);
    EXPECT_EQ(parsed.segmentsB[2][0], DefaultDoubleFisheyeLens(true).segmentsB[2][0]);
}

TEST(DoubleFisheyeRemap, Rotation180IsRotation0TurnedHalfWay) {
    const int w = 512, h = 256;
    Image pano(w, h);
    DrawTestPanorama(pano.View());
    ProjectionTable proj;
    // This projects a drawn test panorama into a simulated two-lens camera frame. That frame is
    // then stitched back at rotations 0 and 180.
    ASSERT_EQ(BuildDoubleFisheyeProjection(DefaultDoubleFisheyeLens(false), w, w, h, &proj), RemapStatus::Ok);
    Image camera(w, h);
    ASSERT_EQ(ProjectFrame(proj, pano.ConstView(), camera.View()), RemapStatus::Ok);
    Image out0(w, h), out180(w, h);
    for (auto [rotation, out] : {std::pair<int, Image*>{0, &out0}, {180, &out180}}) {
        DoubleFisheyeTables t;
        DoubleFisheyeScratch scratch;
        ASSERT_EQ(BuildDoubleFisheyeTables(DefaultDoubleFisheyeLens(false), w, h, w, h, rotation, &t),
                  RemapStatus::Ok);
        ASSERT_EQ(RemapDoubleFisheye(t, camera.ConstView(), out->View(), &scratch), RemapStatus::Ok);
    }
    Image turned(w, h);
    // Turns out0 by half a turn: each pixel moves from (x, y) to (w-1-x, h-1-y).
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            turned.Y()[static_cast<size_t>(y) * w + x] = out0.YAt(w - 1 - x, h - 1 - y);
        }
    }
    // Luma PSNR over every row. The comparison is close rather than exact: 35 dB or more counts as
    // matching.
    const double psnr = LumaPsnr(turned, out180, 0, h);
    EXPECT_GE(psnr, 35.0) << "rotation 180 vs turned rotation 0: " << psnr << " dB";
}

} // namespace
} // namespace orbi::test
