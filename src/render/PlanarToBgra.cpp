/*
 * Converts one row of a planar 4:2:0 Y'CbCr picture to packed BGRA words using integer arithmetic
 * only. SetColour turns the stream's YuvToRgb matrix and offsets into the Fixed coefficients that
 * every row call reads. Row takes the two chroma rows and their weights from RowsUnder and then
 * either converts the whole row in Span or, with AVX2, converts the two ends in Span and the
 * middle in Bgra8Avx2, eight pixels at a time. Both paths carry chroma in sixteenths of a code
 * value, so they share coefficients and give identical results.
 */
#include "render/PlanarToBgra.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ORBI_BGRA_AVX2 1
#endif

namespace {

// 2.14 fixed point: coefficients are scaled by 16384, and each channel's sum is shifted right by
// 14.
constexpr int kShift = 14;

// The two chroma rows under picture row `row` and their weights (summing to 4).
struct ChromaRows {
    int a, b;
    int weightA, weightB;
};

// Picture row 2j lies at chroma position j - 0.25 and row 2j + 1 at j + 0.25, counted between
// texel centres, which gives the 1:3 and 3:1 weights. Example: row 4 reads chroma rows 1 and 2
// with weights 1 and 3. Row 0 clamps to rows 0 and 0, and the last odd row clamps its lower row to
// chromaHeight - 1.
ChromaRows RowsUnder(int row, int chromaHeight) {
    const int j = row / 2;
    if ((row & 1) == 0)
        return {std::max(j - 1, 0), j, 1, 3};
    return {j, std::min(j + 1, chromaHeight - 1), 3, 1};
}

// Clamps each channel to 0..255 and packs B into the low byte, then G, then R. An uncovered pixel
// keeps only the 0xff alpha, so it comes out opaque black.
uint32_t Pack(int r, int g, int b, bool covered) {
    const auto clamp = [](int v) { return static_cast<uint32_t>(std::min(std::max(v, 0), 255)); };
    const uint32_t rgb = clamp(b) | clamp(g) << 8 | clamp(r) << 16;
    return (covered ? rgb : 0u) | 0xff000000u;
}

#ifdef ORBI_BGRA_AVX2
// Eight pixels' up-sampled chroma from columns k .. k + 7 of rows a and b: down with the rows'
// weights, then across: even pixels 1/4 left + 3/4 own, odd ones 3/4 own + 1/4 right.
__attribute__((target("avx2"))) inline __m256i Upsample8(const uint8_t* a, const uint8_t* b, int k,
                                                         __m128i weightA, __m128i weightB) {
    const __m128i va = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + k)));
    const __m128i vb = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + k)));
    const __m128i v = _mm_add_epi16(_mm_mullo_epi16(va, weightA), _mm_mullo_epi16(vb, weightB));
    // Lane i of v holds chroma column k + i. Shifting by one lane gives each pixel pair its own
    // column x/2 + i, and shifting by two lanes gives the column to its right. The zero-filled top
    // lanes never reach the result, because only lanes 0 to 3 are used.
    const __m128i own = _mm_srli_si128(v, 2);
    const __m128i own3 = _mm_add_epi16(own, _mm_add_epi16(own, own));
    const __m128i even = _mm_add_epi16(v, own3);
    const __m128i odd = _mm_add_epi16(own3, _mm_srli_si128(v, 4));
    // Interleaving lanes 0..3 of even and odd puts the results in the order of pixels x to x + 7.
    // The sums stay at or below 16 * 255 = 4080, which fits in int16.
    return _mm256_cvtepi16_epi32(_mm_unpacklo_epi16(even, odd));
}

