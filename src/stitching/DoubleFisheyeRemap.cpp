// Double-fisheye (camera type 2) remap: per-lens float tables (their rows: DoubleFisheyeRows.h),
// the bilinear resampler, and the blend that joins the two lens images.
#include "base/SamplePairs.h"
#include "stitching/LargeBuffer.h"
#include "stitching/RemapGeometry.h"

#include "stitching/DoubleFisheyeHeadStart.h"
#include "stitching/DoubleFisheyeRows.h"
#include "stitching/FastLensCurve.h"
#include "stitching/LensAngles.h"
#include "stitching/ParallelRows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace orbi {

namespace {

using detail::kPi;

// Folds the lens model number into three codes: 0 and 1 stay as they are, and any other value,
// negative ones included, becomes 2.
int ModelCode(int32_t model) {
    return model == 0 ? 0 : (model == 1 ? 1 : 2);
}

// The radial gain per output column: 48 control values around a cyclic 1920-sample curve, raised
// over one sector by up to 0.013, sampled at out_w columns.
std::vector<float> GainCurve(float a, int outWidth) {
    // Worked values: rise[i] is a + 0.0018 * i, and rise[7] = a + 0.0126 stays below the cap a +
    // 0.013. So k holds a at 0..26 and 46..47, climbs through 27..33, sits at a + 0.013 at 34..38,
    // and mirrors the climb down at 39..45.
    float k[48];
    float rise[8];
    rise[0] = a;
    for (int i = 1; i <= 7; ++i) {
        rise[i] = std::min(rise[i - 1] + 0.0018f, a + 0.013f);
    }
    for (int i = 0; i <= 26; ++i) {
        k[i] = a;
    }
    // k[39 + 7 - i] writes the rise backwards: i = 1 lands at 45 and i = 7 lands at 39, so the
    // falling edge is the rising one reversed.
    for (int i = 1; i <= 7; ++i) {
        k[26 + i] = rise[i];     // 27..33 rising
        k[39 + 7 - i] = rise[i]; // 39..45 falling
    }
    for (int i = 34; i <= 38; ++i) {
        k[i] = a + 0.013f;
    }
    k[46] = k[47] = a;
    // One spare sample past 1919 lets the interpolation below read f[idx + 1] when idx is 1919,
    // without wrapping.
    float f[1921];
    // Control value s covers the 40 samples from 20 + 40 * s and ramps linearly towards k[s + 1].
    // The modulo wraps the last control value: s = 47 covers samples 1900..1919 and then 0..19,
    // blending back to k[0].
    for (int s = 0; s < 48; ++s) {
        const float next = k[(s + 1) % 48];
        for (int t = 0; t < 40; ++t) {
            f[(20 + 40 * s + t) % 1920] = k[s] + static_cast<float>(t) * (next - k[s]) / 40.0f;
        }
    }
    f[1920] = f[1919];
    std::vector<float> gain(outWidth);
    for (int i = 0; i < outWidth; ++i) {
        // Output columns are spread evenly over the 1920 samples. For outWidth 3840, column 1
        // gives pos 0.5, so idx 0 and t 0.5: the mean of f[0] and f[1].
        const float pos = static_cast<float>(i) * 1920.0f / static_cast<float>(outWidth);
        const int idx = std::min(static_cast<int>(pos), 1919);
        const float t = pos - static_cast<float>(idx);
        gain[i] = f[idx] + t * (f[idx + 1] - f[idx]);
    }
    return gain;
}

} // namespace

// Checks the geometry and turns the lens description into pixel constants for this source and
// output size. *constants is written only when every check passes, so on failure the caller's
// previous value stays.
RemapStatus ComputeDoubleFisheyeConstants(const DoubleFisheyeLens& lens, int srcWidth, int srcHeight,
                                          int outWidth, int outHeight, int rotation,
                                          DoubleFisheyeConstants* constants) {
    if (constants == nullptr) {
        return RemapStatus::BadSize;
    }
    if (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) {
        return RemapStatus::BadRotation;
    }
    // Both images must be exactly 2:1 with at least 8 source columns and 4 output rows. The 2^20
    // cap keeps the products of these sizes well inside the int and size_t arithmetic used later.
    if (srcWidth < 8 || srcWidth != 2 * srcHeight || outHeight < 4 || outWidth != 2 * outHeight ||
        srcWidth > (1 << 20) || outWidth > (1 << 20)) {
        return RemapStatus::BadSize;
    }
    // The negated comparisons also reject NaN in the field of view and in the radii.
    if (!(lens.fieldOfView > 180.0f && lens.fieldOfView < 360.0f) || !(lens.radius1 > 0) ||
        !(lens.radius2 > 0) || lens.segmentCount < 0 || lens.segmentCount > 50) {
        return RemapStatus::BadLens;
    }
    DoubleFisheyeConstants k;
    k.model = ModelCode(lens.model);
    // Lens positions are given on a 1920-wide frame and scaled to the real source, then truncated.
    // For a 3840-wide source, centre1X 480 becomes 960 and radius1 470.6 becomes 941.
    const double s = srcWidth / 1920.0;
    k.centreX[0] = static_cast<int>(lens.centre1X * s);
    k.centreY[0] = static_cast<int>(lens.centre1Y * s);
    k.radius[0] = static_cast<int>(lens.radius1 * s);
    k.centreX[1] = static_cast<int>(lens.centre2X * s);
    k.centreY[1] = static_cast<int>(lens.centre2Y * s);
    k.radius[1] = static_cast<int>(lens.radius2 * s);
    const double fov = lens.fieldOfView;
    // edge is the lens curve's radius at half the field of view with unit scale. Dividing each
    // pixel radius by it gives the scale that puts the field-of-view edge on the lens circle.
    const double edge = DoubleFisheyeLensRadius(fov / 2.0 * kPi / 180.0, k.model, 1.0);
    if (!(edge > 0) || k.radius[0] <= 0 || k.radius[1] <= 0) {
        return RemapStatus::BadLens;
    }
    k.scale[0] = k.radius[0] / edge;
    k.scale[1] = k.radius[1] / edge;
    // Unrotated, the map spans fov/180 of the output height, rounded down to even. With outHeight
    // 1920 and fov 200: 2133.3 becomes 2132 columns. Rotated by 90 or 270, with fov 200 the height
    // is 1920 * 200 / 360 = 1066.7, which becomes 1066 rows.
    if (rotation == 0 || rotation == 180) {
        k.mapHeight = outHeight;
        k.mapWidth = static_cast<int>(outHeight * fov / 180.0) & ~1;
    } else {
        k.mapHeight = static_cast<int>(outHeight * fov / 360.0) & ~1;
        k.mapWidth = outWidth;
    }
    if (k.mapWidth < 2 || k.mapHeight < 2) {
        return RemapStatus::BadSize;
    }
    // The gain vector is the only allocation here; failing to get it is reported as NoMemory
    // instead of letting the exception out.
    try {
        k.gain = GainCurve(lens.baseGain, outWidth);
    } catch (const std::bad_alloc&) {
        return RemapStatus::NoMemory;
    }
    *constants = std::move(k);
    return RemapStatus::Ok;
}

