// Single-fisheye (camera type 1) remap: 24.8 fixed-point table and the 2x2 block resampler.
// Table rows are independent, so the same row builder serves the whole-table path (video: build
// once, remap every frame) and the banded one-shot path (photos: build a few rows, resample them,
// never holding the whole table).
#include "base/SamplePairs.h"
#include "stitching/RemapGeometry.h"

#include "stitching/FastLensCurve.h"
#include "stitching/LensAngles.h"
#include "stitching/ParallelRows.h"
#include "stitching/WideVectors.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace orbi {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr int kBandRows = 16;
using detail::AwayFromZero;

bool ValidRotation(int rotation) {
    return rotation == 0 || rotation == 90 || rotation == 180 || rotation == 270;
}

// Everything a table row needs, computed once per (lens, sizes, rotation).
struct SingleSetup {
    int srcWidth = 0, srcHeight = 0, outWidth = 0, outHeight = 0, rotation = 0;
    int cx = 0, cy = 0, radius = 0;
    float scale = 0;
    std::vector<float> rowAngle; // polar angle per row
    std::vector<float> colA;     // rotation 0/180: cos phi; 90/270: sin lambda (pushed off zero)
    std::vector<float> colB;     // rotation 0/180: sin phi; 90/270: cos lambda (pushed off zero)
};

RemapStatus PrepareSingle(const SingleFisheyeLens& lens, int srcWidth, int srcHeight, int outWidth,
                          int outHeight, int rotation, SingleSetup* setup) {
    if (!ValidRotation(rotation)) {
        return RemapStatus::BadRotation;
    }
    if (srcWidth < 2 || srcHeight < 2 || outWidth < 2 || outHeight < 2 || srcWidth > (1 << 22) ||
        srcHeight > (1 << 22) || outWidth > 100000 || outHeight > 100000) {
        return RemapStatus::BadSize;
    }
    if (!(lens.radius > 0) || !std::isfinite(lens.radius) || !std::isfinite(lens.centreX) ||
        !std::isfinite(lens.centreY)) {
        return RemapStatus::BadLens;
    }
    SingleSetup& s = *setup;
    s.srcWidth = srcWidth;
    s.srcHeight = srcHeight;
    s.outWidth = outWidth;
    s.outHeight = outHeight;
    s.rotation = rotation;
    // The lens circle is measured on a 1920x1080 frame whose lens image sits 240 pixels in from
    // the left; other frame sizes scale it by their height.
    const float k = static_cast<float>(srcHeight) / 1080.0f;
    s.cx = static_cast<int>((lens.centreX - 240.0f) * k);
    s.cy = static_cast<int>(lens.centreY * k);
    s.radius = static_cast<int>(lens.radius * k);
    s.scale = static_cast<float>(s.radius) / kSingleFisheyeLastRadius;
    const float delta = 2.0f * kPi / static_cast<float>(outWidth);
    try {
        s.rowAngle.resize(outHeight);
        s.colA.resize(outWidth);
        s.colB.resize(outWidth);
    } catch (const std::bad_alloc&) {
        return RemapStatus::NoMemory;
    }
    // Angles are accumulated in single precision, row by row and column by column.
    if (rotation == 0 || rotation == 180) {
        float theta = rotation == 0 ? 0.0f : kPi;
        for (int r = 0; r < outHeight; ++r) {
            s.rowAngle[r] = theta;
            theta = rotation == 0 ? theta + delta : theta - delta;
        }
        float phi = rotation == 0 ? 2.0f * kPi : 0.0f;
        for (int c = 0; c < outWidth; ++c) {
            s.colA[c] = std::cos(phi);
            s.colB[c] = std::sin(phi);
            phi = rotation == 0 ? phi - delta : phi + delta;
        }
    } else {
        float lambda = rotation == 90 ? -kPi : kPi;
        for (int c = 0; c < outWidth; ++c) {
            s.colA[c] = static_cast<float>(AwayFromZero(std::sin(static_cast<double>(lambda))));
            s.colB[c] = static_cast<float>(AwayFromZero(std::cos(static_cast<double>(lambda))));
            lambda = rotation == 90 ? lambda + delta : lambda - delta;
        }
        float theta = rotation == 90 ? kPi : 0.0f;
        for (int r = 0; r < outHeight; ++r) {
            s.rowAngle[r] = theta;
            theta = rotation == 90 ? theta - delta : theta + delta;
        }
    }
    return RemapStatus::Ok;
}

