/*
 * Precomputes, for one view size and source size, where each output pixel of a planar 4:2:0 frame
 * reads the source, then applies that map to every frame. Build rasterises the mesh with
 * MeshRaster once on a full-size luma grid and once on a half-size chroma grid. For each sample it
 * stores a 24.8 source position kept inside the plane, plus a per-row list of samples that need
 * wrapped taps or a two-lens cross-fade. Map, MapRows and MapRowsScalar run a bilinear main pass
 * over these tables, overwrite the listed samples and, unless identity_ is set, convert each row's
 * colour in place. Build must finish before any mapping call; the mapping calls only read the
 * object.
 */
#include "render/ViewFrameMap.h"

#include "base/SamplePairs.h"

#include <algorithm>
#include <cmath>
#include <new>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ORBI_VIEW_AVX2 1
#endif

namespace {

// Rows rasterised at a time into a thread's scratch band.
constexpr int kChunkRows = 16;
// The width of the two-lens cross-fade in model x, as the blending shader has it.
constexpr float kFadeWidth = 0.11f;

// A texture coordinate (0..1 across `size` texels) as a 24.8 texel position: texel centres at .5.
int32_t Fixed(float t, int size) {
    // Clamping to -4..5 keeps the product within int32 for planes up to 2^20 texels, the largest
    // Build accepts, while positions outside 0..1 still reach the wrapped sampling.
    const float clamped = std::min(std::max(t, -4.0f), 5.0f);
    const float v = (clamped * static_cast<float>(size) - 0.5f) * 256.0f;
    // Rounds half away from zero. Example: t = 0.5 on a 1920-texel plane gives (960 - 0.5) * 256 =
    // 245632, which is texel 959 with fraction 128, halfway to texel 960.
    return static_cast<int32_t>(v >= 0.0f ? v + 0.5f : v - 0.5f);
}

// C++ % keeps the dividend's sign, so negative results are moved up by one size. Example: Wrap(-1,
// 1920) is 1919.
int Wrap(int i, int size) {
    const int m = i % size;
    return m < 0 ? m + size : m;
}

uint8_t Bilinear(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11, uint32_t fx, uint32_t fy) {
    // Horizontal and then vertical weights, in 1/256ths. The total scale is 65536, so adding 32768
    // before the shift rounds to nearest. The largest sum, 255 * 65536 + 32768, fits in 32 bits.
    const uint32_t top = p00 * (256u - fx) + p01 * fx;
    const uint32_t bottom = p10 * (256u - fx) + p11 * fx;
    return static_cast<uint8_t>((top * (256u - fy) + bottom * fy + 32768u) >> 16);
}

// Bilinear sample at a 24.8 position with the taps wrapped around the w x h plane.
uint8_t SampleWrapped(const uint8_t* src, int stride, int w, int h, int32_t X, int32_t Y) {
    // The integer part picks the top-left tap and the low 8 bits give the fractions. Each axis's
    // two taps are wrapped separately, so a position on the last column also reads column 0.
    const int i = X >> 8, j = Y >> 8;
    const int i0 = Wrap(i, w), i1 = Wrap(i + 1, w);
    const uint8_t* r0 = src + static_cast<ptrdiff_t>(Wrap(j, h)) * stride;
    const uint8_t* r1 = src + static_cast<ptrdiff_t>(Wrap(j + 1, h)) * stride;
    return Bilinear(r0[i0], r0[i1], r1[i0], r1[i1], static_cast<uint32_t>(X & 255),
                    static_cast<uint32_t>(Y & 255));
}

uint8_t Clamp255(int v) {
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

#ifdef ORBI_VIEW_AVX2
// Eight samples of the main pass from their table entries: MainRowScalar's arithmetic.
__attribute__((target("avx2"))) void Main8Avx2(const uint8_t* src, int stride, const int32_t* xs,
                                               const int32_t* ys, uint8_t black, uint8_t* out) {
    const __m256i X = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xs));
    const __m256i Y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ys));
    const __m256i zero = _mm256_setzero_si256();
    // Lanes with a negative x are outside the view. Their positions are zeroed so the loads read
    // the plane's first texel, and the blend below replaces their results with black.
    const __m256i outside = _mm256_cmpgt_epi32(zero, X);
    const __m256i Xc = _mm256_andnot_si256(outside, X), Yc = _mm256_andnot_si256(outside, Y);
    const __m256i byte = _mm256_set1_epi32(0xff);
    const __m256i fx = _mm256_and_si256(Xc, byte), fy = _mm256_and_si256(Yc, byte);
    const __m256i strideV = _mm256_set1_epi32(stride);
    const __m256i off0 =
        _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(Yc, 8), strideV), _mm256_srli_epi32(Xc, 8));
    const __m256i off1 = _mm256_add_epi32(off0, strideV);
    // Each lane's low byte is used as the tap at the offset, and the byte above it as the tap to
    // its right. off1 is the same pair one source row down.
    const __m256i q0 = orbi::detail::LoadSamplePairs(src, off0);
    const __m256i q1 = orbi::detail::LoadSamplePairs(src, off1);
    const __m256i k256 = _mm256_set1_epi32(256);
    const __m256i gx = _mm256_sub_epi32(k256, fx), gy = _mm256_sub_epi32(k256, fy);
    const __m256i top = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(q0, byte), gx),
                                         _mm256_mullo_epi32(_mm256_srli_epi32(q0, 8), fx));
    const __m256i bottom = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(q1, byte), gx),
                                            _mm256_mullo_epi32(_mm256_srli_epi32(q1, 8), fx));
    const __m256i sum =
        _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(top, gy), _mm256_mullo_epi32(bottom, fy)),
                         _mm256_set1_epi32(32768));
    const __m256i v = _mm256_blendv_epi8(_mm256_srli_epi32(sum, 16), _mm256_set1_epi32(black), outside);
    // packus_epi32 works on each 128-bit half separately, so each half holds four results in its
    // low quarter. Joining the two low quarters puts all eight in order before they are packed to
    // bytes. The values are already 0..255, so saturation changes nothing.
    const __m256i words = _mm256_packus_epi32(v, v);
    const __m128i w = _mm_unpacklo_epi64(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(w, w));
}
#endif

} // namespace