// Copies the geometry from the prepared rows and sizes both tables to two floats (x, y) per map
// pixel. On NoMemory the geometry fields of *t are already overwritten while the tables may be
// only partly sized.
RemapStatus detail::AllocateDoubleFisheyeTables(const detail::DoubleFisheyeRows& s, DoubleFisheyeTables* t) {
    t->rotation = s.rotation;
    t->srcWidth = s.srcWidth;
    t->srcHeight = s.srcHeight;
    t->halfWidth = s.halfWidth;
    t->outWidth = s.outWidth;
    t->outHeight = s.outHeight;
    t->mapWidth = s.k.mapWidth;
    t->mapHeight = s.k.mapHeight;
    const size_t entries = static_cast<size_t>(t->mapWidth) * t->mapHeight;
    try {
        t->gain = s.k.gain;
        // Reserving first lets ReserveLarge pick the storage before resize fills in the entries.
        ReserveLarge(t->lens1, entries * 2);
        ReserveLarge(t->lens2, entries * 2);
        t->lens1.resize(entries * 2);
        t->lens2.resize(entries * 2);
    } catch (const std::bad_alloc&) {
        return RemapStatus::NoMemory;
    }
    return RemapStatus::Ok;
}

// Reports whether tables kept from earlier pictures can serve these rows. It compares the sizes
// and rotation, plus the table lengths, so tables of a different geometry are rebuilt instead of
// read out of range.
bool detail::TablesFit(const detail::DoubleFisheyeRows& s, const DoubleFisheyeTables& t) {
    const size_t entries = static_cast<size_t>(s.k.mapWidth) * s.k.mapHeight;
    return t.rotation == s.rotation && t.srcWidth == s.srcWidth && t.srcHeight == s.srcHeight &&
           t.outWidth == s.outWidth && t.outHeight == s.outHeight && t.mapWidth == s.k.mapWidth &&
           t.mapHeight == s.k.mapHeight && t.lens1.size() == 2 * entries && t.lens2.size() == 2 * entries;
}

// Builds both whole lens tables up front, splitting map rows over threads, for later use by
// RemapDoubleFisheye.
RemapStatus BuildDoubleFisheyeTables(const DoubleFisheyeLens& lens, int srcWidth, int srcHeight, int outWidth,
                                     int outHeight, int rotation, DoubleFisheyeTables* tables, int threads) {
    if (tables == nullptr) {
        return RemapStatus::BadSize;
    }
    detail::DoubleFisheyeRows s(lens);
    RemapStatus st =
        detail::PrepareDoubleFisheyeRows(lens, srcWidth, srcHeight, outWidth, outHeight, rotation, &s);
    if (st != RemapStatus::Ok) {
        return st;
    }
    // The tables are built in a local and moved into *tables only on success, so a failure leaves
    // the caller's tables as they were.
    DoubleFisheyeTables t;
    st = detail::AllocateDoubleFisheyeTables(s, &t);
    if (st != RemapStatus::Ok) {
        return st;
    }
    const int mapW = t.mapWidth;
    const size_t entries = static_cast<size_t>(t.mapWidth) * t.mapHeight;
    // Each chunk of rows [begin, end) writes its own slice, two floats per column from row begin
    // on, so no two threads touch the same entries.
    detail::ParallelRows(t.mapHeight, threads, 1, [&](int begin, int end) {
        detail::BuildDoubleFisheyeRows(s, begin, end, t.lens1.data() + 2 * static_cast<size_t>(begin) * mapW,
                                       t.lens2.data() + 2 * static_cast<size_t>(begin) * mapW);
    });
    // Some rotations store each table's (x, y) pairs in reverse order. RemapDoubleFisheyeDirect
    // builds band by band and gets the same layout from BuildDoubleFisheyeBand.
    if (detail::TablesReversed(rotation)) {
        detail::ReverseTablePairs(t.lens1.data(), entries);
        detail::ReverseTablePairs(t.lens2.data(), entries);
    }
    *tables = std::move(t);
    return RemapStatus::Ok;
}