__attribute__((target("avx2"))) inline __m256i Channel8(__m256i luma, __m256i cb, __m256i cr,
                                                        const PlanarToBgra::Fixed& f, int c) {
    const __m256i sum =
        _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(luma, _mm256_set1_epi32(f.luma[c])),
                                          _mm256_mullo_epi32(cb, _mm256_set1_epi32(f.cb[c]))),
                         _mm256_add_epi32(_mm256_mullo_epi32(cr, _mm256_set1_epi32(f.cr[c])),
                                          _mm256_set1_epi32(f.constant[c])));
    // Arithmetic shift, then the same 0..255 clamp that Pack applies.
    return _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(sum, kShift), _mm256_setzero_si256()),
                            _mm256_set1_epi32(255));
}

// Eight pixels from x (x even, chroma columns x/2 - 1 .. x/2 + 6 readable): Span's arithmetic.
__attribute__((target("avx2"))) void Bgra8Avx2(const uint8_t* y, const uint8_t* cbA, const uint8_t* cbB,
                                               const uint8_t* crA, const uint8_t* crB, const uint8_t* cov,
                                               int x, __m128i weightA, __m128i weightB,
                                               const PlanarToBgra::Fixed& f, uint32_t* out) {
    // k is one column left of the first pixel pair's own chroma column, so lane 0 of v serves as
    // the left neighbour of pixel x.
    const int k = x / 2 - 1;
    const __m256i cb = Upsample8(cbA, cbB, k, weightA, weightB);
    const __m256i cr = Upsample8(crA, crB, k, weightA, weightB);
    const __m256i luma = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y + x)));
    // Channel 2 (B) goes into the low byte, 1 (G) into the next, and 0 (R) above them, as in Pack.
    const __m256i rgb = _mm256_or_si256(
        _mm256_or_si256(Channel8(luma, cb, cr, f, 2), _mm256_slli_epi32(Channel8(luma, cb, cr, f, 1), 8)),
        _mm256_slli_epi32(Channel8(luma, cb, cr, f, 0), 16));
    const __m256i uncovered =
        _mm256_cmpeq_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cov + x))),
                           _mm256_setzero_si256());
    // -16777216 is 0xff000000, so every lane gets alpha 255 and has its colour zeroed where the
    // coverage byte is 0.
    const __m256i px = _mm256_or_si256(_mm256_andnot_si256(uncovered, rgb), _mm256_set1_epi32(-16777216));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), px);
}
#endif

} // namespace

void PlanarToBgra::SetColour(YuvColour colour) {
    colour_ = colour;
    const YuvToRgb map = YuvToRgb::For(colour);
    // The matrix is read with index input * 3 + channel, so each input has one column of three
    // outputs.
    const auto m = [&](int channel, int input) {
        return static_cast<double>(map.matrix[static_cast<size_t>(input * 3 + channel)]);
    };
    const double scale = 1 << kShift;
    for (int c = 0; c < 3; ++c) {
        double offset = 0.0;
        for (int i = 0; i < 3; ++i)
            offset += m(c, i) * 255.0 * static_cast<double>(map.offset[static_cast<size_t>(i)]);
        fixed_.luma[c] = static_cast<int32_t>(std::lround(m(c, 0) * scale));
        // Chroma enters the formula in sixteenths (weights of 4 down times 4 across), so its
        // coefficients are divided by 16.
        fixed_.cb[c] = static_cast<int32_t>(std::lround(m(c, 1) * scale / 16.0));
        fixed_.cr[c] = static_cast<int32_t>(std::lround(m(c, 2) * scale / 16.0));
        // Adding half of 2^14 makes the final shift round to nearest instead of down.
        fixed_.constant[c] = static_cast<int32_t>(std::lround(-offset * scale)) + (1 << (kShift - 1));
    }
}