std::string ViewFrameMap::Build(const MeshRaster& raster, int outWidth, int outHeight, int srcWidth,
                                int srcHeight, bool blend, orbi::base::RowSplitter& splitter) {
    // Even output sizes keep the chroma grid exactly half the luma grid. The source limits keep
    // Fixed's 24.8 values within int32.
    if (outWidth < 2 || outHeight < 2 || outWidth % 2 || outHeight % 2 || srcWidth < 2 || srcHeight < 2 ||
        outWidth > 16384 || outHeight > 16384 || srcWidth > (1 << 20) || srcHeight > (1 << 20))
        return "the view's sizes cannot be mapped";
    outWidth_ = outWidth;
    outHeight_ = outHeight;
    blend_ = blend;
    // raster_ is set only while Build runs, because BuildRows reads it. It is cleared again after
    // the rows are built or when an allocation fails.
    raster_ = &raster;
    const RasterGrid lumaGrid = RasterGrid::Pixels(outWidth, outHeight);
    const RasterGrid chromaGrid = RasterGrid::Blocks(outWidth, outHeight);
    try {
        const struct {
            Plane* plane;
            const RasterGrid* grid;
            int srcW, srcH;
        } planes[] = {{&luma_, &lumaGrid, srcWidth, srcHeight},
                      {&chroma_, &chromaGrid, (srcWidth + 1) / 2, (srcHeight + 1) / 2}};
        for (const auto& p : planes) {
            Plane& plane = *p.plane;
            plane.width = p.grid->cols;
            plane.height = p.grid->rows;
            plane.srcWidth = p.srcW;
            plane.srcHeight = p.srcH;
            const size_t samples = static_cast<size_t>(plane.width) * static_cast<size_t>(plane.height);
            plane.x.resize(samples);
            plane.y.resize(samples);
            plane.rowCount.assign(static_cast<size_t>(plane.height), 0);
            // The half lists are cleared so that a new Build starts from empty lists; x and y are
            // overwritten row by row in BuildRows.
            plane.half[0].clear();
            plane.half[1].clear();
        }
        raster.Bin(lumaGrid, kChunkRows, lumaBins_);
        // Chroma bands are half as tall as luma bands, matching the half as many chroma rows. A
        // chroma chunk starting at begin / 2 therefore stays band-aligned for Draw whenever begin
        // is a multiple of kChunkRows.
        raster.Bin(chromaGrid, kChunkRows / 2, chromaBins_);
    } catch (const std::bad_alloc&) {
        raster_ = nullptr;
        return "out of memory for the view's tables";
    }
    struct Job {
        ViewFrameMap* self;
        const RasterGrid* luma;
        const RasterGrid* chroma;
        bool failed[2];
    } job{this, &lumaGrid, &chromaGrid, {false, false}};
    splitter.Run(
        [](void* context, int begin, int end) {
            Job& j = *static_cast<Job*>(context);
            // The part that starts at row 0 uses scratch band and listed half 0, and the other
            // part uses half 1. JoinHalves relies on half 0 holding the earlier rows.
            const int half = begin == 0 ? 0 : 1;
            try {
                j.self->BuildRows(j.self->luma_, *j.luma, j.self->lumaBins_, half, begin, end);
                // Chroma rows are the luma rows halved. Example: luma rows 0..539 build chroma
                // rows 0..269.
                j.self->BuildRows(j.self->chroma_, *j.chroma, j.self->chromaBins_, half, begin / 2, end / 2);
            } catch (const std::bad_alloc&) {
                j.failed[half] = true;
            }
        },
        &job, outHeight, 2);
    raster_ = nullptr;
    if (job.failed[0] || job.failed[1])
        return "out of memory for the view's tables";
    try {
        // The halves are joined only after both parts have finished. Half 1 is appended after half
        // 0, so the listed samples end up in row order.
        JoinHalves(luma_);
        JoinHalves(chroma_);
    } catch (const std::bad_alloc&) {
        return "out of memory for the view's tables";
    }
    return {};
}