namespace {

struct Planes {
    uint8_t* y;
    uint8_t* cb;
    uint8_t* cr;
};

// Size of a 4:2:0 image with chroma planes of rounded-up half size: for 5 x 3 that is 15 + 2 * (3
// * 2) = 27 bytes.
size_t PlanarSize(int w, int h) {
    const size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    return static_cast<size_t>(w) * h + 2 * cw * ch;
}

// Lays luma, then Cb, then Cr back to back in buf, with strides equal to the plane widths; buf
// must hold PlanarSize(w, h) bytes.
PlanarView PackedView(UninitialisedVector<uint8_t>& buf, int w, int h) {
    PlanarView v;
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    v.y = buf.data();
    v.cb = v.y + static_cast<size_t>(w) * h;
    v.cr = v.cb + static_cast<size_t>(cw) * ch;
    v.yStride = w;
    v.cbStride = v.crStride = cw;
    v.width = w;
    v.height = h;
    return v;
}

// Accepts the source only with all three planes present, the tables' exact source size, strides
// that hold a row, and both tables of the full map length.
bool SourceMatches(const DoubleFisheyeTables& t, const ConstPlanarView& src) {
    return src.y != nullptr && src.cb != nullptr && src.cr != nullptr && src.width == t.srcWidth &&
           src.height == t.srcHeight && src.yStride >= src.width && src.cbStride >= (src.width + 1) / 2 &&
           src.crStride >= (src.width + 1) / 2 && t.mapWidth > 0 && t.mapHeight > 0 &&
           t.lens1.size() == static_cast<size_t>(t.mapWidth) * t.mapHeight * 2 &&
           t.lens2.size() == t.lens1.size();
}

bool ViewFits(const PlanarView& v, int w, int h) {
    return v.y != nullptr && v.cb != nullptr && v.cr != nullptr && v.width == w && v.height == h &&
           v.yStride >= w && v.cbStride >= (w + 1) / 2 && v.crStride >= (w + 1) / 2;
}

// One output pixel of the float bilinear filter; -1 when the position is outside the half image.
inline int SampleHalf(const ConstPlanarView& src, int x0, float hi, float x, float y) {
    // The negated test also sends NaN coordinates to -1. hi is halfWidth - 2, so x and y at most
    // hi keep the taps at i + 1 and j + 1 within halfWidth - 1.
    if (!(x >= 0.0f && y >= 0.0f && x <= hi && y <= hi)) {
        return -1;
    }
    // Casting truncates towards zero, which equals floor here because negative positions were
    // rejected above.
    const int i = static_cast<int>(x), j = static_cast<int>(y);
    const float fx = x - static_cast<float>(i), fy = y - static_cast<float>(j);
    const uint8_t* p0 = src.y + static_cast<ptrdiff_t>(j) * src.yStride + x0 + i;
    const uint8_t* p1 = p0 + src.yStride;
    const float v =
        fy * (fx * p1[1] + (1.0f - fx) * p1[0]) + (1.0f - fy) * (fx * p0[1] + (1.0f - fx) * p0[0]);
    // Truncation, not rounding: a filtered value of 200.9 gives 200. The AVX2 path truncates the
    // same way so both paths give equal bytes.
    return static_cast<int>(v);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ORBI_RESAMPLE_AVX2 1

bool HaveAvx2() {
    return RemapVectorKernels();
}

// Luma of eight consecutive map pixels whose table entries start at e, with SampleHalf's arithmetic
// step for step in single precision (no fused multiply-add: the target has none), so the bytes equal
// the scalar filter's; outside pixels 0. Returns false, writing nothing, when a load could read
// past offset lastSafe of the luma plane (the scalar loop then takes these pixels).
__attribute__((target("avx2"))) bool Luma8Avx2(const uint8_t* sy, int ys, int x0, float hi, int64_t lastSafe,
                                               const float* e, uint8_t* out) {
    // Eight consecutive map pixels take 16 floats, so this reads e[0..15]; the caller calls it
    // only when c + 8 <= colEnd.
    const __m256 a = _mm256_loadu_ps(e), b = _mm256_loadu_ps(e + 8); // x0 y0 x1 y1 ... x7 y7
    // Deinterleave: within each 128-bit half, then put the halves in order.
    const __m256 xs = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)); // x0 x1 x4 x5 | x2 x3 x6 x7
    const __m256 ysv = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    __m256 x = _mm256_permutevar8x32_ps(xs, order);
    __m256 y = _mm256_permutevar8x32_ps(ysv, order);
    const __m256 zero = _mm256_setzero_ps(), top = _mm256_set1_ps(hi);
    const __m256 inside =
        _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(x, zero, _CMP_GE_OQ), _mm256_cmp_ps(y, zero, _CMP_GE_OQ)),
                      _mm256_and_ps(_mm256_cmp_ps(x, top, _CMP_LE_OQ), _mm256_cmp_ps(y, top, _CMP_LE_OQ)));
    // Masking an outside lane to 0 makes its offset x0, a valid sample, so the gather below needs
    // no special case; its result is cleared again before the store.
    x = _mm256_and_ps(x, inside); // outside lanes read the plane's first samples
    y = _mm256_and_ps(y, inside);
    const __m256i i = _mm256_cvttps_epi32(x), j = _mm256_cvttps_epi32(y);
    const __m256i stride = _mm256_set1_epi32(ys);
    const __m256i off =
        _mm256_add_epi32(_mm256_mullo_epi32(j, stride), _mm256_add_epi32(i, _mm256_set1_epi32(x0)));
    // One lane past lastSafe sends all eight pixels back to the caller's scalar code, which checks
    // each pixel itself.
    const __m256i over = _mm256_cmpgt_epi32(off, _mm256_set1_epi32(static_cast<int>(lastSafe)));
    if (!_mm256_testz_si256(over, over)) {
        return false;
    }
    __m256i q0, q1;
    detail::LoadSamplePairRows(sy, off, ys, &q0, &q1);
    const __m256i byte = _mm256_set1_epi32(0xff);
    // Each 32-bit word from LoadSamplePairRows is read here as two neighbouring bytes: the low
    // byte is the left tap and the next byte the right tap, for the row in q0 and the row below in
    // q1.
    const __m256 p00 = _mm256_cvtepi32_ps(_mm256_and_si256(q0, byte));
    const __m256 p01 = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(q0, 8), byte));
    const __m256 p10 = _mm256_cvtepi32_ps(_mm256_and_si256(q1, byte));
    const __m256 p11 = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(q1, 8), byte));
    const __m256 fx = _mm256_sub_ps(x, _mm256_cvtepi32_ps(i)), fy = _mm256_sub_ps(y, _mm256_cvtepi32_ps(j));
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 gx = _mm256_sub_ps(one, fx), gy = _mm256_sub_ps(one, fy);
    // fy * (fx * p11 + (1 - fx) * p10) + (1 - fy) * (fx * p01 + (1 - fx) * p00)
    const __m256 lower = _mm256_add_ps(_mm256_mul_ps(fx, p11), _mm256_mul_ps(gx, p10));
    const __m256 upper = _mm256_add_ps(_mm256_mul_ps(fx, p01), _mm256_mul_ps(gx, p00));
    const __m256 v = _mm256_add_ps(_mm256_mul_ps(fy, lower), _mm256_mul_ps(gy, upper));
    // Inside lanes hold 0..255, so the two saturating packs below leave them unchanged; masked
    // outside lanes become 0, as the scalar loop writes.
    const __m256i n = _mm256_and_si256(_mm256_cvttps_epi32(v), _mm256_castps_si256(inside));
    // packus works within each 128-bit half, so the four 16-bit words of each half are joined with
    // unpacklo before the final pack to eight bytes.
    const __m256i words = _mm256_packus_epi32(n, n);
    const __m128i w = _mm_unpacklo_epi64(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(w, w));
    return true;
}

// Chroma of eight 2x2 blocks: the table entries of 16 consecutive map columns start at e (the first
// column even); each block takes the samples under its top-left pixel, 128 where that pixel is
// outside, as the scalar loop does. Offsets are 32-bit (the caller checks the planes fit).
__attribute__((target("avx2"))) void Chroma8Avx2(const float* e, int x0, float hi, const ConstPlanarView& src,
                                                 uint8_t* cbo, uint8_t* cro) {
    // Pairs of the even columns 0, 2, ..., 14, then x and y apart, in column order.
    const __m256i evenPairs = _mm256_setr_epi32(0, 1, 4, 5, 0, 1, 4, 5);
    // Indices 0, 1, 4, 5 pick the (x, y) pairs of the first and third column of each four, so
    // after the 128-bit join p and q hold just the even columns.
    const __m256 a = _mm256_permutevar8x32_ps(_mm256_loadu_ps(e), evenPairs);
    const __m256 b = _mm256_permutevar8x32_ps(_mm256_loadu_ps(e + 8), evenPairs);
    const __m256 c = _mm256_permutevar8x32_ps(_mm256_loadu_ps(e + 16), evenPairs);
    const __m256 d = _mm256_permutevar8x32_ps(_mm256_loadu_ps(e + 24), evenPairs);
    const __m256 p = _mm256_permute2f128_ps(a, b, 0x20); // x0 y0 x2 y2 | x4 y4 x6 y6
    const __m256 q = _mm256_permute2f128_ps(c, d, 0x20); // x8 y8 x10 y10 | x12 y12 x14 y14
    const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    const __m256 x = _mm256_permutevar8x32_ps(_mm256_shuffle_ps(p, q, _MM_SHUFFLE(2, 0, 2, 0)), order);
    const __m256 y = _mm256_permutevar8x32_ps(_mm256_shuffle_ps(p, q, _MM_SHUFFLE(3, 1, 3, 1)), order);
    const __m256 zero = _mm256_setzero_ps(), top = _mm256_set1_ps(hi);
    const __m256 inside =
        _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(x, zero, _CMP_GE_OQ), _mm256_cmp_ps(y, zero, _CMP_GE_OQ)),
                      _mm256_and_ps(_mm256_cmp_ps(x, top, _CMP_LE_OQ), _mm256_cmp_ps(y, top, _CMP_LE_OQ)));
    // The chroma column is (x0 + trunc(x)) / 2, and the row is trunc(y) / 2. All of these are
    // non-negative for inside lanes and 0-based for masked ones, so the logical shift equals the
    // scalar division.
    const __m256i ci = _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_cvttps_epi32(_mm256_and_ps(x, inside)), _mm256_set1_epi32(x0)), 1);
    const __m256i cj = _mm256_srli_epi32(_mm256_cvttps_epi32(_mm256_and_ps(y, inside)), 1);
    alignas(32) int32_t offB[8], offR[8], in[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(offB),
                       _mm256_add_epi32(_mm256_mullo_epi32(cj, _mm256_set1_epi32(src.cbStride)), ci));
    _mm256_store_si256(reinterpret_cast<__m256i*>(offR),
                       _mm256_add_epi32(_mm256_mullo_epi32(cj, _mm256_set1_epi32(src.crStride)), ci));
    _mm256_store_si256(reinterpret_cast<__m256i*>(in), _mm256_castps_si256(inside));
    // The plane reads are scalar so that outside lanes are never read, and each lane uses its own
    // plane's stride.
    for (int m = 0; m < 8; ++m) {
        cbo[m] = in[m] != 0 ? src.cb[offB[m]] : 128;
        cro[m] = in[m] != 0 ? src.cr[offR[m]] : 128;
    }
}
#endif