#if defined(__x86_64__) && defined(__GNUC__)
bool HaveAvx2() {
    return RemapVectorKernels();
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// One table row of the lens-axis-vertical layouts, eight entries a step: the scalar builder's
// single-precision multiply and add (no fused form: the target has none) and its checks, so the
// entries are the same. Returns the first column left to the scalar loop.
__attribute__((target("avx2"))) int PolarRowAvx2(const float* colA, const float* colB, float rad, float cx,
                                                 float cy, float srcW, float srcH, int32_t maxX, int32_t maxY,
                                                 int w, int32_t* row) {
    const __m256 r = _mm256_set1_ps(rad), x0 = _mm256_set1_ps(cx), y0 = _mm256_set1_ps(cy);
    const __m256 zero = _mm256_setzero_ps(), wide = _mm256_set1_ps(srcW), high = _mm256_set1_ps(srcH);
    const __m256 k256 = _mm256_set1_ps(256.0f);
    const __m256i mx = _mm256_set1_epi32(maxX), my = _mm256_set1_epi32(maxY), none = _mm256_set1_epi32(-1);
    int c = 0;
    for (; c + 8 <= w; c += 8) {
        const __m256 x = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(colA + c), r), x0);
        const __m256 y = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(colB + c), r), y0);
        const __m256 in = _mm256_and_ps(
            _mm256_and_ps(_mm256_cmp_ps(x, zero, _CMP_GE_OQ), _mm256_cmp_ps(y, zero, _CMP_GE_OQ)),
            _mm256_and_ps(_mm256_cmp_ps(x, wide, _CMP_LE_OQ), _mm256_cmp_ps(y, high, _CMP_LE_OQ)));
        const __m256i fx = _mm256_cvttps_epi32(_mm256_mul_ps(x, k256));
        const __m256i fy = _mm256_cvttps_epi32(_mm256_mul_ps(y, k256));
        const __m256i bad = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), fx), _mm256_cmpgt_epi32(fx, mx)),
            _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), fy), _mm256_cmpgt_epi32(fy, my)));
        const __m256i keep = _mm256_andnot_si256(bad, _mm256_castps_si256(in));
        const __m256i X = _mm256_blendv_epi8(none, fx, keep), Y = _mm256_blendv_epi8(none, fy, keep);
        const __m256i lo = _mm256_unpacklo_epi32(X, Y), hi = _mm256_unpackhi_epi32(X, Y); // 0 1 4 5 | 2 3 6 7
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 2 * c), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 2 * c + 8),
                            _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    return c;
}
#endif

#define ORBI_SINGLE_PASS inline __attribute__((always_inline))

// The lens-axis-horizontal rows in passes the compiler turns into vector code (selects instead of
// branches; the plain, AVX2 and AVX-512 builds give the same entries).

// The angle off the lens axis of every column, in single precision for the lens curve.
ORBI_SINGLE_PASS void AngleRowBody(int n, double sn, const float* __restrict colB, float* __restrict angle) {
    for (int c = 0; c < n; ++c) {
        angle[c] = static_cast<float>(detail::AcosSelect(sn * colB[c]));
    }
}

// Table entries of a row from the lens radius of every column: the position around the centre at
// the direction whose cosine and sine are b/m and cos(theta)/m, in 24.8 fixed point, or -1 when it
// lies outside the frame.
ORBI_SINGLE_PASS void AxisRowBody(int n, double sn, double cs, const float* __restrict colA,
                                  const float* __restrict radius, float scale, int cx, int cy, int srcWidth,
                                  int srcHeight, int32_t maxX, int32_t maxY, int32_t* __restrict row) {
    const float lastX = static_cast<float>(srcWidth - 1), lastY = static_cast<float>(srcHeight - 1);
    for (int c = 0; c < n; ++c) {
        const double b = sn * colA[c];
        const double m = std::sqrt(cs * cs + b * b);
        const double rad = static_cast<double>(radius[c]) * scale;
        const float x = static_cast<float>(cx + rad * (b / m));
        const float y = static_cast<float>(cy + rad * (cs / m));
        const bool inside = (x >= 0.0f) & (y >= 0.0f) & (x <= lastX) & (y <= lastY);
        const int32_t fx = static_cast<int32_t>((inside ? x : 0.0f) * 256.0f);
        const int32_t fy = static_cast<int32_t>((inside ? y : 0.0f) * 256.0f);
        const bool keep = inside & (fx >= 0) & (fx <= maxX) & (fy >= 0) & (fy <= maxY);
        row[2 * c] = keep ? fx : -1;
        row[2 * c + 1] = keep ? fy : -1;
    }
}