void PlanarToBgra::Span(const orbi::ConstPlanarView& src, const uint8_t* coverage, int row, int begin,
                        int end, uint32_t* out) const {
    // The chroma width rounds up, so the right-edge clamp names the last real chroma column.
    const int chromaWidth = (src.width + 1) / 2;
    const ChromaRows rows = RowsUnder(row, (src.height + 1) / 2);
    const uint8_t* y = src.y + static_cast<ptrdiff_t>(row) * src.yStride;
    const uint8_t* cbA = src.cb + static_cast<ptrdiff_t>(rows.a) * src.cbStride;
    const uint8_t* cbB = src.cb + static_cast<ptrdiff_t>(rows.b) * src.cbStride;
    const uint8_t* crA = src.cr + static_cast<ptrdiff_t>(rows.a) * src.crStride;
    const uint8_t* crB = src.cr + static_cast<ptrdiff_t>(rows.b) * src.crStride;
    const Fixed& f = fixed_;
    for (int x = begin; x < end; ++x) {
        const int k = x / 2;
        // Even pixels blend with the chroma column to their left and odd ones with the column to
        // their right, both clamped at the picture's edges. Example: x = 0 takes column 0 for both
        // terms (4 times column 0), and x = 5 takes 3 times column 2 plus column 3.
        const int other = (x & 1) == 0 ? std::max(k - 1, 0) : std::min(k + 1, chromaWidth - 1);
        const auto down = [&](const uint8_t* a, const uint8_t* b, int i) {
            return a[i] * rows.weightA + b[i] * rows.weightB;
        };
        const int cb = 3 * down(cbA, cbB, k) + down(cbA, cbB, other);
        const int cr = 3 * down(crA, crB, k) + down(crA, crB, other);
        int rgb[3];
        for (int c = 0; c < 3; ++c)
            rgb[c] = (y[x] * f.luma[c] + cb * f.cb[c] + cr * f.cr[c] + f.constant[c]) >> kShift;
        out[x] = Pack(rgb[0], rgb[1], rgb[2], coverage[x] != 0);
    }
}

void PlanarToBgra::RowScalar(const orbi::ConstPlanarView& src, const uint8_t* coverage, int row,
                             uint32_t* out) const {
    Span(src, coverage, row, 0, src.width, out);
}

void PlanarToBgra::Row(const orbi::ConstPlanarView& src, const uint8_t* coverage, int row,
                       uint32_t* out) const {
#ifdef ORBI_BGRA_AVX2
    // Rows narrower than 24 pixels are converted entirely by the scalar code.
    if (Vectorised() && src.width >= 24) {
        // The first and last steps need clamped chroma columns: the scalar form takes them. A step
        // at x reads chroma columns up to x / 2 + 6.
        const int end = (src.width - 16) / 8 * 8 + 8;
        Span(src, coverage, row, 0, 8, out);
        const ChromaRows rows = RowsUnder(row, (src.height + 1) / 2);
        const __m128i weightA = _mm_set1_epi16(static_cast<int16_t>(rows.weightA));
        const __m128i weightB = _mm_set1_epi16(static_cast<int16_t>(rows.weightB));
        const uint8_t* y = src.y + static_cast<ptrdiff_t>(row) * src.yStride;
        const uint8_t* cbA = src.cb + static_cast<ptrdiff_t>(rows.a) * src.cbStride;
        const uint8_t* cbB = src.cb + static_cast<ptrdiff_t>(rows.b) * src.cbStride;
        const uint8_t* crA = src.cr + static_cast<ptrdiff_t>(rows.a) * src.crStride;
        const uint8_t* crB = src.cr + static_cast<ptrdiff_t>(rows.b) * src.crStride;
        for (int x = 8; x < end; x += 8)
            Bgra8Avx2(y, cbA, cbB, crA, crB, coverage, x, weightA, weightB, fixed_, out);
        Span(src, coverage, row, end, src.width, out);
        return;
    }
#endif
    RowScalar(src, coverage, row, out);
}

bool PlanarToBgra::Vectorised() {
#ifdef ORBI_BGRA_AVX2
    // The CPU check runs once, on the first call; C++ makes initialisation of a function-local
    // static thread-safe.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}