// Map rows [begin, end) (begin even) from table rows given at rows (row `begin` first), map columns
// [colBegin, colEnd) (colBegin even) only; the others are not written. `out` holds map rows
// firstRow (even) onwards.
void ResampleRows(int halfWidth, int mapWidth, const float* rows, int x0, const ConstPlanarView& src,
                  const PlanarView& out, int begin, int end, int firstRow, int colBegin, int colEnd) {
    // The same bound as SampleHalf: positions above halfWidth - 2 count as outside.
    const float hi = static_cast<float>(halfWidth - 2);
    const int w = mapWidth;
#ifdef ORBI_RESAMPLE_AVX2
    // Offsets in the vector registers are 32-bit; the last one whose reads surely stay inside.
    const bool vector =
        HaveAvx2() && src.height >= 2 && static_cast<int64_t>(src.height) * src.yStride < (int64_t{1} << 31);
    // Offsets up to this bound are taken by the vector loads; larger ones, the last rows and the
    // last few columns of the plane, fall back to the scalar filter.
    const int64_t lastSafe = static_cast<int64_t>(src.height - 2) * src.yStride + src.width - 4;
    const int64_t chromaRows = (src.height + 1) / 2;
    const bool vectorChroma =
        HaveAvx2() && chromaRows * std::max(src.cbStride, src.crStride) < (int64_t{1} << 31);
#endif
    for (int r = begin; r < end; ++r) {
        // rows starts at table row begin, so the table row is indexed relative to begin, while the
        // output row is indexed relative to firstRow.
        const float* e = rows + 2 * static_cast<size_t>(r - begin) * w;
        uint8_t* yo = out.y + static_cast<ptrdiff_t>(r - firstRow) * out.yStride;
        int c = colBegin;
#ifdef ORBI_RESAMPLE_AVX2
        if (vector) {
            // Luma goes eight columns at a time. When Luma8Avx2 declines a group, the same eight
            // columns are filtered one by one, so every column in [colBegin, colEnd) is written
            // either way.
            for (; c + 8 <= colEnd; c += 8) {
                if (!Luma8Avx2(src.y, src.yStride, x0, hi, lastSafe, e + 2 * c, yo + c)) {
                    for (int k = c; k < c + 8; ++k) {
                        const int v = SampleHalf(src, x0, hi, e[2 * k], e[2 * k + 1]);
                        yo[k] = v < 0 ? 0 : static_cast<uint8_t>(v);
                    }
                }
            }
        }
#endif
        for (; c < colEnd; ++c) {
            const int v = SampleHalf(src, x0, hi, e[2 * c], e[2 * c + 1]);
            yo[c] = v < 0 ? 0 : static_cast<uint8_t>(v);
        }
        // 4:2:0 output: chroma is written only on even map rows, counted absolutely. firstRow must
        // be even so that (r - firstRow) / 2 falls on the right chroma row.
        if ((r & 1) != 0) {
            continue;
        }
        // Chroma sample k / 2 takes the source chroma under map pixel (k, r), its top-left luma
        // pixel; odd columns and odd rows add nothing.
        uint8_t* cbo = out.cb + static_cast<ptrdiff_t>((r - firstRow) / 2) * out.cbStride;
        uint8_t* cro = out.cr + static_cast<ptrdiff_t>((r - firstRow) / 2) * out.crStride;
        int k = colBegin;
#ifdef ORBI_RESAMPLE_AVX2
        if (vectorChroma) {
            for (; k + 16 <= colEnd; k += 16) {
                Chroma8Avx2(e + 2 * k, x0, hi, src, cbo + k / 2, cro + k / 2);
            }
        }
#endif
        // Finishes the columns the 16-wide vector steps left, two map columns per chroma sample,
        // starting from an even column.
        for (; k < colEnd; k += 2) {
            const float x = e[2 * k], y = e[2 * k + 1];
            if (!(x >= 0.0f && y >= 0.0f && x <= hi && y <= hi)) {
                cbo[k / 2] = 128;
                cro[k / 2] = 128;
                continue;
            }
            const ptrdiff_t ci = (x0 + static_cast<int>(x)) / 2;
            const ptrdiff_t cj = static_cast<int>(y) / 2;
            cbo[k / 2] = src.cb[cj * src.cbStride + ci];
            cro[k / 2] = src.cr[cj * src.crStride + ci];
        }
    }
}

// Rows [rowBegin, rowEnd) of a plane joined per output column; the lens planes l1 and l2 hold rows
// firstRow onwards.
void JoinHorizontal(const DoubleFisheyeJoinPlan& plan, const uint8_t* l1, const uint8_t* l2, int width,
                    int rows, int firstRow, uint8_t* out, int outStride, int outRows, int rowBegin,
                    int rowEnd) {
    // Lens planes are packed, row stride equal to width, and both are read for the same map row,
    // since in this join each output row uses map row r of each lens. Rows past the map or the
    // output are skipped.
    for (int r = rowBegin; r < rowEnd && r < outRows && r < rows; ++r) {
        const uint8_t* p1 = l1 + static_cast<size_t>(r - firstRow) * width;
        const uint8_t* p2 = l2 + static_cast<size_t>(r - firstRow) * width;
        uint8_t* o = out + static_cast<ptrdiff_t>(r) * outStride;
        for (int s = 0; s < plan.segmentCount; ++s) {
            const DoubleFisheyeJoinSegment& seg = plan.segments[s];
            const uint8_t* pa = seg.lensA == 1 ? p1 : p2;
            uint8_t* os = o + seg.begin;
            if (seg.lensB == 0) {
                // A plain copy when the segment's whole run lies inside the map. Otherwise each
                // tap goes through plan.Index, which maps the run onto map columns.
                if (seg.startA >= 0 && seg.startA + seg.count <= plan.mapExtent) {
                    std::memcpy(os, pa + seg.startA, static_cast<size_t>(seg.count));
                    continue;
                }
                for (int t = 0; t < seg.count; ++t) {
                    os[t] = pa[plan.Index(seg.startA, t)];
                }
                continue;
            }
            const uint8_t* pb = seg.lensB == 1 ? p1 : p2;
            // Linear cross-fade from lens A to lens B along the segment, rounded to the nearest
            // byte; WeightB(t) gives B's share at step t.
            for (int t = 0; t < seg.count; ++t) {
                const float wt = plan.WeightB(t);
                const float v =
                    pa[plan.Index(seg.startA, t)] * (1.0f - wt) + pb[plan.Index(seg.startB, t)] * wt;
                os[t] = static_cast<uint8_t>(static_cast<int>(v + 0.5f));
            }
        }
    }
}