void AngleRowPlain(int n, double sn, const float* colB, float* angle) {
    AngleRowBody(n, sn, colB, angle);
}
void AxisRowPlain(int n, double sn, double cs, const float* colA, const float* radius, float scale, int cx,
                  int cy, int srcWidth, int srcHeight, int32_t maxX, int32_t maxY, int32_t* row) {
    AxisRowBody(n, sn, cs, colA, radius, scale, cx, cy, srcWidth, srcHeight, maxX, maxY, row);
}
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void AngleRowAvx2(int n, double sn, const float* colB, float* angle) {
    AngleRowBody(n, sn, colB, angle);
}
__attribute__((target("avx2"))) void AxisRowAvx2(int n, double sn, double cs, const float* colA,
                                                 const float* radius, float scale, int cx, int cy,
                                                 int srcWidth, int srcHeight, int32_t maxX, int32_t maxY,
                                                 int32_t* row) {
    AxisRowBody(n, sn, cs, colA, radius, scale, cx, cy, srcWidth, srcHeight, maxX, maxY, row);
}
ORBI_TARGET_AVX512 void AngleRowAvx512(int n, double sn, const float* colB, float* angle) {
    AngleRowBody(n, sn, colB, angle);
}
ORBI_TARGET_AVX512 void AxisRowAvx512(int n, double sn, double cs, const float* colA, const float* radius,
                                      float scale, int cx, int cy, int srcWidth, int srcHeight, int32_t maxX,
                                      int32_t maxY, int32_t* row) {
    AxisRowBody(n, sn, cs, colA, radius, scale, cx, cy, srcWidth, srcHeight, maxX, maxY, row);
}
#endif

void AngleRow(int n, double sn, const float* colB, float* angle) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (detail::WideVectorKernels()) {
        AngleRowAvx512(n, sn, colB, angle);
        return;
    }
    if (HaveAvx2()) {
        AngleRowAvx2(n, sn, colB, angle);
        return;
    }
#endif
    AngleRowPlain(n, sn, colB, angle);
}

void AxisRow(int n, double sn, double cs, const float* colA, const float* radius, float scale, int cx, int cy,
             int srcWidth, int srcHeight, int32_t maxX, int32_t maxY, int32_t* row) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (detail::WideVectorKernels()) {
        AxisRowAvx512(n, sn, cs, colA, radius, scale, cx, cy, srcWidth, srcHeight, maxX, maxY, row);
        return;
    }
    if (HaveAvx2()) {
        AxisRowAvx2(n, sn, cs, colA, radius, scale, cx, cy, srcWidth, srcHeight, maxX, maxY, row);
        return;
    }
#endif
    AxisRowPlain(n, sn, cs, colA, radius, scale, cx, cy, srcWidth, srcHeight, maxX, maxY, row);
}

