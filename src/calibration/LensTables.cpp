/*
 * Decodes and checks the double-fisheye lens record and turns it into lookup tables; it also
 * builds the single-fisheye table from a bare circle. Parse and Serialize map the little-endian
 * 1652-byte record to DoubleFisheyeCameraPara and back at fixed offsets.
 * ValidateDoubleFisheyeCameraPara runs range, finiteness, lens-scale and alignment checks, and
 * BuildDoubleFisheyeTables repeats them before writing anything. The builders sample a LensCurve
 * ring by ring and scale it to the lens circle. Double-fisheye radii are also multiplied by a
 * per-azimuth profile from BuildRadiusProfile, and when feature pairs exist, lens-B directions are
 * remapped through Alignment.
 */
#include "calibration/LensTables.h"

#include "calibration/CalibrationCodes.h"
#include "calibration/LensCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace orbi {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;

// Assembles the value least significant byte first, so the result does not depend on host byte
// order. memcpy then reinterprets the 32 bits as a float.
float ReadFloat(const std::uint8_t* p) {
    const std::uint32_t bits = std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) |
                               (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::int32_t ReadInt(const std::uint8_t* p) {
    const std::uint32_t bits = std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) |
                               (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
    std::int32_t value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Inverse of ReadFloat: writes the float's bit pattern least significant byte first.
void WriteFloat(std::uint8_t* p, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

void WriteInt(std::uint8_t* p, std::int32_t value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// Clamp that also sends NaN to the low end, so a table never holds a position outside the frame.
template <typename T> T ClampInto(T v, T lo, T hi) {
    // !(v >= lo) is true both for v below lo and for NaN.
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}

// Integer part of a value that must fit the frame arithmetic; false for NaN, infinities and
// magnitudes no frame has.
bool IntegerPart(double v, int& out) {
    if (!std::isfinite(v) || std::fabs(v) > 1.0e8)
        return false;
    // The cast truncates toward zero: 959.7 becomes 959 and -0.5 becomes 0.
    out = static_cast<int>(v);
    return true;
}

constexpr float kAlignPi = 3.1415926535898f;

// A feature line lambda = k * psi + b in the panorama's angles.
struct Line {
    double k = 0;
    double b = 0;
    double At(double psi) const { return k * psi + b; }
};

struct FeatureAngles {
    float lambda1 = 0, psi1 = 0, lambda2 = 0, psi2 = 0;
};

// Maps panorama pixels to angles: x from 0 to 1920 gives lambda from -pi to pi, and y from 0 to
// 960 gives psi from pi to 0. Example: (960, 480) gives lambda 0 and psi pi/2.
FeatureAngles ToAngles(const FeatureLine& f) {
    FeatureAngles a;
    a.lambda1 = f.x1 * kAlignPi / 960.0f - kAlignPi;
    a.psi1 = kAlignPi - f.y1 * kAlignPi / 960.0f;
    a.lambda2 = f.x2 * kAlignPi / 960.0f - kAlignPi;
    a.psi2 = kAlignPi - f.y2 * kAlignPi / 960.0f;
    return a;
}

// Everything the alignment of lens B needs, prepared once per record.
struct Alignment {
    int n = 0;
    std::vector<Line> a;             // lines through the features as seen in lens A
    std::vector<Line> b;             // the same features in lens B
    std::vector<double> heightRatio; // psi1 of the lens-B feature over psi2 of the lens-A feature

    // False when the features are degenerate (zero-height lines, zero divisor, coinciding neighbours).
    bool Prepare(const DoubleFisheyeCameraPara& para) {
        n = para.lPointNum;
        a.assign(n, Line{});
        b.assign(n, Line{});
        heightRatio.assign(n, 0.0);
        const float twoPi = 2.0f * kAlignPi;
        // sigma is the angle of one feature slot when n features share the 1920-pixel width. 1920
        // / n is integer division, so n = 7 gives 274 pixels, about 0.285 pi.
        const float sigma = static_cast<float>(1920 / n) * kAlignPi / 960.0f;
        for (int i = 0; i < n; ++i) {
            FeatureAngles fa = ToAngles(para.mstPf1[i]);
            FeatureAngles fb = ToAngles(para.mstPf2[i]);
            if (i == 0) {
                // The first feature's lambdas that lie within one slot of +pi are moved down by 2
                // pi, so its lines sit left of their neighbours instead of across the seam.
                for (float* l : {&fb.lambda1, &fb.lambda2, &fa.lambda1}) {
                    if (*l >= kAlignPi - sigma)
                        *l -= twoPi;
                }
                if (fa.lambda1 >= kAlignPi - sigma)
                    fa.lambda1 -= twoPi;
            } else if (i == n - 1) {
                // In the same way, the last feature's lambdas at or below -sigma are moved up by 2
                // pi.
                for (float* l : {&fb.lambda1, &fb.lambda2, &fa.lambda1}) {
                    if (*l <= -sigma)
                        *l += twoPi;
                }
                if (fa.lambda1 <= -sigma)
                    fa.lambda1 += twoPi;
            }
            // Lines are written as lambda = k * psi + b, so the two ends must differ in psi.
            // fa.psi2 also divides heightRatio below, so it must not be zero.
            if (!(fb.psi1 != fb.psi2) || !(fa.psi1 != fa.psi2) || !(fa.psi2 != 0.0f))
                return false;
            b[i].k =
                (static_cast<double>(fb.lambda2) - fb.lambda1) / (static_cast<double>(fb.psi2) - fb.psi1);
            b[i].b = fb.lambda1 - b[i].k * fb.psi1;
            a[i].k =
                (static_cast<double>(fa.lambda2) - fa.lambda1) / (static_cast<double>(fa.psi2) - fa.psi1);
            a[i].b = fa.lambda1 - a[i].k * fa.psi1;
            // Apply multiplies a height by this ratio to find where the matching lens-B line is
            // read.
            heightRatio[i] = static_cast<double>(fb.psi1) / fa.psi2;
            if (!std::isfinite(a[i].k) || !std::isfinite(a[i].b) || !std::isfinite(b[i].k) ||
                !std::isfinite(b[i].b) || !std::isfinite(heightRatio[i]))
                return false;
        }
        // Apply divides by the gap between neighbouring A lines, and identical neighbours would
        // make that gap zero at every psi.
        for (int i = 0; i + 1 < n; ++i) {
            if (a[i].k == a[i + 1].k && a[i].b == a[i + 1].b)
                return false;
        }
        return true;
    }

    // (lambda, psi) of a lens-B direction -> aligned angles. False on a zero divisor.
    bool Apply(double lambda, double psi, double& lambdaOut, double& psiOut) const {
        constexpr double kTwoPi = 2.0 * kPi;
        int i = -1;
        // Looks for the band between A lines k and k + 1 that contains lambda at height psi; the
        // first such k wins.
        for (int k = 0; k + 1 < n; ++k) {
            if (a[k].At(psi) <= lambda && lambda <= a[k + 1].At(psi)) {
                i = k;
                break;
            }
        }
        int next = 0;
        double currentShift = 0.0; // added to line i (A and B)
        double nextShift = 0.0;    // added to the next line (A and B)
        if (i >= 0) {
            next = i + 1;
        } else {
            i = n - 1;
            next = 0;
            if (lambda < a[0].At(psi))
                currentShift = -kTwoPi;
            else
                nextShift = kTwoPi;
        }
        const double hi = psi * heightRatio[i];
        const double hn = psi * heightRatio[next];
        const double gi = b[i].At(hi) + currentShift;
        const double fn = b[next].At(hn) + nextShift;
        const double e = a[i].At(psi) + currentShift;
        const double m = a[next].At(psi) + nextShift;
        if (m - e == 0.0 || fn - gi == 0.0)
            return false;
        // Linearly maps lambda from the A band [e, m] to the B band [gi, fn]. Example: lambda == e
        // gives gi and psiOut == hi, and lambda == m gives fn and psiOut == hn.
        double aligned = gi + (lambda - e) * (fn - gi) / (m - e);
        // Results at or above pi are moved back by 2 pi.
        if (aligned >= 3.1415927)
            aligned -= 6.2831855;
        // psiOut blends the two scaled heights according to where aligned falls between gi and fn.
        psiOut = ((fn - aligned) * hi + (aligned - gi) * hn) / (fn - gi);
        lambdaOut = aligned;
        return std::isfinite(lambdaOut) && std::isfinite(psiOut);
    }
};

// Only the first lPointNum pairs, capped at kMaxFeaturePairs, are checked; unused slots may hold
// any value.
bool AllFinite(const DoubleFisheyeCameraPara& p) {
    const float values[] = {p.fFov,       p.stPoint1.x, p.stPoint1.y,      p.stPoint1.radius,
                            p.stPoint2.x, p.stPoint2.y, p.stPoint2.radius, p.fRatio};
    // Lens values are pixels of a 1920-wide frame and degrees: anything beyond a million is not
    // a measurement, and would overflow the frame arithmetic once scaled.
    for (float v : values) {
        if (!std::isfinite(v) || std::fabs(v) > 1.0e6f)
            return false;
    }
    if (p.lPointNum > 0) {
        for (int i = 0; i < p.lPointNum && i < kMaxFeaturePairs; ++i) {
            for (const FeatureLine* f : {&p.mstPf1[i], &p.mstPf2[i]}) {
                if (!std::isfinite(f->x1) || !std::isfinite(f->y1) || !std::isfinite(f->x2) ||
                    !std::isfinite(f->y2))
                    return false;
            }
        }
    }
    return true;
}

struct LensCircle {
    int cx = 0;
    int cy = 0;
    double radius = 0;
};

// Rescales the circle from the 1920-wide reference frame. Example: width 3840 gives s = 2, so a
// centre x of 480 becomes cx 960.
bool CircleInFrame(const FisheyeCircle& c, double s, LensCircle& out) {
    out.radius = static_cast<double>(c.radius) * s;
    return IntegerPart(c.x * s, out.cx) && IntegerPart(c.y * s, out.cy) && std::isfinite(out.radius);
}

} // namespace

bool ParseDoubleFisheyeCameraPara(const std::uint8_t* data, std::size_t size, DoubleFisheyeCameraPara& out) {
    // Offsets are: 12 opaque bytes, fov at 12, lens type at 16, two circles of three floats at 20
    // and 32, ratio at 44, count at 48, then 50 features of 16 bytes at 52 and again at 852,
    // ending at 852 + 800 = 1652. Bytes beyond 1652 are ignored.
    if (data == nullptr || size < kDoubleFisheyeParaSize)
        return false;
    DoubleFisheyeCameraPara p;
    std::memcpy(p.reserved.data(), data, p.reserved.size());
    p.fFov = ReadFloat(data + 12);
    p.lLensType = ReadInt(data + 16);
    p.stPoint1 = {ReadFloat(data + 20), ReadFloat(data + 24), ReadFloat(data + 28)};
    p.stPoint2 = {ReadFloat(data + 32), ReadFloat(data + 36), ReadFloat(data + 40)};
    p.fRatio = ReadFloat(data + 44);
    p.lPointNum = ReadInt(data + 48);
    // All 50 slots are read, whatever lPointNum says.
    for (int i = 0; i < kMaxFeaturePairs; ++i) {
        const std::uint8_t* f1 = data + 52 + 16 * i;
        const std::uint8_t* f2 = data + 852 + 16 * i;
        p.mstPf1[i] = {ReadFloat(f1), ReadFloat(f1 + 4), ReadFloat(f1 + 8), ReadFloat(f1 + 12)};
        p.mstPf2[i] = {ReadFloat(f2), ReadFloat(f2 + 4), ReadFloat(f2 + 8), ReadFloat(f2 + 12)};
    }
    // out is written only after every field has been read.
    out = p;
    return true;
}

void SerializeDoubleFisheyeCameraPara(const DoubleFisheyeCameraPara& p,
                                      std::array<std::uint8_t, kDoubleFisheyeParaSize>& out) {
    // The writes below use the same offsets as Parse.
    out.fill(0);
    std::memcpy(out.data(), p.reserved.data(), p.reserved.size());
    WriteFloat(out.data() + 12, p.fFov);
    WriteInt(out.data() + 16, p.lLensType);
    const float circles[6] = {p.stPoint1.x, p.stPoint1.y, p.stPoint1.radius,
                              p.stPoint2.x, p.stPoint2.y, p.stPoint2.radius};
    for (int i = 0; i < 6; ++i)
        WriteFloat(out.data() + 20 + 4 * i, circles[i]);
    WriteFloat(out.data() + 44, p.fRatio);
    WriteInt(out.data() + 48, p.lPointNum);
    for (int i = 0; i < kMaxFeaturePairs; ++i) {
        const FeatureLine& f1 = p.mstPf1[i];
        const FeatureLine& f2 = p.mstPf2[i];
        const float v1[4] = {f1.x1, f1.y1, f1.x2, f1.y2};
        const float v2[4] = {f2.x1, f2.y1, f2.x2, f2.y2};
        for (int k = 0; k < 4; ++k) {
            WriteFloat(out.data() + 52 + 16 * i + 4 * k, v1[k]);
            WriteFloat(out.data() + 852 + 16 * i + 4 * k, v2[k]);
        }
    }
}

int ValidateDoubleFisheyeCameraPara(const DoubleFisheyeCameraPara& para) {
    // lLensType is checked first because it selects the curve used below.
    if (para.lLensType < 0 || para.lLensType >= kLensCurveCount)
        return kCalibBadLensBlock;
    if (para.lPointNum > kMaxFeaturePairs)
        return kCalibBadLensBlock;
    if (!AllFinite(para))
        return kCalibBadLensBlock;
    // This is the curve radius at half the field of view with scale 1; the builders divide the
    // circle radius by it. Example: fFov 190 on curve 0 asks for 95 degrees, exactly its last
    // sample.
    const double unitRadius = LensCurve(para.lLensType, para.fFov / 2.0 * kDegree, 1.0);
    if (!std::isfinite(unitRadius) || unitRadius == 0.0)
        return kCalibBadLensBlock;
    // A zero or negative lPointNum means no alignment and no feature checks.
    if (para.lPointNum > 0) {
        Alignment alignment;
        if (!alignment.Prepare(para))
            return kCalibBadLensBlock;
    }
    return kCalibOk;
}

// Builds 48 control values around the azimuth, expands them into a 1920-entry ring, and samples
// the ring at the 180 table azimuths.
void BuildRadiusProfile(float fRatio, std::array<double, kLensTableColumns>& profile) {
    const float a = fRatio;
    const float step = 0.0018f;
    const float cap = a + 0.013f;
    float q[48];
    for (int k = 0; k < 48; ++k)
        q[k] = a;
    float v = a;
    // The rising ramp starts at index 27 and adds 0.0018 per step up to the cap a + 0.013. Seven
    // steps reach a + 0.0126; the eighth (0.0144) is capped, so indices 34..38 hold the cap.
    for (int k = 27; k <= 35; ++k) {
        v = v + step;
        q[k] = v < cap ? v : cap;
    }
    for (int k = 36; k <= 38; ++k)
        q[k] = cap;
    v = a;
    // The falling side runs backwards from 45: q[45] = a + 0.0018 up to q[39] = a + 0.0126. q[46]
    // and q[47] stay at a, so the ring returns to the base before wrapping to q[0].
    for (int k = 45; k >= 39; --k) {
        v = v + step;
        q[k] = v;
    }
    // thread_local gives each thread its own ring, so concurrent builds do not share it.
    static thread_local double ring[1921];
    for (int k = 0; k < 48; ++k) {
        const double qk = q[k];
        const double qn = q[(k + 1) % 48];
        // Each control value spans 40 ring entries and moves linearly toward the next (q[47]
        // toward q[0]). The offset places control k at entry 20 + 40k, wrapping modulo 1920.
        for (int j = 0; j < 40; ++j)
            ring[(20 + 40 * k + j) % 1920] = qk + j * (qn - qk) / 40.0;
    }
    ring[1920] = ring[1919];
    // Column i samples the ring at i * 1920 / 180 and blends the two nearest entries. Example: i =
    // 1 gives p = 10.67, so the result is one third ring[10] and two thirds ring[11].
    for (int i = 0; i < 180; ++i) {
        const double p = i * (1920.0 / 180.0);
        const int n = static_cast<int>(p);
        profile[i] = (n + 1 - p) * ring[n] + (p - n) * ring[n + 1];
    }
    // Column 180 repeats column 0 to close the circle, as the table columns do.
    profile[180] = profile[0];
}

void BuildSingleFisheyeTable(int frameWidth, int frameHeight, int cx, int cy, float radius,
                             LensTable& table) {
    // k scales curve 0 so that its last sample lands on the circle radius.
    const float k = radius / static_cast<float>(LensCurveRho(0)[kLensCurveSamples - 1]);
    const float delta = 2.0f * static_cast<float>(kPi) / 180.0f;
    // Clamp limits are the last pixel index; a width or height of 0 or less clamps to 0.
    const float maxX = static_cast<float>(frameWidth > 0 ? frameWidth - 1 : 0);
    const float maxY = static_cast<float>(frameHeight > 0 ? frameHeight - 1 : 0);
    // Row j lies 2j degrees from the axis. Row 48 (96 degrees) is past curve 0's last sample at 95
    // degrees, so it is extrapolated.
    for (int j = 0; j < kSingleFisheyeRows; ++j) {
        const float theta = static_cast<float>(j) * delta;
        const float rho = LensCurveSingle(theta, k);
        for (int c = 0; c < 180; ++c) {
            // Column 0 has cos 0 and sin -1, which points straight above the centre because y
            // grows downward. Each column then turns by -2 degrees.
            const float phi = 4.712389f - static_cast<float>(c) * delta;
            const float x = static_cast<float>(cx) + rho * std::cos(phi);
            const float y = static_cast<float>(cy) + rho * std::sin(phi);
            table[LensTableIndex(j, c)] = ClampInto(x, 0.0f, maxX);
            table[LensTableIndex(j, c) + 1] = ClampInto(y, 0.0f, maxY);
        }
        // Column 180 copies column 0, so the seam carries identical coordinates.
        table[LensTableIndex(j, 180)] = table[LensTableIndex(j, 0)];
        table[LensTableIndex(j, 180) + 1] = table[LensTableIndex(j, 0) + 1];
    }
}

int BuildDoubleFisheyeTables(const DoubleFisheyeCameraPara& para, int frameWidth, int frameHeight,
                             LensTable& tableA, LensTable& tableB) {
    (void)frameHeight; // the lens squares are frameWidth / 2 on each side
    if (ValidateDoubleFisheyeCameraPara(para) != kCalibOk)
        return kCalibBadLensBlock;
    // Record values are in a 1920-wide frame, and s rescales them to frameWidth.
    const double s = frameWidth / 1920.0;
    LensCircle lensA, lensB;
    if (!CircleInFrame(para.stPoint1, s, lensA) || !CircleInFrame(para.stPoint2, s, lensB))
        return kCalibBadLensBlock;
    // Each lens occupies an h x h square, so both coordinates clamp to 0..h-1 before table B
    // shifts x into the right half.
    const int h = frameWidth / 2;
    const double maxCoord = h > 0 ? h - 1 : 0;
    const int curve = para.lLensType;

    std::array<double, kLensTableColumns> profile{};
    BuildRadiusProfile(para.fRatio, profile);
    const double unitRadius = LensCurve(curve, para.fFov / 2.0 * kDegree, 1.0);
    // kA and kB make the curve at half the field of view equal each lens circle's radius.
    const double kA = lensA.radius / unitRadius;
    const double kB = lensB.radius / unitRadius;
    if (!std::isfinite(kA) || !std::isfinite(kB))
        return kCalibBadLensBlock;

    Alignment alignment;
    const bool align = para.lPointNum > 0;
    if (align && !alignment.Prepare(para))
        return kCalibBadLensBlock;

    // Built into scratch tables first so a refused record leaves the caller's tables untouched.
    static thread_local LensTable scratchA, scratchB;
    // In table A, row r lies at 2r degrees from the axis and column c at azimuth -2c degrees, with
    // the radius scaled by that column's profile.
    for (int r = 0; r < kDoubleFisheyeRows; ++r) {
        const double theta = r * 2.0 * kDegree;
        const double rho = LensCurve(curve, theta, kA);
        for (int c = 0; c < kLensTableColumns; ++c) {
            const double phi = -c * 2.0 * kDegree;
            const double radius = rho * profile[c];
            scratchA[LensTableIndex(r, c)] =
                static_cast<float>(ClampInto(lensA.cx + radius * std::cos(phi), 0.0, maxCoord));
            scratchA[LensTableIndex(r, c) + 1] =
                static_cast<float>(ClampInto(lensA.cy + radius * std::sin(phi), 0.0, maxCoord));
        }
    }
    // Table B row r - 39 uses theta = 180 - 2r degrees, so table row 0 is 102 degrees and row 51
    // is the lens axis. phi runs from -180 degrees in steps of +2 degrees per column.
    for (int r = 39; r <= 90; ++r) {
        const int row = r - 39;
        for (int c = 0; c < kLensTableColumns; ++c) {
            double theta = (180.0 - r * 2.0) * kDegree;
            double phi = (-180.0 + c * 2.0) * kDegree;
            if (align) {
                double lambda = 0, psi = 0;
                // Returning here skips the copy below, so the caller's tables keep their contents.
                if (!alignment.Apply(phi, theta, lambda, psi))
                    return kCalibBadLensBlock;
                phi = lambda;
                theta = psi;
            }
            const double radius = LensCurve(curve, theta, kB) * profile[c];
            const double x = ClampInto(lensB.cx + radius * std::cos(phi), 0.0, maxCoord);
            const double y = ClampInto(lensB.cy + radius * std::sin(phi), 0.0, maxCoord);
            // After clamping within the lens square, x moves into the right half of the frame by
            // h.
            scratchB[LensTableIndex(row, c)] = static_cast<float>(x + h);
            scratchB[LensTableIndex(row, c) + 1] = static_cast<float>(y);
        }
    }
    // LensTableIndex(52, 0) is all 18824 floats, so both tables are replaced whole.
    const std::size_t filled = LensTableIndex(kDoubleFisheyeRows, 0);
    std::copy(scratchA.begin(), scratchA.begin() + filled, tableA.begin());
    std::copy(scratchB.begin(), scratchB.begin() + filled, tableB.begin());
    return kCalibOk;
}

} // namespace orbi