// Rows [rowBegin, rowEnd) of a plane joined per output row.
void JoinVertical(const DoubleFisheyeJoinPlan& plan, const uint8_t* l1, const uint8_t* l2, int width,
                  uint8_t* out, int outStride, int outWidth, int rowBegin, int rowEnd) {
    // Rows are copied or blended whole, cut to the narrower of map and output width. Each segment
    // covers output rows [seg.begin, seg.begin + seg.count), limited to this thread's [rowBegin,
    // rowEnd).
    const int cols = std::min(width, outWidth);
    for (int s = 0; s < plan.segmentCount; ++s) {
        const DoubleFisheyeJoinSegment& seg = plan.segments[s];
        const uint8_t* pa = seg.lensA == 1 ? l1 : l2;
        const uint8_t* pb = seg.lensB == 1 ? l1 : l2;
        const int n = plan.blend;
        for (int r = std::max(rowBegin, seg.begin); r < rowEnd && r < seg.begin + seg.count; ++r) {
            const int t = r - seg.begin;
            uint8_t* o = out + static_cast<ptrdiff_t>(r) * outStride;
            const uint8_t* ra = pa + static_cast<size_t>(plan.Index(seg.startA, t)) * width;
            if (seg.lensB == 0) {
                std::memcpy(o, ra, cols);
                continue;
            }
            const uint8_t* rb = pb + static_cast<size_t>(plan.Index(seg.startB, t)) * width;
            for (int c = 0; c < cols; ++c) {
                // Integer cross-fade over n rows. With n = 64 and t = 16, the row is (48 * a + 16
                // * b) / 64, three quarters lens A. A blend segment's count is n, so with n = 0
                // this line is never reached.
                o[c] = static_cast<uint8_t>((ra[c] * (n - t) + rb[c] * t) / n);
            }
        }
    }
}

} // namespace

namespace {
RemapStatus PrepareScratch(int mapWidth, int mapHeight, DoubleFisheyeScratch* scratch);
}

DoubleFisheyeJoinPlan PlanDoubleFisheyeJoin(int rotation, int mapWidth, int mapHeight, int outWidth,
                                            int outHeight, int blend) {
    DoubleFisheyeJoinPlan plan;
    // Rotations 0 and 180 join the lenses side by side along output columns; 90 and 270 stack them
    // along output rows.
    plan.horizontal = rotation != 90 && rotation != 270;
    plan.mapExtent = std::max(1, plan.horizontal ? mapWidth : mapHeight);
    plan.outExtent = std::max(0, plan.horizontal ? outWidth : outHeight);
    int at = 0;
    // Segments are cut at the end of the output; the last one runs up to it.
    auto add = [&](int count, int lensA, int startA, int lensB, int startB) {
        count = std::clamp(count, 0, plan.outExtent - at);
        plan.segments[plan.segmentCount++] = {at, count, lensA, startA, lensB, startB};
        at += count;
    };
    if (plan.horizontal) {
        const int width = mapWidth, rows = mapHeight;
        // Example, taking 64 as the blend: map 2132 x 1920, output 3840 wide, over 212, d 32. This
        // gives 928 columns of lens 2 from 1066, a 64-column blend, 1856 of lens 1 from 138,
        // another 64-column blend, then the last 928 of lens 2 from 138.
        const int over = width - rows;
        const int a = std::max(0, std::min(blend, over));
        const int d = a / 2;
        plan.blend = a;
        add(rows / 2 - d, 2, width / 2, 0, 0);
        add(2 * d, 2, width / 2 + rows / 2 - d, 1, over / 2 - d);
        add(rows - 2 * d, 1, over / 2 + d, 0, 0);
        add(2 * d, 1, over / 2 + rows - d, 2, over / 2 - d);
        add(plan.outExtent - at, 2, over / 2 + d, 0, 0);
    } else {
        const int rows = mapHeight, outRows = outHeight;
        const int topLens = rotation == 90 ? 2 : 1, bottomLens = 3 - topLens;
        // The blend is at most the rows the two lenses share and is kept even. Example: 1066 map
        // rows, 1920 output rows, blend 64. That gives 928 rows of the top lens, 64 blended rows
        // (bottom lens from row 74), then 928 rows of the bottom lens from row 138.
        const int n = std::max(0, std::min(blend, 2 * rows - outRows)) & ~1;
        const int firstBlend = outRows / 2 - n / 2;
        plan.blend = n;
        add(firstBlend, topLens, 0, 0, 0);
        add(n, topLens, firstBlend, bottomLens, rows - n / 2 - outRows / 2);
        add(plan.outExtent - at, bottomLens, firstBlend + n - outRows + rows, 0, 0);
    }
    return plan;
}

RemapStatus PrepareDoubleFisheyeScratch(const DoubleFisheyeTables& tables, DoubleFisheyeScratch* scratch) {
    // PrepareScratch dereferences scratch and sizes from the map, so null and empty tables stop
    // here.
    if (scratch == nullptr || tables.mapWidth <= 0 || tables.mapHeight <= 0) {
        return RemapStatus::BadSize;
    }
    return PrepareScratch(tables.mapWidth, tables.mapHeight, scratch);
}

RemapStatus ResampleDoubleFisheyeLensScalar(const DoubleFisheyeTables& t, int lens,
                                            const ConstPlanarView& src, const PlanarView& out) {
    // A single-threaded, per-pixel version of ResampleDoubleFisheyeLens. Luma uses SampleHalf's
    // formula and chroma the top-left rule, so both give the same bytes.
    if ((lens != 1 && lens != 2) || !SourceMatches(t, src) || !ViewFits(out, t.mapWidth, t.mapHeight)) {
        return RemapStatus::BadSize;
    }
    const float* table = lens == 1 ? t.lens1.data() : t.lens2.data();
    const int x0 = lens == 1 ? 0 : t.halfWidth;
    const float hi = static_cast<float>(t.halfWidth - 2);
    for (int r = 0; r < t.mapHeight; ++r) {
        for (int c = 0; c < t.mapWidth; ++c) {
            const size_t k = static_cast<size_t>(r) * t.mapWidth + c;
            const float x = table[2 * k], y = table[2 * k + 1];
            const bool inside = x >= 0.0f && y >= 0.0f && x <= hi && y <= hi;
            int v = 0;
            if (inside) {
                const int i = static_cast<int>(x), j = static_cast<int>(y);
                const float fx = x - i, fy = y - j;
                auto p = [&](int jj, int ii) {
                    return static_cast<float>(src.y[static_cast<ptrdiff_t>(jj) * src.yStride + x0 + ii]);
                };
                v = static_cast<int>(fy * (fx * p(j + 1, i + 1) + (1 - fx) * p(j + 1, i)) +
                                     (1 - fy) * (fx * p(j, i + 1) + (1 - fx) * p(j, i)));
            }
            out.y[static_cast<ptrdiff_t>(r) * out.yStride + c] = static_cast<uint8_t>(v);
            if (r % 2 == 0 && c % 2 == 0) {
                uint8_t cb = 128, cr = 128;
                if (inside) {
                    const int ci = (x0 + static_cast<int>(x)) / 2, cj = static_cast<int>(y) / 2;
                    cb = src.cb[static_cast<ptrdiff_t>(cj) * src.cbStride + ci];
                    cr = src.cr[static_cast<ptrdiff_t>(cj) * src.crStride + ci];
                }
                out.cb[static_cast<ptrdiff_t>(r / 2) * out.cbStride + c / 2] = cb;
                out.cr[static_cast<ptrdiff_t>(r / 2) * out.crStride + c / 2] = cr;
            }
        }
    }
    return RemapStatus::Ok;
}