// Writes rows [r0, r1) of the table to xy (row r0 first). Every entry is written. With `dark`, a
// row whose every pixel lies outside the lens image (the polar angle is beyond the lens) is only
// marked there (dark[r - r0] = true), its entries left unwritten.
void BuildSingleRows(const SingleSetup& s, int r0, int r1, int32_t* xy, bool* dark = nullptr) {
    const detail::FastLensCurve<float>& curve = detail::SingleFisheyeCurve();
    // Work rows of the lens-axis-horizontal layouts: the angle off the axis and its lens radius.
    std::vector<float> angle, radius;
    if (s.rotation == 90 || s.rotation == 270) {
        angle.resize(s.outWidth);
        radius.resize(s.outWidth);
    }
    const int w = s.outWidth;
    const int32_t maxX = (s.srcWidth - 1) * 256, maxY = (s.srcHeight - 1) * 256;
    auto store = [&](int32_t* e, float x, float y) {
        // Anything not inside (including NaN) is marked outside.
        e[0] = e[1] = -1;
        if (!(x >= 0.0f) || !(y >= 0.0f) || !(x <= static_cast<float>(s.srcWidth)) ||
            !(y <= static_cast<float>(s.srcHeight))) {
            return;
        }
        const int32_t fx = static_cast<int32_t>(x * 256.0f), fy = static_cast<int32_t>(y * 256.0f);
        if (fx < 0 || fx > maxX || fy < 0 || fy > maxY) {
            return;
        }
        e[0] = fx;
        e[1] = fy;
    };
    for (int r = r0; r < r1; ++r) {
        int32_t* row = xy + 2 * static_cast<size_t>(r - r0) * w;
        if (s.rotation == 0 || s.rotation == 180) {
            const float rad = curve(s.rowAngle[r]) * s.scale;
            if (dark != nullptr) {
                dark[r - r0] = static_cast<float>(s.radius) <= rad;
            }
            if (static_cast<float>(s.radius) <= rad) {
                if (dark == nullptr) {
                    std::fill(row, row + 2 * static_cast<size_t>(w), -1);
                }
                continue;
            }
            int c = 0;
#if defined(__x86_64__) && defined(__GNUC__)
            if (HaveAvx2()) {
                c = PolarRowAvx2(s.colA.data(), s.colB.data(), rad, static_cast<float>(s.cx),
                                 static_cast<float>(s.cy), static_cast<float>(s.srcWidth),
                                 static_cast<float>(s.srcHeight), maxX, maxY, w, row);
            }
#endif
            for (; c < w; ++c) {
                store(row + 2 * c, s.colA[c] * rad + static_cast<float>(s.cx),
                      s.colB[c] * rad + static_cast<float>(s.cy));
            }
            continue;
        }
        if (dark != nullptr) {
            dark[r - r0] = false;
        }
        // Lens axis horizontal: angle off the axis, and the direction around it whose cosine and
        // sine are b/m and cos(theta)/m.
        const double th = s.rowAngle[r];
        const double sn = detail::ClampedSinTheta(th);
        const double cs = std::cos(th);
        AngleRow(w, sn, s.colB.data(), angle.data());
        curve.Evaluate(angle.data(), radius.data(), w);
        AxisRow(w, sn, cs, s.colA.data(), radius.data(), s.scale, s.cx, s.cy, s.srcWidth, s.srcHeight, maxX,
                maxY, row);
    }
}

bool ViewsMatch(int srcW, int srcH, int outW, int outH, const ConstPlanarView& src, const PlanarView& dst) {
    if (src.y == nullptr || src.cb == nullptr || src.cr == nullptr || dst.y == nullptr || dst.cb == nullptr ||
        dst.cr == nullptr) {
        return false;
    }
    return src.width == srcW && src.height == srcH && dst.width == outW && dst.height == outH &&
           src.yStride >= src.width && src.cbStride >= (src.width + 1) / 2 &&
           src.crStride >= (src.width + 1) / 2 && dst.yStride >= dst.width &&
           dst.cbStride >= (dst.width + 1) / 2 && dst.crStride >= (dst.width + 1) / 2;
}

bool Matches(const FixedRemapTable& table, const ConstPlanarView& src, const PlanarView& dst) {
    return table.width > 0 && table.height > 0 &&
           table.xy.size() == static_cast<size_t>(table.width) * table.height * 2 &&
           ViewsMatch(table.srcWidth, table.srcHeight, table.width, table.height, src, dst);
}