void ViewFrameMap::BuildRows(Plane& plane, const RasterGrid& grid, const MeshRaster::Bins& bins, int half,
                             int rowBegin, int rowEnd) {
    MeshRaster::Band& band = bands_[half];
    std::vector<Listed>& listed = plane.half[half];
    // Rows go through Draw kChunkRows at a time, into this part's own band, which is reused from
    // chunk to chunk.
    for (int r0 = rowBegin; r0 < rowEnd; r0 += kChunkRows) {
        const int r1 = std::min(r0 + kChunkRows, rowEnd);
        raster_->Draw(grid, bins, r0, r1, band);
        for (int r = r0; r < r1; ++r) {
            // from indexes the band's rows, counted from r0; to indexes the plane's tables by
            // absolute row.
            const size_t from = static_cast<size_t>(r - r0) * static_cast<size_t>(plane.width);
            const size_t to = static_cast<size_t>(r) * static_cast<size_t>(plane.width);
            const size_t before = listed.size();
            for (int c = 0; c < plane.width; ++c) {
                const size_t s = from + static_cast<size_t>(c);
                int32_t* x = &plane.x[to + static_cast<size_t>(c)];
                int32_t* y = &plane.y[to + static_cast<size_t>(c)];
                if (!band.hit[s]) {
                    *x = kOutside;
                    *y = 0;
                    continue;
                }
                uint32_t weightB = 0;
                if (blend_) {
                    // Uses the same weight as the blending shader: 0.5 - x / 0.11, clamped to 0..1
                    // and expressed in 1/256ths. Example: x = 0 gives 128, x = 0.0275 gives 64, x
                    // <= -0.055 gives 256 (lens B only), and x >= 0.055 gives 0.
                    const float alpha = std::min(std::max(0.5f - band.x[s] / kFadeWidth, 0.0f), 1.0f);
                    weightB = static_cast<uint32_t>(alpha * 256.0f + 0.5f);
                }
                const bool onlyB = weightB == 256;
                const int32_t X = Fixed(onlyB ? band.ub[s] : band.u[s], plane.srcWidth);
                const int32_t Y = Fixed(onlyB ? band.vb[s] : band.v[s], plane.srcHeight);
                const int i = X >> 8, j = Y >> 8;
                // Inside means both bilinear taps on each axis fall within the plane without
                // wrapping, which puts the top-left tap at most one short of the last column and
                // row.
                const bool inside = i >= 0 && i <= plane.srcWidth - 2 && j >= 0 && j <= plane.srcHeight - 2;
                // Plain samples need nothing more; samples that wrap or cross-fade also go to the
                // list.
                if (inside && (weightB == 0 || onlyB)) {
                    *x = X;
                    *y = Y;
                    continue;
                }
                // The main pass reads the nearest position inside the plane (the colour pass takes the
                // chroma there); the listed sample replaces its result.
                *x = std::min(std::max(X, 0), (plane.srcWidth - 2) * 256 + 255);
                *y = std::min(std::max(Y, 0), (plane.srcHeight - 2) * 256 + 255);
                // The listed entry keeps the unclamped position, which ListedRow samples with
                // wrapping.
                Listed e{static_cast<uint32_t>(c), X, Y, 0, 0, 0};
                // Lens B's position and weight are kept only for a true mix. A sample that uses
                // lens B alone already has lens B's position as its main one.
                if (!onlyB && weightB > 0) {
                    e.xb = Fixed(band.ub[s], plane.srcWidth);
                    e.yb = Fixed(band.vb[s], plane.srcHeight);
                    e.weightB = weightB;
                }
                listed.push_back(e);
            }
            // Listed samples are appended column by column, so each row's entries are in column
            // order, which ConvertRow relies on.
            plane.rowCount[static_cast<size_t>(r)] = static_cast<uint32_t>(listed.size() - before);
        }
    }
}