RemapStatus ResampleDoubleFisheyeLens(const DoubleFisheyeTables& t, int lens, const ConstPlanarView& src,
                                      const PlanarView& out, int threads) {
    if ((lens != 1 && lens != 2) || !SourceMatches(t, src) || !ViewFits(out, t.mapWidth, t.mapHeight)) {
        return RemapStatus::BadSize;
    }
    const float* table = lens == 1 ? t.lens1.data() : t.lens2.data();
    const int x0 = lens == 1 ? 0 : t.halfWidth;
    // Each chunk passes the table from its own first row, since ResampleRows indexes table rows
    // relative to begin. All map columns are resampled; ResampleRows needs each begin even.
    detail::ParallelRows(t.mapHeight, threads, 2, [&](int begin, int end) {
        ResampleRows(t.halfWidth, t.mapWidth, table + 2 * static_cast<size_t>(begin) * t.mapWidth, x0, src,
                     out, begin, end, 0, 0, t.mapWidth);
    });
    return RemapStatus::Ok;
}

namespace {

// Joins the two remapped lens images into the panorama, rows split across threads.
void JoinLensImages(int rotation, int outWidth, int outHeight, const PlanarView& m1, const PlanarView& m2,
                    const PlanarView& dst, int threads) {
    // m1 and m2 must be whole lens images of the map size. Both join plans are computed once and
    // only read by the threads.
    const int mw = m1.width, mh = m1.height;
    const int cmw = (mw + 1) / 2, cmh = (mh + 1) / 2;
    const int cow = (outWidth + 1) / 2, coh = (outHeight + 1) / 2;
    const bool horizontal = rotation == 0 || rotation == 180;
    const DoubleFisheyeJoinPlan luma =
        PlanDoubleFisheyeJoin(rotation, mw, mh, outWidth, outHeight, kDoubleFisheyeLumaBlend);
    const DoubleFisheyeJoinPlan chroma =
        PlanDoubleFisheyeJoin(rotation, cmw, cmh, cow, coh, kDoubleFisheyeChromaBlend);
    detail::ParallelRows(outHeight, threads, 2, [&](int begin, int end) {
        // Output rows [begin, end) take chroma rows [begin / 2, (end + 1) / 2). With begin 0 and
        // end 5 that is chroma rows 0..2.
        const int cb = begin / 2, ce = (end + 1) / 2;
        if (horizontal) {
            JoinHorizontal(luma, m1.y, m2.y, mw, mh, 0, dst.y, dst.yStride, outHeight, begin, end);
            JoinHorizontal(chroma, m1.cb, m2.cb, cmw, cmh, 0, dst.cb, dst.cbStride, coh, cb, ce);
            JoinHorizontal(chroma, m1.cr, m2.cr, cmw, cmh, 0, dst.cr, dst.crStride, coh, cb, ce);
        } else {
            JoinVertical(luma, m1.y, m2.y, mw, dst.y, dst.yStride, outWidth, begin, end);
            JoinVertical(chroma, m1.cb, m2.cb, cmw, dst.cb, dst.cbStride, cow, cb, ce);
            JoinVertical(chroma, m1.cr, m2.cr, cmw, dst.cr, dst.crStride, cow, cb, ce);
        }
    });
}

RemapStatus PrepareScratch(int mapWidth, int mapHeight, DoubleFisheyeScratch* scratch) {
    const size_t size = PlanarSize(mapWidth, mapHeight);
    // Same map size as last time: the buffers are kept, so a camera's repeated pictures do not
    // reallocate.
    if (scratch->mapWidth == mapWidth && scratch->mapHeight == mapHeight && scratch->lens1.size() == size &&
        scratch->lens2.size() == size) {
        return RemapStatus::Ok;
    }
    try {
        for (UninitialisedVector<uint8_t>* image : {&scratch->lens1, &scratch->lens2}) {
            // Swapping with an empty vector frees the old buffer before the new one is reserved,
            // so the old and new sizes are not held at once.
            UninitialisedVector<uint8_t>().swap(*image);
            ReserveLarge(*image, size);
            image->resize(size);
        }
    } catch (const std::bad_alloc&) {
        // After a failure the scratch is marked empty, with zero dimensions, so the next call
        // tries to allocate again.
        scratch->lens1.clear();
        scratch->lens2.clear();
        scratch->mapWidth = scratch->mapHeight = 0;
        return RemapStatus::NoMemory;
    }
    scratch->mapWidth = mapWidth;
    scratch->mapHeight = mapHeight;
    return RemapStatus::Ok;
}

// The map columns of each lens image that the join reads (luma, and chroma as the luma columns the
// resampler takes it from): the rest of a lens image is never resampled. Lens images joined per
// row (rotations 90 and 270) are read whole.
struct ColumnsRead {
    int begin[2] = {0, 0};
    int end[2] = {0, 0};

    // Bounds are gathered from both join plans; the chroma plan counts half-size columns, so its
    // taps are doubled back to luma map columns.
    ColumnsRead(int rotation, int mapWidth, int mapHeight, int outWidth, int outHeight) {
        const DoubleFisheyeJoinPlan luma = PlanDoubleFisheyeJoin(rotation, mapWidth, mapHeight, outWidth,
                                                                 outHeight, kDoubleFisheyeLumaBlend);
        if (!luma.horizontal) {
            begin[0] = begin[1] = 0;
            end[0] = end[1] = mapWidth;
            return;
        }
        const DoubleFisheyeJoinPlan chroma =
            PlanDoubleFisheyeJoin(rotation, (mapWidth + 1) / 2, (mapHeight + 1) / 2, (outWidth + 1) / 2,
                                  (outHeight + 1) / 2, kDoubleFisheyeChromaBlend);
        int lo[2] = {mapWidth, mapWidth}, hi[2] = {-1, -1};
        // A lens that no segment uses keeps hi at -1 and gets the empty range [0, 0).
        auto take = [&](const DoubleFisheyeJoinPlan& plan, int scale) {
            for (int k = 0; k < plan.segmentCount; ++k) {
                const DoubleFisheyeJoinSegment& seg = plan.segments[k];
                if (seg.count <= 0) {
                    continue;
                }
                const int lenses[2] = {seg.lensA, seg.lensB}, starts[2] = {seg.startA, seg.startB};
                for (int n = 0; n < 2; ++n) {
                    if (lenses[n] != 1 && lenses[n] != 2) {
                        continue;
                    }
                    // Index clamps into the map, so the first and last taps bound the run.
                    const int first = plan.Index(starts[n], 0) * scale;
                    const int last = plan.Index(starts[n], seg.count - 1) * scale;
                    lo[lenses[n] - 1] = std::min(lo[lenses[n] - 1], first);
                    hi[lenses[n] - 1] = std::max(hi[lenses[n] - 1], last);
                }
            }
        };
        take(luma, 1);
        take(chroma, 2);
        for (int l = 0; l < 2; ++l) {
            // begin is rounded down to even because chroma is read only at even map columns. end
            // lies one past the last luma or doubled-chroma tap: a chroma tap at column 2c gives
            // end 2c + 1, which the chroma loop reaches.
            begin[l] = hi[l] < 0 ? 0 : lo[l] & ~1;
            end[l] = hi[l] < 0 ? 0 : std::min(mapWidth, hi[l] + 1);
        }
    }
};

} // namespace