// Bilinear luma at a 24.8 position; the right/lower neighbour is only read with a non-zero weight
// so a position on the last column or row never reads past the plane.
inline uint8_t SampleLuma(const ConstPlanarView& src, int32_t X, int32_t Y) {
    const int i = X >> 8, fx = X & 255;
    const int j = Y >> 8, fy = Y & 255;
    const uint8_t* row0 = src.y + static_cast<ptrdiff_t>(j) * src.yStride;
    const uint8_t* row1 = fy != 0 ? row0 + src.yStride : row0;
    const int i1 = fx != 0 ? i + 1 : i;
    const uint32_t top = row0[i] * (256u - fx) + row0[i1] * static_cast<uint32_t>(fx);
    const uint32_t bottom = row1[i] * (256u - fx) + row1[i1] * static_cast<uint32_t>(fx);
    return static_cast<uint8_t>((top * (256u - fy) + bottom * static_cast<uint32_t>(fy) + 32768u) >> 16);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ORBI_SINGLE_AVX2 1

// Luma of eight consecutive output pixels from their 24.8 table entries at e, with SampleLuma's
// integer arithmetic (the lower row is read only with a non-zero weight, as there); outside pixels
// 0. Returns false, writing nothing, when a read could pass offset lastSafe of the plane.
__attribute__((target("avx2"))) bool Luma8Avx2(const uint8_t* sy, int ys, int64_t lastSafe, const int32_t* e,
                                               uint8_t* out) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e + 8));
    const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    const __m256i xs = _mm256_permutevar8x32_epi32(
        _mm256_castps_si256(
            _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0))),
        order);
    const __m256i ysv = _mm256_permutevar8x32_epi32(
        _mm256_castps_si256(
            _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(3, 1, 3, 1))),
        order);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i outside = _mm256_cmpgt_epi32(zero, xs);
    const __m256i X = _mm256_andnot_si256(outside, xs), Y = _mm256_andnot_si256(outside, ysv);
    const __m256i byte = _mm256_set1_epi32(0xff);
    const __m256i fx = _mm256_and_si256(X, byte), fy = _mm256_and_si256(Y, byte);
    const __m256i stride = _mm256_set1_epi32(ys);
    const __m256i off0 =
        _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(Y, 8), stride), _mm256_srli_epi32(X, 8));
    const __m256i off1 = _mm256_add_epi32(off0, _mm256_andnot_si256(_mm256_cmpeq_epi32(fy, zero), stride));
    const __m256i over = _mm256_cmpgt_epi32(off1, _mm256_set1_epi32(static_cast<int>(lastSafe)));
    if (!_mm256_testz_si256(over, over)) {
        return false;
    }
    const __m256i q0 = detail::LoadSamplePairs(sy, off0);
    const __m256i q1 = detail::LoadSamplePairs(sy, off1);
    const __m256i k256 = _mm256_set1_epi32(256);
    const __m256i gx = _mm256_sub_epi32(k256, fx), gy = _mm256_sub_epi32(k256, fy);
    const __m256i top =
        _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(q0, byte), gx),
                         _mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(q0, 8), byte), fx));
    const __m256i bottom =
        _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(q1, byte), gx),
                         _mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(q1, 8), byte), fx));
    // top*(256-fy) + bottom*fy + 32768 stays below 2^25: no lane overflows.
    const __m256i sum =
        _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(top, gy), _mm256_mullo_epi32(bottom, fy)),
                         _mm256_set1_epi32(32768));
    const __m256i v = _mm256_andnot_si256(outside, _mm256_srli_epi32(sum, 16));
    const __m256i words = _mm256_packus_epi32(v, v);
    const __m128i w = _mm_unpacklo_epi64(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(w, w));
    return true;
}
#endif