void ViewFrameMap::JoinHalves(Plane& plane) {
    plane.listed.clear();
    plane.listed.reserve(plane.half[0].size() + plane.half[1].size());
    plane.listed.insert(plane.listed.end(), plane.half[0].begin(), plane.half[0].end());
    plane.listed.insert(plane.listed.end(), plane.half[1].begin(), plane.half[1].end());
    // rowStart is the running sum of rowCount, with one extra end entry, so row r's entries run
    // from listed[rowStart[r]] up to listed[rowStart[r + 1]]. Example: counts 2, 0, 3 give 0, 2,
    // 2, 5.
    plane.rowStart.resize(static_cast<size_t>(plane.height) + 1);
    uint32_t at = 0;
    for (int r = 0; r < plane.height; ++r) {
        plane.rowStart[static_cast<size_t>(r)] = at;
        at += plane.rowCount[static_cast<size_t>(r)];
    }
    plane.rowStart[static_cast<size_t>(plane.height)] = at;
}

void ViewFrameMap::SetSourceColour(YuvColour colour) {
    // identity_ turns the colour conversion off in MapRowsWith when the source already has the
    // colour that ConvertRow produces.
    identity_ = colour == YuvColour{YuvMatrix::Bt709, false};
    // The black luma for uncovered pixels and the luma offset removed before conversion: 0 for
    // full range, 16 otherwise.
    blackY_ = colour.fullRange ? 0 : 16;
    yOffset_ = colour.fullRange ? 0 : 16;
    if (identity_)
        return;
    // The renderer's conversion to R'G'B' (0..1 from code values / 255), then BT.709 limited range.
    const YuvToRgb in = YuvToRgb::For(colour);
    const double kr = 0.2126, kb = 0.0722, kg = 1.0 - kr - kb;
    // The rows give Y', Cb and Cr from R'G'B' in 0..1, using limited range's 219 and 112
    // code-value excursions and BT.709's kr and kb.
    const double out[3][3] = {{219.0 * kr, 219.0 * kg, 219.0 * kb},
                              {-112.0 * kr / (1.0 - kb), -112.0 * kg / (1.0 - kb), 112.0},
                              {112.0, -112.0 * kg / (1.0 - kr), -112.0 * kb / (1.0 - kr)}};
    double a[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k)
                s += out[r][k] * static_cast<double>(in.matrix[static_cast<size_t>(c * 3 + k)]);
            // in.matrix is read with index input * 3 + output, so a is out times in. Dividing by
            // 255 takes the inputs as code values instead of 0..1.
            a[r][c] = s / 255.0;
        }
    }
    // Coefficients in 2.14 fixed point; ConvertRow adds 8192 before shifting right by 14 to round.
    const auto q = [](double v) { return static_cast<int32_t>(std::lround(v * 16384.0)); };
    yy_ = q(a[0][0]);
    ycb_ = q(a[0][1]);
    ycr_ = q(a[0][2]);
    // Chroma does not depend on luma under any of these matrices (a[1][0], a[2][0] vanish).
    cbcb_ = q(a[1][1]);
    cbcr_ = q(a[1][2]);
    crcb_ = q(a[2][1]);
    crcr_ = q(a[2][2]);
}