namespace {

// Resamples both lens images band by band on the remap's threads and joins them into dst. Bands are
// handed out one at a time, so that cheap bands do not leave one thread idle at the end. makeWorker()
// gives each thread a callable band(b, r0, r1, o1, o2, firstRow) that resamples map rows [r0, r1) of
// both lens images into o1 and o2, which hold rows firstRow onwards (false: out of memory).
// Joined per column, a band's output rows need only its own lens rows: with rowsReady set, each
// band is resampled into lens images of one band per thread (kept in the cache, and no whole lens
// images to fill and read back), joined at once, and the finished rows from the top are reported
// (see DoubleFisheyeDirectExtras). Otherwise the bands go into the whole lens images of `scratch`,
// joined at the end.
template <typename MakeWorker>
RemapStatus ResampleInBandsAndJoin(int rotation, int mapW, int mapH, const PlanarView& dst,
                                   DoubleFisheyeScratch* scratch, int threads,
                                   const std::function<void(int rows)>& rowsReady, MakeWorker&& makeWorker) {
    constexpr int kRows = detail::kDoubleFisheyeBandRows;
    const int bands = detail::DoubleFisheyeBandCount(mapH);
    // Per-band joining needs a caller that wants rows as they finish and a side-by-side join,
    // because only then do a band's output rows depend on its own map rows alone.
    const bool joinPerBand = rowsReady && (rotation == 0 || rotation == 180);
    PlanarView m1, m2;
    if (!joinPerBand) {
        const RemapStatus prepared = PrepareScratch(mapW, mapH, scratch);
        if (prepared != RemapStatus::Ok) {
            return prepared;
        }
        m1 = PackedView(scratch->lens1, mapW, mapH);
        m2 = PackedView(scratch->lens2, mapW, mapH);
    }
    const DoubleFisheyeJoinPlan lumaPlan =
        PlanDoubleFisheyeJoin(rotation, mapW, mapH, dst.width, dst.height, kDoubleFisheyeLumaBlend);
    const DoubleFisheyeJoinPlan chromaPlan =
        PlanDoubleFisheyeJoin(rotation, (mapW + 1) / 2, (mapH + 1) / 2, (dst.width + 1) / 2,
                              (dst.height + 1) / 2, kDoubleFisheyeChromaBlend);
    std::mutex doneLock;
    std::vector<uint8_t> done;
    int donePrefix = 0;
    try {
        done.assign(joinPerBand ? static_cast<size_t>(bands) : 0, 0);
    } catch (const std::bad_alloc&) {
        return RemapStatus::NoMemory;
    }
    // Joins one finished band into dst. Output rows r0..r1 take lens rows r0..r1 from this
    // thread's band images, which hold rows from r0 on.
    auto finishBand = [&](int b, int r0, int r1, const PlanarView& o1, const PlanarView& o2) {
        const int cmw = (mapW + 1) / 2, cmh = (mapH + 1) / 2, coh = (dst.height + 1) / 2;
        JoinHorizontal(lumaPlan, o1.y, o2.y, mapW, mapH, r0, dst.y, dst.yStride, dst.height, r0, r1);
        JoinHorizontal(chromaPlan, o1.cb, o2.cb, cmw, cmh, r0 / 2, dst.cb, dst.cbStride, coh, r0 / 2,
                       (r1 + 1) / 2);
        JoinHorizontal(chromaPlan, o1.cr, o2.cr, cmw, cmh, r0 / 2, dst.cr, dst.crStride, coh, r0 / 2,
                       (r1 + 1) / 2);
        // The lock keeps the done flags and prefix consistent, and makes rowsReady calls one at a
        // time in rising order. Example: band 0 done reports kRows; band 2 then reports nothing;
        // band 1 then reports 3 * kRows.
        const std::lock_guard<std::mutex> hold(doneLock);
        done[static_cast<size_t>(b)] = 1;
        const int before = donePrefix;
        while (donePrefix < bands && done[static_cast<size_t>(donePrefix)] != 0) {
            ++donePrefix;
        }
        // The prefix reaching every band is not reported here; the single final call below reports
        // dst.height.
        if (donePrefix != before && donePrefix < bands) {
            rowsReady(std::min(dst.height, donePrefix * kRows));
        }
    };
    // Each worker takes the next unclaimed band with an atomic increment, so every band is taken
    // exactly once, whichever thread gets to it.
    std::atomic<int> nextBand{0};
    std::atomic<bool> outOfMemory{false};
    detail::ParallelWorkers(threads, [&] {
        auto band = makeWorker();
        // This thread's lens images of one band (joined per band only).
        UninitialisedVector<uint8_t> own1, own2;
        PlanarView b1 = m1, b2 = m2;
        if (joinPerBand) {
            try {
                own1.resize(PlanarSize(mapW, kRows));
                own2.resize(own1.size());
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
                return;
            }
            b1 = PackedView(own1, mapW, kRows);
            b2 = PackedView(own2, mapW, kRows);
        }
        // Out of memory stops only this worker; the others go on taking bands. The whole call then
        // returns NoMemory.
        for (int b = nextBand++; b < bands; b = nextBand++) {
            const int r0 = b * kRows, r1 = std::min(mapH, r0 + kRows);
            if (!band(b, r0, r1, b1, b2, joinPerBand ? r0 : 0)) {
                outOfMemory = true;
                return;
            }
            if (joinPerBand) {
                finishBand(b, r0, r1, b1, b2);
            }
        }
    });
    // On NoMemory the whole-image join is skipped and no final row count is reported.
    if (outOfMemory) {
        return RemapStatus::NoMemory;
    }
    if (!joinPerBand) {
        JoinLensImages(rotation, dst.width, dst.height, m1, m2, dst, threads);
    }
    // Reached only on success, so the last rowsReady call always reports the full output height.
    if (rowsReady) {
        rowsReady(dst.height);
    }
    return RemapStatus::Ok;
}

} // namespace