#ifdef ORBI_SINGLE_AVX2
// Chroma of eight 2x2 blocks: the 24.8 table entries of 16 consecutive output columns start at e (the
// first column even); each block takes the samples under its top-left pixel, 128 where that pixel is
// outside, as the scalar loop does. Offsets are 32-bit (the caller checks the planes fit).
__attribute__((target("avx2"))) void Chroma8Avx2(const int32_t* e, const ConstPlanarView& src, uint8_t* cbo,
                                                 uint8_t* cro) {
    // Entries of the even columns 0, 2, ..., 14, then X and Y apart, in column order.
    const __m256i evenPairs = _mm256_setr_epi32(0, 1, 4, 5, 0, 1, 4, 5);
    const __m256i* v = reinterpret_cast<const __m256i*>(e);
    const __m256i a = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(v), evenPairs);
    const __m256i b = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(v + 1), evenPairs);
    const __m256i c = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(v + 2), evenPairs);
    const __m256i d = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(v + 3), evenPairs);
    const __m256 p = _mm256_castsi256_ps(_mm256_permute2x128_si256(a, b, 0x20));
    const __m256 q = _mm256_castsi256_ps(_mm256_permute2x128_si256(c, d, 0x20));
    const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    const __m256i X = _mm256_permutevar8x32_epi32(
        _mm256_castps_si256(_mm256_shuffle_ps(p, q, _MM_SHUFFLE(2, 0, 2, 0))), order);
    const __m256i Y = _mm256_permutevar8x32_epi32(
        _mm256_castps_si256(_mm256_shuffle_ps(p, q, _MM_SHUFFLE(3, 1, 3, 1))), order);
    const __m256i outside = _mm256_cmpgt_epi32(_mm256_setzero_si256(), X);
    const __m256i ci = _mm256_srli_epi32(_mm256_andnot_si256(outside, X), 9);
    const __m256i cj = _mm256_srli_epi32(_mm256_andnot_si256(outside, Y), 9);
    alignas(32) int32_t offB[8], offR[8], out[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(offB),
                       _mm256_add_epi32(_mm256_mullo_epi32(cj, _mm256_set1_epi32(src.cbStride)), ci));
    _mm256_store_si256(reinterpret_cast<__m256i*>(offR),
                       _mm256_add_epi32(_mm256_mullo_epi32(cj, _mm256_set1_epi32(src.crStride)), ci));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out), outside);
    for (int m = 0; m < 8; ++m) {
        cbo[m] = out[m] == 0 ? src.cb[offB[m]] : 128;
        cro[m] = out[m] == 0 ? src.cr[offR[m]] : 128;
    }
}
#endif

// Output rows [r0, r1) (r0 even) from table rows given at xy (row r0 first): luma per pixel, then
// one chroma fetch per 2x2 block, from the sample under the block's top-left pixel. Rows marked in
// `dark` are wholly outside: black, and neutral chroma under an even one.
void ResampleSingleRows(const int32_t* xy, int r0, int r1, const ConstPlanarView& src, const PlanarView& dst,
                        const bool* dark = nullptr) {
    const int w = dst.width;
#ifdef ORBI_SINGLE_AVX2
    const bool vector = HaveAvx2() && static_cast<int64_t>(src.height) * src.yStride < (int64_t{1} << 31);
    const int64_t lastSafe = static_cast<int64_t>(src.height - 1) * src.yStride + src.width - 4;
    const bool vectorChroma =
        HaveAvx2() && static_cast<int64_t>((src.height + 1) / 2) * std::max(src.cbStride, src.crStride) <
                          (int64_t{1} << 31);
#endif
    for (int r = r0; r < r1; ++r) {
        const int32_t* e = xy + 2 * static_cast<size_t>(r - r0) * w;
        uint8_t* yo = dst.y + static_cast<ptrdiff_t>(r) * dst.yStride;
        if (dark != nullptr && dark[r - r0]) {
            std::memset(yo, 0, static_cast<size_t>(w));
            if (((r - r0) & 1) == 0) {
                std::memset(dst.cb + static_cast<ptrdiff_t>(r / 2) * dst.cbStride, 128,
                            static_cast<size_t>(w + 1) / 2);
                std::memset(dst.cr + static_cast<ptrdiff_t>(r / 2) * dst.crStride, 128,
                            static_cast<size_t>(w + 1) / 2);
            }
            continue;
        }
        int c = 0;
#ifdef ORBI_SINGLE_AVX2
        if (vector) {
            for (; c + 8 <= w; c += 8) {
                if (!Luma8Avx2(src.y, src.yStride, lastSafe, e + 2 * c, yo + c)) {
                    for (int k = c; k < c + 8; ++k) {
                        yo[k] = e[2 * k] >= 0 ? SampleLuma(src, e[2 * k], e[2 * k + 1]) : 0;
                    }
                }
            }
        }
#endif
        for (; c < w; ++c) {
            yo[c] = e[2 * c] >= 0 ? SampleLuma(src, e[2 * c], e[2 * c + 1]) : 0;
        }
        if (((r - r0) & 1) != 0) {
            continue;
        }
        uint8_t* cbOut = dst.cb + static_cast<ptrdiff_t>(r / 2) * dst.cbStride;
        uint8_t* crOut = dst.cr + static_cast<ptrdiff_t>(r / 2) * dst.crStride;
        int k = 0;
#ifdef ORBI_SINGLE_AVX2
        if (vectorChroma) {
            for (; k + 16 <= w; k += 16) {
                Chroma8Avx2(e + 2 * k, src, cbOut + (k >> 1), crOut + (k >> 1));
            }
        }
#endif
        for (; k < w; k += 2) {
            const int32_t X = e[2 * k], Y = e[2 * k + 1];
            if (X >= 0) {
                const ptrdiff_t ci = (X >> 8) >> 1, cj = (Y >> 8) >> 1;
                cbOut[k >> 1] = src.cb[cj * src.cbStride + ci];
                crOut[k >> 1] = src.cr[cj * src.crStride + ci];
            } else {
                cbOut[k >> 1] = 128;
                crOut[k >> 1] = 128;
            }
        }
    }
}

} // namespace