void ViewFrameMap::ExtendChromaEdges() {
    Plane& c = chroma_;
    const int w = c.width, h = c.height;
    // Decided on the tables as built, then applied: an extended sample does not extend further.
    std::vector<uint32_t> from;
    // Each chroma sample outside the view takes the position of its first covered neighbour, tried
    // left, right, up, down and then the four diagonals. The chroma next to the view's edge is
    // then sampled from the picture instead of being filled with 128.
    for (int r = 0; r < h; ++r) {
        for (int i = 0; i < w; ++i) {
            const size_t at = static_cast<size_t>(r) * static_cast<size_t>(w) + static_cast<size_t>(i);
            if (c.x[at] != kOutside)
                continue;
            for (const auto& d : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1},
                                  std::pair{-1, -1}, std::pair{1, -1}, std::pair{-1, 1}, std::pair{1, 1}}) {
                const int rr = r + d.second, ii = i + d.first;
                if (rr < 0 || rr >= h || ii < 0 || ii >= w)
                    continue;
                const size_t n = static_cast<size_t>(rr) * static_cast<size_t>(w) + static_cast<size_t>(ii);
                if (c.x[n] != kOutside) {
                    from.push_back(static_cast<uint32_t>(at));
                    from.push_back(static_cast<uint32_t>(n));
                    break;
                }
            }
        }
    }
    // from holds (target, neighbour) index pairs; only x and y are copied.
    for (size_t k = 0; k + 1 < from.size(); k += 2) {
        c.x[from[k]] = c.x[from[k + 1]];
        c.y[from[k]] = c.y[from[k + 1]];
    }
}

void ViewFrameMap::CoverageRow(int row, uint8_t* out) const {
    // Writes luma_.width bytes: 0 where the view shows nothing and 255 elsewhere.
    const size_t base = static_cast<size_t>(row) * static_cast<size_t>(luma_.width);
    for (int i = 0; i < luma_.width; ++i)
        out[i] = luma_.x[base + static_cast<size_t>(i)] == kOutside ? 0 : 255;
}

void ViewFrameMap::KeepSourceColour(YuvColour colour) {
    // Passes the source colours through unconverted; only the black level used for uncovered luma
    // follows the range.
    identity_ = true;
    blackY_ = colour.fullRange ? 0 : 16;
    yOffset_ = blackY_;
}

void ViewFrameMap::MainRowScalar(const Plane& plane, const uint8_t* src, int stride, int row, uint8_t black,
                                 int column, uint8_t* out) {
    const size_t base = static_cast<size_t>(row) * static_cast<size_t>(plane.width);
    for (int c = column; c < plane.width; ++c) {
        const int32_t X = plane.x[base + static_cast<size_t>(c)];
        const int32_t Y = plane.y[base + static_cast<size_t>(c)];
        // Uncovered samples get the plane's black: blackY_ for luma and 128 for chroma.
        if (X < 0) {
            out[c] = black;
            continue;
        }
        // Build clamped every stored position so that its top-left tap is at most one short of the
        // last column and row. The taps p[1], p[stride] and p[stride + 1] therefore lie within the
        // plane.
        const uint8_t* p = src + static_cast<ptrdiff_t>(Y >> 8) * stride + (X >> 8);
        out[c] = Bilinear(p[0], p[1], p[stride], p[stride + 1], static_cast<uint32_t>(X & 255),
                          static_cast<uint32_t>(Y & 255));
    }
}

void ViewFrameMap::ListedRow(const Plane& plane, const uint8_t* src, int stride, int row, uint8_t* out) {
    // Runs after the main pass and overwrites that pass's clamped result at each listed column.
    const uint32_t end = plane.rowStart[static_cast<size_t>(row) + 1];
    for (uint32_t k = plane.rowStart[static_cast<size_t>(row)]; k < end; ++k) {
        const Listed& e = plane.listed[k];
        uint32_t v = SampleWrapped(src, stride, plane.srcWidth, plane.srcHeight, e.xa, e.ya);
        if (e.weightB > 0) {
            const uint32_t b = SampleWrapped(src, stride, plane.srcWidth, plane.srcHeight, e.xb, e.yb);
            // Cross-fade in 1/256ths, rounded. Example: lens A 100, lens B 200 and weightB 64 give
            // (100 * 192 + 200 * 64 + 128) >> 8 = 125.
            v = (v * (256u - e.weightB) + b * e.weightB + 128u) >> 8;
        }
        out[e.column] = static_cast<uint8_t>(v);
    }
}