RemapStatus RemapDoubleFisheye(const DoubleFisheyeTables& t, const ConstPlanarView& src,
                               const PlanarView& dst, DoubleFisheyeScratch* scratch, int threads,
                               const std::function<void(int rows)>& rowsReady) {
    if (scratch == nullptr || !SourceMatches(t, src) || !ViewFits(dst, t.outWidth, t.outHeight)) {
        return RemapStatus::BadSize;
    }
    const int mw = t.mapWidth;
    const ColumnsRead used(t.rotation, t.mapWidth, t.mapHeight, t.outWidth, t.outHeight);
    // The worker reads the whole prebuilt tables; band rows start at 2 * r0 * mw floats, and each
    // lens resamples only the map columns the join reads.
    return ResampleInBandsAndJoin(t.rotation, t.mapWidth, t.mapHeight, dst, scratch, threads, rowsReady, [&] {
        return [&](int, int r0, int r1, const PlanarView& o1, const PlanarView& o2, int firstRow) {
            const size_t at = 2 * static_cast<size_t>(r0) * mw;
            ResampleRows(t.halfWidth, mw, t.lens1.data() + at, 0, src, o1, r0, r1, firstRow, used.begin[0],
                         used.end[0]);
            ResampleRows(t.halfWidth, mw, t.lens2.data() + at, t.halfWidth, src, o2, r0, r1, firstRow,
                         used.begin[1], used.end[1]);
            return true;
        };
    });
}

// Remaps without whole prebuilt tables. Each band's table rows come from kept tables, from a head
// start, or are built by the thread that needs them, and are resampled at once.
RemapStatus RemapDoubleFisheyeDirect(const DoubleFisheyeLens& lens, const ConstPlanarView& src,
                                     const PlanarView& dst, int rotation, DoubleFisheyeScratch* scratch,
                                     int threads, const DoubleFisheyeDirectExtras& extras) {
    if (scratch == nullptr) {
        return RemapStatus::BadSize;
    }
    detail::DoubleFisheyeRows s(lens);
    RemapStatus st =
        detail::PrepareDoubleFisheyeRows(lens, src.width, src.height, dst.width, dst.height, rotation, &s);
    if (st != RemapStatus::Ok) {
        return st;
    }
    if (src.y == nullptr || src.cb == nullptr || src.cr == nullptr || src.yStride < src.width ||
        src.cbStride < (src.width + 1) / 2 || src.crStride < (src.width + 1) / 2 ||
        !ViewFits(dst, dst.width, dst.height)) {
        return RemapStatus::BadSize;
    }
    const int mapW = s.k.mapWidth, mapH = s.k.mapHeight;
    const ColumnsRead used(rotation, mapW, mapH, dst.width, dst.height);
    constexpr int kRows = detail::kDoubleFisheyeBandRows;
    const int bands = detail::DoubleFisheyeBandCount(mapH);
    DoubleFisheyeHeadStart* const headStart = extras.headStart;
    int headFirst = 0, prebuilt = 0; // the head start's bands are [headFirst, headFirst + prebuilt)
    // Finish() must come before FirstBand, Matches and Band, since the head start's thread may
    // still be writing until it returns.
    if (headStart != nullptr) {
        prebuilt = headStart->Finish();
        headFirst = headStart->FirstBand();
        // Keeps the head start's run within this picture's bands. Example: 10 bands, first band 7,
        // 5 built: min(5, 3) leaves bands 7..9.
        prebuilt = std::clamp(std::min(prebuilt, bands - headFirst), 0, bands);
        if (!headStart->Matches(lens, src.width, src.height, dst.width, dst.height, rotation)) {
            prebuilt = 0;
        }
    }
    // Kept tables: their filled bands are read; with fillKept each band is built straight into its
    // rows there.
    DoubleFisheyeTables* kept = extras.kept;
    int keptBands = 0;
    bool fillKept = false;
    // Empty kept tables are allocated only when the caller asks for them to be filled. Tables of
    // another geometry are then ignored as if absent.
    if (kept != nullptr) {
        if (kept->lens1.empty() && extras.fillKept) {
            st = detail::AllocateDoubleFisheyeTables(s, kept);
            if (st != RemapStatus::Ok) {
                return st;
            }
        }
        if (detail::TablesFit(s, *kept)) {
            keptBands = std::clamp(extras.keptBands, 0, bands);
            fillKept = extras.fillKept;
        } else {
            kept = nullptr;
        }
    }
    auto keptRows = [&](int lens, int r0) {
        return (lens == 1 ? kept->lens1.data() : kept->lens2.data()) + 2 * static_cast<size_t>(r0) * mapW;
    };
    // A head start may have built its bands straight into the kept tables.
    const bool headInKept =
        kept != nullptr && prebuilt > 0 && headStart->Band(headFirst, 1) == keptRows(1, headFirst * kRows);
    st = ResampleInBandsAndJoin(rotation, mapW, mapH, dst, scratch, threads, extras.rowsReady, [&] {
        // Each thread's band of table rows, when they are neither built ahead nor kept.
        return [&, l1 = UninitialisedVector<float>(), l2 = UninitialisedVector<float>()](
                   int b, int r0, int r1, const PlanarView& o1, const PlanarView& o2, int firstRow) mutable {
            const float* t1;
            const float* t2;
            const bool ahead = b >= headFirst && b < headFirst + prebuilt;
            // Kept tables serve bands already filled and, with fillKept, every other band too,
            // which is then written into them so the camera's next pictures can read it.
            if (kept != nullptr && (b < keptBands || fillKept)) {
                float* k1 = keptRows(1, r0);
                float* k2 = keptRows(2, r0);
                // A band the head start built into its own block is copied into the kept rows, so
                // the kept tables end up filled too.
                if (b >= keptBands && ahead && !headInKept) {
                    const size_t n = 2 * static_cast<size_t>(r1 - r0) * mapW;
                    std::memcpy(k1, headStart->Band(b, 1), n * sizeof(float));
                    std::memcpy(k2, headStart->Band(b, 2), n * sizeof(float));
                } else if (b >= keptBands && !ahead) {
                    detail::BuildDoubleFisheyeBand(s, b, k1, k2);
                }
                t1 = k1;
                t2 = k2;
            } else if (ahead) {
                t1 = headStart->Band(b, 1);
                t2 = headStart->Band(b, 2);
            } else {
                // The first band that needs its own rows allocates them; a failure returns false,
                // which the banding reports as NoMemory.
                if (l1.empty()) {
                    try {
                        l1.resize(static_cast<size_t>(kRows) * mapW * 2);
                        l2.resize(l1.size());
                    } catch (const std::bad_alloc&) {
                        return false;
                    }
                }
                detail::BuildDoubleFisheyeBand(s, b, l1.data(), l2.data());
                t1 = l1.data();
                t2 = l2.data();
            }
            ResampleRows(s.halfWidth, mapW, t1, 0, src, o1, r0, r1, firstRow, used.begin[0], used.end[0]);
            ResampleRows(s.halfWidth, mapW, t2, s.halfWidth, src, o2, r0, r1, firstRow, used.begin[1],
                         used.end[1]);
            return true;
        };
    });
    if (st != RemapStatus::Ok) {
        return st;
    }
    // Example: 3 bands were kept and a head start built 4 more straight into the kept tables from
    // band 3, so 7 are now filled. Without fillKept, bands built elsewhere were not stored.
    if (extras.keptBandsOut != nullptr) {
        // Filled: all bands, or the head start's run when it carried on from the filled ones.
        *extras.keptBandsOut = kept == nullptr                        ? 0
                               : fillKept                             ? bands
                               : headInKept && headFirst == keptBands ? keptBands + prebuilt
                                                                      : keptBands;
    }
    return RemapStatus::Ok;
}

} // namespace orbi