RemapStatus BuildSingleFisheyeTable(const SingleFisheyeLens& lens, int srcWidth, int srcHeight, int outWidth,
                                    int outHeight, int rotation, FixedRemapTable* table, int threads) {
    if (table == nullptr) {
        return RemapStatus::BadSize;
    }
    SingleSetup s;
    const RemapStatus st = PrepareSingle(lens, srcWidth, srcHeight, outWidth, outHeight, rotation, &s);
    if (st != RemapStatus::Ok) {
        return st;
    }
    try {
        table->xy.resize(static_cast<size_t>(outWidth) * outHeight * 2);
    } catch (const std::bad_alloc&) {
        table->xy.clear();
        return RemapStatus::NoMemory;
    }
    table->width = outWidth;
    table->height = outHeight;
    table->srcWidth = srcWidth;
    table->srcHeight = srcHeight;
    int32_t* xy = table->xy.data();
    detail::ParallelRows(outHeight, threads, 1, [&](int begin, int end) {
        BuildSingleRows(s, begin, end, xy + 2 * static_cast<size_t>(begin) * outWidth);
    });
    return RemapStatus::Ok;
}

RemapStatus RemapSingleFisheyeScalar(const FixedRemapTable& table, const ConstPlanarView& src,
                                     const PlanarView& dst) {
    if (!Matches(table, src, dst)) {
        return RemapStatus::BadSize;
    }
    for (int r = 0; r < dst.height; ++r) {
        for (int c = 0; c < dst.width; ++c) {
            const size_t k = static_cast<size_t>(r) * table.width + c;
            const int32_t X = table.xy[2 * k], Y = table.xy[2 * k + 1];
            const bool inside = X >= 0 && Y >= 0;
            dst.y[static_cast<ptrdiff_t>(r) * dst.yStride + c] = inside ? SampleLuma(src, X, Y) : 0;
            if ((r & 1) == 0 && (c & 1) == 0) {
                uint8_t cb = 128, cr = 128;
                if (inside) {
                    const int ci = (X >> 8) / 2, cj = (Y >> 8) / 2;
                    cb = src.cb[static_cast<ptrdiff_t>(cj) * src.cbStride + ci];
                    cr = src.cr[static_cast<ptrdiff_t>(cj) * src.crStride + ci];
                }
                dst.cb[static_cast<ptrdiff_t>(r / 2) * dst.cbStride + c / 2] = cb;
                dst.cr[static_cast<ptrdiff_t>(r / 2) * dst.crStride + c / 2] = cr;
            }
        }
    }
    return RemapStatus::Ok;
}

RemapStatus RemapSingleFisheye(const FixedRemapTable& table, const ConstPlanarView& src,
                               const PlanarView& dst, int threads) {
    if (!Matches(table, src, dst)) {
        return RemapStatus::BadSize;
    }
    const int32_t* xy = table.xy.data();
    const int w = dst.width;
    detail::ParallelRows(dst.height, threads, 2, [&](int begin, int end) {
        ResampleSingleRows(xy + 2 * static_cast<size_t>(begin) * w, begin, end, src, dst);
    });
    return RemapStatus::Ok;
}