bool ViewFrameMap::Vectorised() {
#ifdef ORBI_VIEW_AVX2
    // The CPU check runs once, on the first call.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

void ViewFrameMap::MapRows(const orbi::ConstPlanarView& src, const orbi::PlanarView& dst, int rowBegin,
                           int rowEnd) const {
    MapRowsWith(Vectorised(), src, dst, rowBegin, rowEnd);
}

void ViewFrameMap::Map(const orbi::ConstPlanarView& src, const orbi::PlanarView& dst,
                       orbi::base::RowSplitter& splitter) const {
    // Bands of 32 rows keep whole 2x2 chroma blocks in one band.
    struct Job {
        const ViewFrameMap* map;
        const orbi::ConstPlanarView& src;
        const orbi::PlanarView& dst;
    } job{this, src, dst};
    // Job passes this object, src and dst to each band through the splitter's context pointer.
    splitter.RunInBands(
        [](void* context, int begin, int end) {
            const Job& j = *static_cast<const Job*>(context);
            j.map->MapRows(j.src, j.dst, begin, end);
        },
        &job, outHeight_, 32);
}

void ViewFrameMap::MapRowsScalar(const orbi::ConstPlanarView& src, const orbi::PlanarView& dst, int rowBegin,
                                 int rowEnd) const {
    MapRowsWith(false, src, dst, rowBegin, rowEnd);
}

void ViewFrameMap::MapRowsWith(bool vector, const orbi::ConstPlanarView& src, const orbi::PlanarView& dst,
                               int rowBegin, int rowEnd) const {
    // Out-of-range rows are trimmed, so a range beyond the table's height maps nothing.
    rowBegin = std::max(rowBegin, 0);
    rowEnd = std::min(rowEnd, outHeight_);
    const auto planeRow = [&](const Plane& plane, const uint8_t* from, int stride, int row, uint8_t black,
                              uint8_t* out) {
        int c = 0;
#ifdef ORBI_VIEW_AVX2
        if (vector) {
            const size_t base = static_cast<size_t>(row) * static_cast<size_t>(plane.width);
            // Whole groups of eight columns go through Main8Avx2; c is then left at the first
            // column for the scalar pass.
            for (; c + 8 <= plane.width; c += 8)
                Main8Avx2(from, stride, &plane.x[base + static_cast<size_t>(c)],
                          &plane.y[base + static_cast<size_t>(c)], black, out + c);
        }
#else
        (void)vector;
#endif
        MainRowScalar(plane, from, stride, row, black, c, out);
        // The listed samples must come after the main pass, which wrote a result from a clamped
        // position at their columns.
        ListedRow(plane, from, stride, row, out);
    };
    for (int r = rowBegin; r < rowEnd; ++r) {
        planeRow(luma_, src.y, src.yStride, r, blackY_, dst.y + static_cast<ptrdiff_t>(r) * dst.yStride);
        // Chroma rows are mapped only on even luma rows, as chroma row r / 2. Uncovered chroma
        // gets 128, which is neutral colour.
        if ((r & 1) != 0)
            continue;
        const int cr = r / 2;
        planeRow(chroma_, src.cb, src.cbStride, cr, 128, dst.cb + static_cast<ptrdiff_t>(cr) * dst.cbStride);
        planeRow(chroma_, src.cr, src.crStride, cr, 128, dst.cr + static_cast<ptrdiff_t>(cr) * dst.crStride);
    }
    // Conversion reads the mapped dst rows and rewrites them, so it runs after all rows of the
    // range have been mapped.
    if (!identity_) {
        for (int r = rowBegin; r < rowEnd; ++r)
            ConvertRow(src, dst, r);
    }
}

void ViewFrameMap::ConvertRow(const orbi::ConstPlanarView& src, const orbi::PlanarView& dst, int row) const {
    // Luma takes the chroma under each pixel: sampled where the renderer samples its chroma texture,
    // at the pixel's own texture coordinate.
    const Plane& c = chroma_;
    const size_t base = static_cast<size_t>(row) * static_cast<size_t>(luma_.width);
    uint8_t* y = dst.y + static_cast<ptrdiff_t>(row) * dst.yStride;
    // A luma 24.8 position as the chroma texture's.
    const auto chromaAt = [&](int32_t X, int size, int chromaSize) {
        // Scales the texel-centred coordinate: (X + 128) / 256 texels from the left edge, times
        // chromaSize / size, minus half a texel again, with negative values rounded down. Example:
        // with 1920 luma and 960 chroma texels, X = 245632 (u = 0.5) gives 122752, which is chroma
        // texel 479 with fraction 128.
        const int64_t n = (int64_t{X} + 128) * chromaSize;
        return static_cast<int32_t>((n >= 0 ? n / size : -((-n + size - 1) / size)) - 128);
    };
    const auto chromaPair = [&](int32_t X, int32_t Y, int& cb, int& cr) {
        const int32_t cx = chromaAt(X, luma_.srcWidth, c.srcWidth);
        const int32_t cy = chromaAt(Y, luma_.srcHeight, c.srcHeight);
        // Chroma is sampled with wrapping from the source planes, not from the mapped chroma in
        // dst.
        cb = SampleWrapped(src.cb, src.cbStride, c.srcWidth, c.srcHeight, cx, cy);
        cr = SampleWrapped(src.cr, src.crStride, c.srcWidth, c.srcHeight, cx, cy);
    };
    uint32_t next = luma_.rowStart[static_cast<size_t>(row)];
    const uint32_t end = luma_.rowStart[static_cast<size_t>(row) + 1];
    for (int i = 0; i < luma_.width; ++i) {
        const int32_t X = luma_.x[base + static_cast<size_t>(i)];
        if (X < 0) {
            // Uncovered pixels get 16, the output's limited-range black, whatever the source
            // range.
            y[i] = 16;
            continue;
        }
        int cb, cr;
        // The row's listed luma entries come in column order, so next walks through them in step
        // with i.
        if (next < end && luma_.listed[next].column == static_cast<uint32_t>(i)) {
            // Listed pixels take the chroma of their own samples, cross-faded as their luma was.
            const Listed& e = luma_.listed[next++];
            chromaPair(e.xa, e.ya, cb, cr);
            if (e.weightB > 0) {
                int cbB, crB;
                chromaPair(e.xb, e.yb, cbB, crB);
                cb = static_cast<int>((static_cast<uint32_t>(cb) * (256u - e.weightB) +
                                       static_cast<uint32_t>(cbB) * e.weightB + 128u) >>
                                      8);
                cr = static_cast<int>((static_cast<uint32_t>(cr) * (256u - e.weightB) +
                                       static_cast<uint32_t>(crB) * e.weightB + 128u) >>
                                      8);
            }
        } else {
            chromaPair(X, luma_.y[base + static_cast<size_t>(i)], cb, cr);
        }
        // Y' from the mapped luma and the chroma under it, in 2.14 fixed point, rounded, offset to
        // 16 and clamped.
        y[i] =
            Clamp255(16 + ((yy_ * (y[i] - yOffset_) + ycb_ * (cb - 128) + ycr_ * (cr - 128) + 8192) >> 14));
    }
    // Chroma rows are converted once, in place in dst, on the even luma row that mapped them.
    if ((row & 1) != 0)
        return;
    uint8_t* cbRow = dst.cb + static_cast<ptrdiff_t>(row / 2) * dst.cbStride;
    uint8_t* crRow = dst.cr + static_cast<ptrdiff_t>(row / 2) * dst.crStride;
    for (int i = 0; i < c.width; ++i) {
        const int b = cbRow[i] - 128, r = crRow[i] - 128;
        // New chroma comes from the mapped Cb and Cr alone.
        cbRow[i] = Clamp255(128 + ((cbcb_ * b + cbcr_ * r + 8192) >> 14));
        crRow[i] = Clamp255(128 + ((crcb_ * b + crcr_ * r + 8192) >> 14));
    }
}