RemapStatus RemapSingleFisheyeRows(const FixedRemapTable& table, const ConstPlanarView& src,
                                   const PlanarView& dst, int rowBegin, int rowEnd) {
    if (!Matches(table, src, dst) || rowBegin < 0 || (rowBegin & 1) != 0 || rowEnd < rowBegin ||
        rowEnd > table.height) {
        return RemapStatus::BadSize;
    }
    ResampleSingleRows(table.xy.data() + 2 * static_cast<size_t>(rowBegin) * table.width, rowBegin, rowEnd,
                       src, dst);
    return RemapStatus::Ok;
}

RemapStatus SingleFisheyeCoveredRect(const SingleFisheyeLens& lens, int srcWidth, int srcHeight, int outWidth,
                                     int outHeight, int rotation, CoveredRect* rect) {
    if (rect == nullptr) {
        return RemapStatus::BadSize;
    }
    SingleSetup s;
    const RemapStatus st = PrepareSingle(lens, srcWidth, srcHeight, outWidth, outHeight, rotation, &s);
    if (st != RemapStatus::Ok) {
        return st;
    }
    std::vector<int32_t> row;
    std::vector<uint8_t> shared;
    try {
        row.resize(2 * static_cast<size_t>(outWidth));
        shared.assign(static_cast<size_t>(outWidth), 1);
    } catch (const std::bad_alloc&) {
        return RemapStatus::NoMemory;
    }
    // The same table rows the remap uses, one at a time.
    auto inside = [&](int c) { return row[2 * static_cast<size_t>(c)] >= 0; };
    CoveredRect out;
    if (rotation == 0 || rotation == 180) {
        // The lens radius grows with the angle off the axis: the rows it covers all round are one band
        // from the axis side (the top with the axis up). Their count, by bisection.
        auto whole = [&](int k) {
            const int r = rotation == 0 ? k : outHeight - 1 - k;
            BuildSingleRows(s, r, r + 1, row.data());
            for (int c = 0; c < outWidth; ++c) {
                if (!inside(c)) {
                    return false;
                }
            }
            return true;
        };
        int lo = 0, hi = outHeight;
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            if (whole(mid - 1)) {
                lo = mid;
            } else {
                hi = mid - 1;
            }
        }
        out.width = lo > 0 ? outWidth : 0;
        out.height = lo;
        out.top = rotation == 0 ? 0 : outHeight - lo;
    } else {
        for (int r = 0; r < outHeight; ++r) {
            BuildSingleRows(s, r, r + 1, row.data());
            for (int c = 0; c < outWidth; ++c) {
                shared[static_cast<size_t>(c)] &= inside(c) ? 1 : 0;
            }
        }
        for (int c = 0; c < outWidth;) {
            int end = c;
            while (end < outWidth && shared[static_cast<size_t>(end)]) {
                ++end;
            }
            if (end - c > out.width) {
                out.left = c;
                out.width = end - c;
            }
            c = end + 1;
        }
        out.height = out.width > 0 ? outHeight : 0;
    }
    *rect = out;
    return RemapStatus::Ok;
}

RemapStatus RemapSingleFisheyeDirect(const SingleFisheyeLens& lens, const ConstPlanarView& src,
                                     const PlanarView& dst, int rotation, int threads) {
    SingleSetup s;
    const RemapStatus st = PrepareSingle(lens, src.width, src.height, dst.width, dst.height, rotation, &s);
    if (st != RemapStatus::Ok) {
        return st;
    }
    if (!ViewsMatch(src.width, src.height, dst.width, dst.height, src, dst)) {
        return RemapStatus::BadSize;
    }
    const int bands = (dst.height + kBandRows - 1) / kBandRows;
    std::atomic<bool> outOfMemory{false};
    detail::ParallelRows(bands, threads, 1, [&](int begin, int end) {
        UninitialisedVector<int32_t> band;
        try {
            band.resize(static_cast<size_t>(kBandRows) * dst.width * 2);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
            return;
        }
        bool dark[kBandRows];
        for (int b = begin; b < end; ++b) {
            const int r0 = b * kBandRows, r1 = std::min(dst.height, r0 + kBandRows);
            BuildSingleRows(s, r0, r1, band.data(), dark);
            ResampleSingleRows(band.data(), r0, r1, src, dst, dark);
        }
    });
    return outOfMemory ? RemapStatus::NoMemory : RemapStatus::Ok;
}

} // namespace orbi
