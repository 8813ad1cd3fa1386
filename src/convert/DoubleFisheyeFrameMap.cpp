/*
 * Precomputes where each output luma and chroma sample comes from in a frame holding two fisheye
 * lens images side by side, and then remaps frames with that map. Build reads two per-lens float
 * position tables and a join plan. From them it fills per-pixel main-sample positions with 8-bit
 * bilinear fractions, second samples to blend across the seams, and samples outside both lens
 * images. Pack then stores each group of sixteen main positions as one 128-byte source window plus
 * one index byte per pixel, or as loose positions when no window fits; GroupSeams packs runs of
 * second samples the same way. RemapRows uses the fastest kernel the CPU supports (AVX-512 byte
 * permutes, AVX2 or scalar), and each writes luma, then chroma, then calls Seams, which writes the
 * outside samples and blends the second samples over the main ones. Build must succeed before any
 * remap, because the remap paths take their sizes from it.
 */
#include "convert/DoubleFisheyeFrameMap.h"

#include "stitching/LargeBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace orbi::convert {

namespace {

// One output column (horizontal join) or row (vertical join) of the stitcher's join plan: lens
// (1 or 2) and map index of the main sample, optionally a second one with its weight (0..1).
struct JoinTap {
    int lensA = 1, indexA = 0;
    int lensB = 0, indexB = 0; // lensB 0: no second sample
    float weightB = 0;
};

std::vector<JoinTap> ExpandJoin(const DoubleFisheyeJoinPlan& plan) {
    std::vector<JoinTap> out(size_t(plan.outExtent));
    for (int s = 0; s < plan.segmentCount; ++s) {
        const DoubleFisheyeJoinSegment& seg = plan.segments[s];
        for (int t = 0; t < seg.count; ++t) {
            JoinTap& tap = out[size_t(seg.begin + t)];
            tap.lensA = seg.lensA;
            tap.indexA = plan.Index(seg.startA, t);
            if (seg.lensB != 0) {
                tap.lensB = seg.lensB;
                tap.indexB = plan.Index(seg.startB, t);
                tap.weightB = plan.WeightB(t);
            }
        }
    }
    return out;
}

} // namespace

// Looks for one 128-byte source window, 1 << shape rows of 128 >> shape bytes, that holds every
// inside position of `at` plus `reach` more columns and rows. Reach is 1 for luma, whose filter
// also reads the right neighbour and the row below, and 0 for chroma. Shapes go from widest (2
// rows of 64) to tallest (8 rows of 16), and the first that fits wins. On success, w gets the
// corner and shape, and index gets each sample's byte row * width + column (at most 127). Outside
// samples get 0.
bool DoubleFisheyeFrameMap::FitWindow(const Pixel* at, int planeWidth, int planeHeight, int reach, Window& w,
                                      uint8_t* index) {
    // The bounds start at the ends of the 16-bit range, so the first inside sample sets all four;
    // iMax stays -1 only when no sample is inside.
    int iMin = 0xffff, iMax = -1, jMin = 0xffff, jMax = -1;
    for (int k = 0; k < kGroup; ++k) {
        if (at[k].i == kOutside)
            continue;
        iMin = std::min(iMin, int(at[k].i));
        iMax = std::max(iMax, int(at[k].i));
        jMin = std::min(jMin, int(at[k].j));
        jMax = std::max(jMax, int(at[k].j));
    }
    if (iMax < 0) // every sample outside: any window will do
        iMin = iMax = jMin = jMax = 0;
    for (uint32_t shape = 1; shape <= 3; ++shape) {
        // Shape 1 is 2 rows of 64 bytes, shape 2 is 4 of 32 and shape 3 is 8 of 16. Example with
        // reach 1: samples on one row spanning columns 100..130 need 31 + 1 = 32 columns and 1 + 1
        // = 2 rows, so shape 1 already fits and the loop stops there.
        const int wr = 1 << shape, wc = kWindowBytes >> shape;
        if (jMax - jMin + 1 + reach > wr || iMax - iMin + 1 + reach > wc || wr > planeHeight ||
            wc > planeWidth)
            continue;
        // Clamping the corner to planeWidth - wc and planeHeight - wr keeps all 1 << shape loaded
        // rows of wc bytes inside the plane, and the kernels load these rows whole.
        w.i0 = uint16_t(std::min(iMin, planeWidth - wc));
        w.j0 = uint16_t(std::min(jMin, planeHeight - wr));
        // The low two bits of info hold the shape; 0 there marks a group without a window (see
        // Pack).
        w.info = shape;
        for (int k = 0; k < kGroup; ++k)
            index[k] = at[k].i == kOutside ? 0 : uint8_t((at[k].j - w.j0) * wc + (at[k].i - w.i0));
        return true;
    }
    // No shape holds the bounding box plus reach inside the plane, so the caller keeps loose
    // positions or single taps instead.
    return false;
}

// Splits each row of `width` positions into groups of kGroup. Each group gets either a window plus
// one index byte per pixel or kGroup loose positions, and the window of group g in row r is
// windows[r * groupsPerRow + g]. Only full groups try for a window, so a partial last group is
// always loose. Windowless groups append kGroup entries to plane.loose in row and group order.
void DoubleFisheyeFrameMap::Pack(const std::vector<uint16_t>& I, const std::vector<uint16_t>& J, int width,
                                 int rows, int planeWidth, int planeHeight, int reach, Plane& plane) {
    // Rounds up: a row 3850 pixels wide gives 241 groups of sixteen, and the last one holds 10
    // pixels.
    const int groups = (width + kGroup - 1) / kGroup;
    // Starts from an empty plane, so loose entries from an earlier Build do not remain.
    plane = Plane();
    plane.width = width;
    plane.groupsPerRow = groups;
    // Both are MappedVectors: a large one comes on huge pages of its own without further advice.
    plane.windows.resize(size_t(groups) * size_t(rows));
    // The index bytes of windowless groups stay 0 and are never read; lookups for those groups go
    // through loose.
    plane.index.assign(size_t(width) * size_t(rows), 0);
    for (int r = 0; r < rows; ++r) {
        for (int g = 0; g < groups; ++g) {
            const size_t k0 = size_t(r) * size_t(width) + size_t(g) * kGroup;
            const int n = std::min(kGroup, width - g * kGroup);
            Pixel at[kGroup];
            for (int k = 0; k < kGroup; ++k)
                at[k] = k < n ? Pixel{I[k0 + size_t(k)], J[k0 + size_t(k)]} : Pixel{kOutside, 0};
            Window& w = plane.windows[size_t(r) * size_t(groups) + size_t(g)];
            w = Window{};
            uint8_t index[kGroup];
            // A partial group never gets a window, so a window always covers sixteen real pixels.
            if (n == kGroup && FitWindow(at, planeWidth, planeHeight, reach, w, index)) {
                std::memcpy(&plane.index[k0], index, kGroup);
                continue;
            }
            // Shape 0 sits in the low bits and the offset of the group's first loose entry sits
            // above them. For example, the second windowless group of a plane starts at loose
            // entry 16 and gets info 16 << 2 = 64.
            w.info = uint32_t(plane.loose.size()) << 2; // no window: every sample's position on its own
            for (int k = 0; k < kGroup; ++k)
                plane.loose.push_back(at[k].i == kOutside ? Pixel{0, 0} : at[k]);
        }
    }
}

// Runs once after Pack, on lumaB_ as Build filled it: second luma samples in row and column order,
// with one range per row in lumaBRow_. A run of at least kMinSeamRun consecutive inside columns
// that fits one window becomes a seam group of kGroup lanes, with per-lane index, fractions and
// weight appended to seamIndex_, seamFx_, seamFy_ and seamWeight_. Every tap that joins no group
// stays in lumaB_, whose row ranges are rebuilt to match, and seamGroupRow_ gets per-row ranges in
// the same way.
void DoubleFisheyeFrameMap::GroupSeams(int rows, int width, int planeWidth, int planeHeight) {
    std::vector<LumaTapB> rest;
    // rows + 1 offsets: the taps of row r are [restRow[r], restRow[r + 1]), and the last entry is
    // set after the loop.
    std::vector<uint32_t> restRow(size_t(rows) + 1, 0);
    seamGroupRow_.assign(size_t(rows) + 1, 0);
    for (int r = 0; r < rows; ++r) {
        restRow[size_t(r)] = uint32_t(rest.size());
        seamGroupRow_[size_t(r)] = uint32_t(seamGroups_.size());
        const LumaTapB* b = lumaB_.data() + lumaBRow_[size_t(r)];
        const LumaTapB* end = lumaB_.data() + lumaBRow_[size_t(r) + 1];
        while (b != end) {
            // The run of second samples inside a lens image in consecutive columns from b on.
            int n = 0;
            // A run stops after kGroup taps, at the row's end, at a gap between columns, or at a
            // second sample outside the lens images; such a sample stays a single tap and blends
            // in black.
            while (n < kGroup && b + n != end && b[n].column == b[0].column + uint32_t(n) &&
                   b[n].at.i != kOutside)
                ++n;
            // Sixteen columns from `first` on, the run's in lanes b[0].column - first on; the other
            // lanes keep their pixel (weight 0) and take any position of the window.
            const uint32_t first = width < kGroup ? 0 : std::min(b[0].column, uint32_t(width - kGroup));
            const int lane0 = int(b[0].column - first);
            SeamGroup group{};
            uint8_t index[kGroup];
            // Rows narrower than a group and runs shorter than kMinSeamRun stay single taps.
            bool fits = n >= kMinSeamRun && width >= kGroup;
            if (fits) {
                Pixel at[kGroup];
                for (int t = 0; t < kGroup; ++t)
                    at[t] = t >= lane0 && t < lane0 + n ? b[t - lane0].at : Pixel{kOutside, 0};
                // Reach 1 as for luma, since every lane is filtered bilinearly.
                fits = FitWindow(at, planeWidth, planeHeight, 1, group.window, index);
            }
            if (!fits) {
                // Only the run's first tap moves to the remainder; the next pass tries a run that
                // starts at the tap after it.
                rest.push_back(*b++);
                continue;
            }
            group.column = first;
            seamGroups_.push_back(group);
            for (int t = 0; t < kGroup; ++t) {
                const bool run = t >= lane0 && t < lane0 + n;
                // Lanes outside the run get index 0, fractions 0 and weight 0, which leaves their
                // output pixel as it was: (a * 256 + 128) >> 8 = a.
                seamIndex_.push_back(index[t]);
                seamFx_.push_back(run ? b[t - lane0].fx : 0);
                seamFy_.push_back(run ? b[t - lane0].fy : 0);
                seamWeight_.push_back(run ? b[t - lane0].weightB : 0);
            }
            b += n;
        }
    }
    restRow[size_t(rows)] = uint32_t(rest.size());
    seamGroupRow_[size_t(rows)] = uint32_t(seamGroups_.size());
    // From here, lumaB_ and lumaBRow_ hold only the taps that no group took; Seams blends both the
    // groups and these.
    lumaB_ = std::move(rest);
    lumaBRow_ = std::move(restRow);
}

// Fills the map from the tables and returns an empty string on success, or a message otherwise. It
// rejects odd output sizes, because chroma is half size both ways, and tables that do not hold mw
// * mh (x, y) float pairs per lens. On bad_alloc both planes are emptied and outWidth_ and
// outHeight_ keep their earlier values.
std::string DoubleFisheyeFrameMap::Build(const DoubleFisheyeTables& t) {
    const int mw = t.mapWidth, mh = t.mapHeight, ow = t.outWidth, oh = t.outHeight;
    if (mw <= 0 || mh <= 0 || ow <= 0 || oh <= 0 || (ow & 1) || (oh & 1) ||
        t.lens1.size() != size_t(mw) * mh * 2 || t.lens2.size() != t.lens1.size())
        return "double-fisheye tables of unexpected size";
    // Positions are 16-bit and kOutside marks "no sample", so no real source coordinate may reach
    // kOutside. Chroma taps store their column in 16 bits, hence the limit on ow / 2.
    if (t.srcWidth >= kOutside || t.srcHeight >= kOutside || ow / 2 > 0xffff)
        return "source frame too large";
    // At 0 or 180 degrees the join plan describes output columns; at any other rotation it
    // describes output rows.
    const bool horizontal = t.rotation == 0 || t.rotation == 180;
    // The largest accepted coordinate: with x <= halfWidth - 2, the filter's right neighbour
    // int(x) + 1 still lies inside the lens image.
    const float hi = float(t.halfWidth - 2);

    // The position of one map pixel in the camera frame, or outside.
    struct Pos {
        bool inside;
        int i, j;
        float fx, fy;
    };
    // Reads map entry (mc, mr) of one lens as a source position: the integer parts, the lens's
    // horizontal offset (lens 2 starts at halfWidth) and the fractional parts. The negated test
    // also treats NaN entries as outside. Example: lens 2 with x = 10.75, y = 4.5 and halfWidth
    // 1920 gives i = 1930, j = 4, fx 0.75 and fy 0.5.
    auto at = [&](int lens, int mc, int mr) -> Pos {
        const float* e = (lens == 1 ? t.lens1.data() : t.lens2.data()) + 2 * (size_t(mr) * mw + size_t(mc));
        const float x = e[0], y = e[1];
        if (!(x >= 0.0f && y >= 0.0f && x <= hi && y <= hi))
            return {false, 0, 0, 0, 0};
        const int i = int(x), j = int(y);
        return {true, (lens == 1 ? 0 : t.halfWidth) + i, j, x - float(i), y - float(j)};
    };
    // Turns the fractions into the 1/256 weights of Bilinear (0.75 gives 192); the clamp keeps
    // each weight within a byte.
    auto lumaOf = [&](const Pos& p, Pixel& off, uint8_t& fx, uint8_t& fy) {
        if (!p.inside) {
            off = {kOutside, 0};
            fx = fy = 0;
            return;
        }
        off = {uint16_t(p.i), uint16_t(p.j)};
        fx = uint8_t(std::min(255, int(p.fx * 256.0f)));
        fy = uint8_t(std::min(255, int(p.fy * 256.0f)));
    };
    // Chroma of a map chroma sample: the source chroma under the map's luma pixel (2*mc, 2*mr).
    auto chromaOf = [&](int lens, int mc, int mr) -> Pixel {
        // The map's luma pixel is clamped into the map before the lookup. Halving truncates:
        // source luma position (1931, 7) gives chroma position (965, 3). Chroma takes this nearest
        // sample without filtering.
        const Pos p = at(lens, std::min(2 * mc, mw - 1), std::min(2 * mr, mh - 1));
        if (!p.inside)
            return {kOutside, 0};
        return {uint16_t(p.i / 2), uint16_t(p.j / 2)};
    };
    // Weights from 0..1 become 0..256 with rounding: 0.3 gives lround(76.8) = 77.
    auto weight = [](float w) { return uint16_t(std::lround(double(w) * 256.0)); };

    try {
        const size_t pixels = size_t(ow) * oh;
        // Positions of the main samples (kOutside for none), packed into windows below.
        // Zeroed per-pixel planes, on huge pages where the kernel gives them.
        auto zeroed = [pixels](auto& plane) {
            plane.clear();
            ReserveLarge(plane, pixels);
            plane.assign(pixels, 0);
        };
        std::vector<uint16_t> lumaI, lumaJ;
        zeroed(lumaI);
        zeroed(lumaJ);
        zeroed(lumaFx_);
        zeroed(lumaFy_);
        lumaB_.clear();
        seamGroups_.clear();
        seamIndex_.clear();
        seamFx_.clear();
        seamFy_.clear();
        seamWeight_.clear();
        // Row ranges: entry r is the first tap of row r and entry oh is the total. Each row's
        // entry is set before that row's taps are appended.
        lumaBRow_.assign(size_t(oh) + 1, 0);
        lumaOutside_.clear();
        lumaOutsideRow_.assign(size_t(oh) + 1, 0);
        // Chroma is half size both ways. The map's chroma grid rounds up, so an odd map width or
        // height still keeps its last column or row.
        const int cw = ow / 2, ch = oh / 2, cmw = (mw + 1) / 2, cmh = (mh + 1) / 2;
        std::vector<uint16_t> chromaI(size_t(cw) * ch, 0), chromaJ(size_t(cw) * ch, 0);
        chromaB_.clear();
        chromaBRow_.assign(size_t(ch) + 1, 0);
        chromaOutside_.clear();
        chromaOutsideRow_.assign(size_t(ch) + 1, 0);

        // Luma and chroma get separate join plans, each at its own sizes and with its own blend
        // width.
        const std::vector<JoinTap> lumaJoin =
            ExpandJoin(PlanDoubleFisheyeJoin(t.rotation, mw, mh, ow, oh, kDoubleFisheyeLumaBlend));
        const std::vector<JoinTap> chromaJoin =
            ExpandJoin(PlanDoubleFisheyeJoin(t.rotation, cmw, cmh, cw, ch, kDoubleFisheyeChromaBlend));

        for (int r = 0; r < oh; ++r) {
            lumaBRow_[size_t(r)] = uint32_t(lumaB_.size());
            lumaOutsideRow_[size_t(r)] = uint32_t(lumaOutside_.size());
            for (int c = 0; c < ow; ++c) {
                // Horizontal case: the tap picks the map column for output column c, and the map
                // row follows r, clamped to the map. Vertical case: the other way round.
                const JoinTap& jt = horizontal ? lumaJoin[size_t(c)] : lumaJoin[size_t(r)];
                const int mcA = horizontal ? jt.indexA : std::min(c, mw - 1);
                const int mrA = horizontal ? std::min(r, mh - 1) : jt.indexA;
                const size_t k = size_t(r) * ow + size_t(c);
                Pixel a;
                lumaOf(at(jt.lensA, mcA, mrA), a, lumaFx_[k], lumaFy_[k]);
                if (a.i == kOutside) // black, written after the main pass
                    lumaOutside_.push_back(uint32_t(c));
                // A stored kOutside tells Pack that this pixel has no inside sample.
                lumaI[k] = a.i;
                lumaJ[k] = a.j;
                if (jt.lensB) {
                    const int mcB = horizontal ? jt.indexB : std::min(c, mw - 1);
                    const int mrB = horizontal ? std::min(r, mh - 1) : jt.indexB;
                    LumaTapB b{};
                    lumaOf(at(jt.lensB, mcB, mrB), b.at, b.fx, b.fy);
                    b.weightB = weight(jt.weightB);
                    b.column = uint32_t(c);
                    // A zero weight would leave the main sample unchanged, so such taps are
                    // dropped. A second sample outside the lens images is kept and blends in
                    // black.
                    if (b.weightB != 0)
                        lumaB_.push_back(b);
                }
            }
        }
        lumaBRow_[size_t(oh)] = uint32_t(lumaB_.size());
        lumaOutsideRow_[size_t(oh)] = uint32_t(lumaOutside_.size());
        for (int r = 0; r < ch; ++r) {
            chromaBRow_[size_t(r)] = uint32_t(chromaB_.size());
            chromaOutsideRow_[size_t(r)] = uint32_t(chromaOutside_.size());
            for (int c = 0; c < cw; ++c) {
                const JoinTap& jt = horizontal ? chromaJoin[size_t(c)] : chromaJoin[size_t(r)];
                const int mcA = horizontal ? jt.indexA : std::min(c, cmw - 1);
                const int mrA = horizontal ? std::min(r, cmh - 1) : jt.indexA;
                Pixel a = chromaOf(jt.lensA, mcA, mrA);
                if (a.i == kOutside) // neutral, written after the main pass
                    chromaOutside_.push_back(uint32_t(c));
                chromaI[size_t(r) * cw + size_t(c)] = a.i;
                chromaJ[size_t(r) * cw + size_t(c)] = a.j;
                if (jt.lensB) {
                    const int mcB = horizontal ? jt.indexB : std::min(c, cmw - 1);
                    const int mrB = horizontal ? std::min(r, cmh - 1) : jt.indexB;
                    const uint16_t w = weight(jt.weightB);
                    // The same for chroma; an outside second sample blends toward the neutral 128.
                    if (w != 0)
                        chromaB_.push_back(ChromaTapB{chromaOf(jt.lensB, mcB, mrB), w, uint16_t(c)});
                }
            }
        }
        chromaBRow_[size_t(ch)] = uint32_t(chromaB_.size());
        chromaOutsideRow_[size_t(ch)] = uint32_t(chromaOutside_.size());
        // Order matters: GroupSeams reads lumaB_ and lumaBRow_ as filled above and rewrites them.
        // Chroma uses the half-size source planes and reach 0, since its samples are not filtered.
        Pack(lumaI, lumaJ, ow, oh, t.srcWidth, t.srcHeight, 1, luma_);
        GroupSeams(oh, ow, t.srcWidth, t.srcHeight);
        Pack(chromaI, chromaJ, cw, ch, t.srcWidth / 2, t.srcHeight / 2, 0, chroma_);
    } catch (const std::bad_alloc&) {
        // Emptying both planes leaves no half-built window tables behind.
        luma_ = Plane();
        chroma_ = Plane();
        return "out of memory for the frame map";
    }
    // Set only on success; the remap paths size their rows from these values.
    outWidth_ = ow;
    outHeight_ = oh;
    return {};
}

namespace {

// Weights are in 1/256, and each direction's two weights add up to 256, so the weighted sum
// shifted right by 16 stays within 0..255. Example: samples 100 and 200 in both rows with fx 64
// give top = bottom = 100 * 192 + 200 * 64 = 32000, and the result is 32000 * 256 >> 16 = 125.
inline int Bilinear(const uint8_t* p, ptrdiff_t stride, int fx, int fy) {
    const int top = p[0] * (256 - fx) + p[1] * fx;
    const int bottom = p[stride] * (256 - fx) + p[stride + 1] * fx;
    return (top * (256 - fy) + bottom * fy) >> 16;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Defined only in x86-64 GCC-compatible builds; Supported still checks the CPU at run time before
// a vector kernel runs.
#define ORBI_FRAME_MAP_VBMI 1
// GCC 12's AVX-512 headers start many intrinsics from an undefined register and warn about it.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define ORBI_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// The 128 bytes of a window (rows of 128 >> shape bytes, 1 << shape rows, from `base` on) in two
// registers, row after row, as the byte permutes index them.
ORBI_VBMI inline void LoadWindow(const uint8_t* base, ptrdiff_t stride, uint32_t shape, __m512i& lo,
                                 __m512i& hi) {
    // The permutes index the 128 bytes of lo followed by hi, so window byte row * (128 >> shape) +
    // column sits at that same position. Shape 1 puts row 0 in lo and row 1 in hi; shape 2 puts
    // rows 0 and 1 in lo and rows 2 and 3 in hi; shape 3 puts four 16-byte rows in each register.
    if (shape == 1) {
        lo = _mm512_loadu_si512(base);
        hi = _mm512_loadu_si512(base + stride);
    } else if (shape == 2) {
        const __m256i* r = reinterpret_cast<const __m256i*>(base);
        lo = _mm512_inserti64x4(_mm512_castsi256_si512(_mm256_loadu_si256(r)),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + stride)), 1);
        hi = _mm512_inserti64x4(
            _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + 2 * stride))),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + 3 * stride)), 1);
    } else {
        __m128i row[8];
        for (int k = 0; k < 8; ++k)
            row[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + k * stride));
        lo = _mm512_inserti32x4(
            _mm512_inserti32x4(_mm512_inserti32x4(_mm512_castsi128_si512(row[0]), row[1], 1), row[2], 2),
            row[3], 3);
        hi = _mm512_inserti32x4(
            _mm512_inserti32x4(_mm512_inserti32x4(_mm512_castsi128_si512(row[4]), row[5], 1), row[6], 2),
            row[7], 3);
    }
}

// Output rows the vector paths remap in one go (even, so that each chunk starts on a chroma row).
constexpr int kRowChunk = 16;
// Windows a row's kernels prefetch ahead of the one they read: far enough for a line to arrive from
// memory in time, also when other work shares the memory bus (on a 3840-wide frame eight were
// measurably too few, and twenty to twenty-four beat sixteen by about 5%; thirty-two lose again).
// Near a row's end they are the next row's first windows (the table holds the rows one after the other).
constexpr int kAhead = 24;
constexpr int kWindowBytes = 128;

// Per window shape, what the byte permute adds to a pixel's index in each 128-bit lane: nothing (its
// sample), one row, one column, one row and column.
ORBI_VBMI inline void TapOffsets(__m512i taps[4]) {
    // taps[0] stays unset, because windowless groups never use a permute. Example for shape 2 (32
    // bytes a row): the lanes add 0, 32, 1 and 33, so index 70 also fetches bytes 102, 71 and 103.
    for (int shape = 1; shape <= 3; ++shape) {
        const char wc = char(kWindowBytes >> shape);
        taps[shape] = _mm512_inserti32x4(
            _mm512_inserti32x4(_mm512_inserti32x4(_mm512_setzero_si512(), _mm_set1_epi8(wc), 1),
                               _mm_set1_epi8(1), 2),
            _mm_set1_epi8(char(wc + 1)), 3);
    }
}

// The integer bilinear filter of Bilinear for sixteen pixels whose taps q holds as p00, p10 | p01,
// p11 (sixteen bytes each), with their weights fx and fy.
ORBI_VBMI inline __m128i Filter16(__m512i q, const uint8_t* fxAt, const uint8_t* fyAt) {
    // left holds lanes 0 and 1 (each pixel and the pixel below) and right holds lanes 2 and 3
    // (their right neighbours), widened to 16 bits. Because fx is broadcast to both halves, one
    // multiply-add gives the horizontal step for the upper row in the low 16 words and for the
    // lower row in the high 16 words.
    const __m512i k256w = _mm512_set1_epi16(256), k256 = _mm512_set1_epi32(256);
    const __m512i left = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(q));
    const __m512i right = _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(q, 1));
    const __m512i fx =
        _mm512_broadcast_i64x4(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(fxAt))));
    const __m512i tb = _mm512_add_epi16(_mm512_mullo_epi16(left, _mm512_sub_epi16(k256w, fx)),
                                        _mm512_mullo_epi16(right, fx)); // top | bottom
    const __m512i top = _mm512_cvtepu16_epi32(_mm512_castsi512_si256(tb));
    const __m512i bottom = _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(tb, 1));
    const __m512i fy = _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(fyAt)));
    // Each sum is below 2^24 (at most 65280 * 256), so its third byte is the result: one byte permute
    // gathers the sixteen of them instead of a shift and a narrowing.
    const __m512i v =
        _mm512_add_epi32(_mm512_mullo_epi32(top, _mm512_sub_epi32(k256, fy)), _mm512_mullo_epi32(bottom, fy));
    // Picks byte 2 of each of the sixteen 32-bit sums into the low 16 bytes, in pixel order.
    const __m512i third =
        _mm512_set_epi32(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3e3a3632, 0x2e2a2622, 0x1e1a1612, 0x0e0a0602);
    return _mm512_castsi512_si128(_mm512_permutexvar_epi8(third, v));
}

// Second samples across the seams, sixteen consecutive columns of one row a step (see the luma
// kernel), blended into the main samples already written: (a * (256 - w) + b * w + 128) >> 8.
ORBI_VBMI void SeamGroupsVbmi(const uint8_t* sy, int ys, const void* groups, const uint32_t* groupRow,
                              const uint8_t* index, const uint8_t* FX, const uint8_t* FY,
                              const uint16_t* weight, uint8_t* out, int outStride, int rowBegin, int rowEnd) {
    // The same layout as SeamGroup, a window followed by a column; the static_assert in Seams
    // checks its size.
    struct Group {
        uint16_t i0, j0;
        uint32_t info;
        uint32_t column;
    };
    const Group* group = static_cast<const Group*>(groups);
    __m512i taps[4];
    TapOffsets(taps);
    const __m256i k256 = _mm256_set1_epi16(256), half = _mm256_set1_epi16(128);
    for (int r = rowBegin; r < rowEnd; ++r) {
        uint8_t* o = out + ptrdiff_t(r) * outStride;
        // The groups of row r are [groupRow[r], groupRow[r + 1]), and the lane data of group g
        // starts at g * 16 in index, FX, FY and weight.
        for (uint32_t g = groupRow[r]; g < groupRow[r + 1]; ++g) {
            const Group& w = group[g];
            const uint32_t shape = w.info & 3;
            const size_t k = size_t(g) * 16;
            __m512i lo, hi;
            LoadWindow(sy + ptrdiff_t(w.j0) * ys + w.i0, ys, shape, lo, hi);
            const __m512i idx = _mm512_add_epi8(
                _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(index + k))),
                taps[shape]);
            const __m256i b =
                _mm256_cvtepu8_epi16(Filter16(_mm512_permutex2var_epi8(lo, idx, hi), FX + k, FY + k));
            // a holds the 16 output bytes from the group's column onward, as already written by
            // the main pass or an earlier blend.
            const __m256i a =
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(o + w.column)));
            const __m256i wb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weight + k));
            // The blend is exact in 16 bits: a * (256 - w) + b * w is at most 255 * 256 = 65280,
            // and adding 128 still fits.
            const __m256i v = _mm256_srli_epi16(
                _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, _mm256_sub_epi16(k256, wb)),
                                                  _mm256_mullo_epi16(b, wb)),
                                 half),
                8);
            // packus works within each 128-bit half; taking 64-bit pieces 0 and 2 puts the sixteen
            // results in order in the low half.
            const __m256i packed = _mm256_packus_epi16(v, v);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + w.column),
                             _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08)));
        }
    }
}

// Luma rows, sixteen pixels (one group) a step. A group with a window loads it into two registers
// and fetches the four taps of all sixteen pixels with one byte permute (index, index + 1 column,
// + 1 row, + both, in the four 128-bit lanes); a group without one loads the two sample pairs of
// each pixel on its own and puts them into the same order. Then the integer bilinear filter of
// Bilinear for all sixteen. A last partial group goes through `scalar`.
template <typename Scalar>
ORBI_VBMI void LumaRowsVbmi(const uint8_t* sy, int ys, const void* windows, int groupsPerRow, int rows,
                            const uint8_t* index, const uint16_t* loose, const uint8_t* FX, const uint8_t* FY,
                            int width, uint8_t* out, int outStride, int rowBegin, int rowEnd,
                            Scalar&& scalar) {
    // The same layout as Window; the static_assert in RemapRowsWith checks it.
    struct Win {
        uint16_t i0, j0;
        uint32_t info;
    };
    const Win* win = static_cast<const Win*>(windows);
    const size_t windowCount = size_t(rows) * size_t(groupsPerRow);
    __m512i taps[4];
    TapOffsets(taps);
    // From sixteen pairs of the upper row then sixteen of the lower one to the permute's order.
    alignas(64) uint8_t order[64];
    // In q, byte 2k of the upper pairs (pixel k) comes first, then byte 32 + 2k of the lower pairs
    // (the pixel below), then 2k + 1 and 32 + 2k + 1 (their right neighbours). This matches the
    // lane order that the window path gets from TapOffsets.
    for (int k = 0; k < 16; ++k) {
        order[k] = uint8_t(2 * k);
        order[16 + k] = uint8_t(32 + 2 * k);
        order[32 + k] = uint8_t(2 * k + 1);
        order[48 + k] = uint8_t(32 + 2 * k + 1);
    }
    const __m512i pairOrder = _mm512_load_si512(order);
    const int whole = width / 16;
    for (int r = rowBegin; r < rowEnd; ++r) {
        const size_t at = size_t(r) * size_t(width);
        const Win* w = win + size_t(r) * size_t(groupsPerRow);
        uint8_t* o = out + ptrdiff_t(r) * outStride;
        for (int g = 0; g < whole; ++g) {
            // The prefetch runs kAhead windows ahead through the flat table; the bound stops it at
            // the table's end, and loose groups are skipped since they have no window. Each window
            // row is prefetched at its first and last byte, because a row of up to 64 bytes can
            // span two cache lines.
            if (size_t(w - win) + size_t(g + kAhead) < windowCount && (w[g + kAhead].info & 3) != 0) {
                const Win& a = w[g + kAhead];
                const uint8_t* p = sy + ptrdiff_t(a.j0) * ys + a.i0;
                const int last = (kWindowBytes >> (a.info & 3)) - 1;
                for (int k = 0; k < (1 << (a.info & 3)); ++k) {
                    _mm_prefetch(reinterpret_cast<const char*>(p + k * ys), _MM_HINT_T0);
                    _mm_prefetch(reinterpret_cast<const char*>(p + k * ys + last), _MM_HINT_T0);
                }
            }
            const uint32_t shape = w[g].info & 3;
            const int c = g * 16;
            const size_t k = at + size_t(c);
            __m512i q; // p00 (16 bytes), p10 | p01, p11
            if (shape != 0) {
                __m512i lo, hi;
                LoadWindow(sy + ptrdiff_t(w[g].j0) * ys + w[g].i0, ys, shape, lo, hi);
                const __m512i idx = _mm512_add_epi8(
                    _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(index + k))),
                    taps[shape]);
                q = _mm512_permutex2var_epi8(lo, idx, hi);
            } else {
                // Two pixels' pairs to a 32-bit value, straight into a register (stored pieces read
                // back as a vector would stall).
                const uint16_t* ij = loose + 2 * size_t(w[g].info >> 2);
                auto pair = [](const uint8_t* p) {
                    uint16_t v;
                    std::memcpy(&v, p, 2);
                    return int(v);
                };
                int upper[8], lower[8];
                for (int t = 0; t < 16; t += 2) {
                    const uint8_t* p0 = sy + ptrdiff_t(ij[2 * t + 1]) * ys + ij[2 * t];
                    const uint8_t* p1 = sy + ptrdiff_t(ij[2 * t + 3]) * ys + ij[2 * t + 2];
                    // Each 32-bit value holds pixel t and its right neighbour, then pixel t + 1
                    // and its right neighbour; lower holds the same bytes one source row down.
                    upper[t / 2] = pair(p0) | pair(p1) << 16;
                    lower[t / 2] = pair(p0 + ys) | pair(p1 + ys) << 16;
                }
                const __m512i pairs = _mm512_setr_epi32(
                    upper[0], upper[1], upper[2], upper[3], upper[4], upper[5], upper[6], upper[7], lower[0],
                    lower[1], lower[2], lower[3], lower[4], lower[5], lower[6], lower[7]);
                q = _mm512_permutexvar_epi8(pairOrder, pairs);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + c), Filter16(q, FX + k, FY + k));
        }
        if (whole * 16 < width)
            scalar(o, r, whole * 16, width);
    }
}

// Chroma rows, sixteen samples of both planes a step: the window of each plane in two registers,
// the samples by one byte permute each. Groups without a window and a partial last group go through
// `scalar`.
template <typename Scalar>
ORBI_VBMI void ChromaRowsVbmi(const uint8_t* cbIn, int cbStride, const uint8_t* crIn, int crStride,
                              const void* windows, int groupsPerRow, int rows, const uint8_t* index,
                              int width, uint8_t* cbOut, int cbOutStride, uint8_t* crOut, int crOutStride,
                              int rowBegin, int rowEnd, Scalar&& scalar) {
    struct Win {
        uint16_t i0, j0;
        uint32_t info;
    };
    const Win* win = static_cast<const Win*>(windows);
    const size_t windowCount = size_t(rows) * size_t(groupsPerRow);
    const int whole = width / 16;
    for (int r = rowBegin; r < rowEnd; ++r) {
        const size_t at = size_t(r) * size_t(width);
        const Win* w = win + size_t(r) * size_t(groupsPerRow);
        uint8_t* ob = cbOut + ptrdiff_t(r) * cbOutStride;
        uint8_t* orr = crOut + ptrdiff_t(r) * crOutStride;
        // Cb and Cr share the window corner and the index; only their strides differ.
        for (int g = 0; g < whole; ++g) {
            if (size_t(w - win) + size_t(g + kAhead) < windowCount && (w[g + kAhead].info & 3) != 0) {
                const Win& a = w[g + kAhead];
                const uint8_t* pb = cbIn + ptrdiff_t(a.j0) * cbStride + a.i0;
                const uint8_t* pr = crIn + ptrdiff_t(a.j0) * crStride + a.i0;
                const int last = (kWindowBytes >> (a.info & 3)) - 1;
                for (int k = 0; k < (1 << (a.info & 3)); ++k) {
                    _mm_prefetch(reinterpret_cast<const char*>(pb + k * cbStride), _MM_HINT_T0);
                    _mm_prefetch(reinterpret_cast<const char*>(pb + k * cbStride + last), _MM_HINT_T0);
                    _mm_prefetch(reinterpret_cast<const char*>(pr + k * crStride), _MM_HINT_T0);
                    _mm_prefetch(reinterpret_cast<const char*>(pr + k * crStride + last), _MM_HINT_T0);
                }
            }
            const uint32_t shape = w[g].info & 3;
            const int c = g * 16;
            if (shape == 0) {
                scalar(ob, orr, r, c, c + 16);
                continue;
            }
            // Only the low 16 index bytes are needed, since chroma takes each sample itself
            // without neighbours.
            const __m512i idx = _mm512_zextsi128_si512(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(index + at + size_t(c))));
            __m512i lo, hi;
            LoadWindow(cbIn + ptrdiff_t(w[g].j0) * cbStride + w[g].i0, cbStride, shape, lo, hi);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(ob + c),
                             _mm512_castsi512_si128(_mm512_permutex2var_epi8(lo, idx, hi)));
            LoadWindow(crIn + ptrdiff_t(w[g].j0) * crStride + w[g].i0, crStride, shape, lo, hi);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(orr + c),
                             _mm512_castsi512_si128(_mm512_permutex2var_epi8(lo, idx, hi)));
        }
        if (whole * 16 < width)
            scalar(ob, orr, r, whole * 16, width);
    }
}
// The same for CPUs with AVX2 but without the byte permutes: each pixel's two sample pairs (its row
// and the row below) by plain loads from its window or loose position, which cost less than gathers
// here, then the filter eight pixels at a time.
// A window as the kernels read it (DoubleFisheyeFrameMap::Window).
struct WindowEntry {
    uint16_t i0, j0;
    uint32_t info;
};

// Chroma rows for the same CPUs: each sample of both planes straight from its group's window (or
// its loose position), with none of the per-sample bookkeeping of the scalar reference.
inline void ChromaRowsWindows(const uint8_t* cbIn, int cbStride, const uint8_t* crIn, int crStride,
                              const WindowEntry* win, int groupsPerRow, const uint8_t* index,
                              const uint16_t* loose, int width, uint8_t* cbOut, int cbOutStride,
                              uint8_t* crOut, int crOutStride, int rowBegin, int rowEnd) {
    for (int r = rowBegin; r < rowEnd; ++r) {
        const WindowEntry* w = win + size_t(r) * size_t(groupsPerRow);
        const uint8_t* idx = index + size_t(r) * size_t(width);
        uint8_t* ob = cbOut + ptrdiff_t(r) * cbOutStride;
        uint8_t* orr = crOut + ptrdiff_t(r) * crOutStride;
        for (int g = 0; g < groupsPerRow; ++g) {
            const int c0 = g * 16, n = std::min(16, width - c0);
            const uint32_t shape = w[g].info & 3;
            if (shape == 0) {
                const uint16_t* ij = loose + 2 * size_t(w[g].info >> 2);
                for (int t = 0; t < n; ++t) {
                    ob[c0 + t] = cbIn[ptrdiff_t(ij[2 * t + 1]) * cbStride + ij[2 * t]];
                    orr[c0 + t] = crIn[ptrdiff_t(ij[2 * t + 1]) * crStride + ij[2 * t]];
                }
                continue;
            }
            // Decodes the index byte into a row and a column. With shape 3 (16 bytes a row),
            // rowShift is 4 and columnMask is 15, so index 37 is row 2, column 5.
            const int rowShift = 7 - int(shape), columnMask = (kWindowBytes >> shape) - 1;
            const uint8_t* b = cbIn + ptrdiff_t(w[g].j0) * cbStride + w[g].i0;
            const uint8_t* q = crIn + ptrdiff_t(w[g].j0) * crStride + w[g].i0;
            for (int t = 0; t < n; ++t) {
                const int x = idx[c0 + t], j = x >> rowShift, i = x & columnMask;
                ob[c0 + t] = b[ptrdiff_t(j) * cbStride + i];
                orr[c0 + t] = q[ptrdiff_t(j) * crStride + i];
            }
        }
    }
}

// Narrows eight 32-bit values of at most 255 to eight bytes in the low 64 bits. packus_epi32 works
// per 128-bit half, so the first four words of both halves are joined before the final pack to
// bytes.
__attribute__((target("avx2"))) inline __m128i PackBytes(__m256i v) {
    const __m256i words = _mm256_packus_epi32(v, v); // lanes 0-3 and 4-7, one in each half
    const __m128i w = _mm_unpacklo_epi64(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
    return _mm_packus_epi16(w, w);
}

// Gives the same result as LumaRowsVbmi with AVX2 only: each pixel's two byte pairs are loaded
// with plain reads, then the horizontal step runs in 16-bit lanes and the vertical step in two
// halves of eight 32-bit lanes. A last partial group goes through `scalar`.
template <typename Scalar>
__attribute__((target("avx2"))) void
LumaRowsAvx2(const uint8_t* sy, int ys, const void* windows, int groupsPerRow, const uint8_t* index,
             const uint16_t* loose, const uint8_t* FX, const uint8_t* FY, int width, uint8_t* out,
             int outStride, int rowBegin, int rowEnd, Scalar&& scalar) {
    struct Win {
        uint16_t i0, j0;
        uint32_t info;
    };
    const Win* win = static_cast<const Win*>(windows);
    const __m256i byteW = _mm256_set1_epi16(0xff), k256w = _mm256_set1_epi16(256),
                  k256 = _mm256_set1_epi32(256);
    const int whole = width / 16;
    for (int r = rowBegin; r < rowEnd; ++r) {
        const size_t at = size_t(r) * size_t(width);
        const Win* w = win + size_t(r) * size_t(groupsPerRow);
        uint8_t* o = out + ptrdiff_t(r) * outStride;
        for (int g = 0; g < whole; ++g) {
            // Unlike the byte-permute kernel, this prefetch stops at the row's last whole group.
            if (g + kAhead < whole && (w[g + kAhead].info & 3) != 0) {
                const Win& a = w[g + kAhead];
                const uint8_t* p = sy + ptrdiff_t(a.j0) * ys + a.i0;
                const int last = (kWindowBytes >> (a.info & 3)) - 1;
                for (int j = 0; j < (1 << (a.info & 3)); ++j) {
                    _mm_prefetch(reinterpret_cast<const char*>(p + j * ys), _MM_HINT_T0);
                    _mm_prefetch(reinterpret_cast<const char*>(p + j * ys + last), _MM_HINT_T0);
                }
            }
            const uint32_t shape = w[g].info & 3;
            const int c = g * 16;
            const size_t k = at + size_t(c);
            // Each pixel's sample pair in its row and in the row below, two pixels to a 32-bit value,
            // straight into registers (stored pieces read back as a vector would stall).
            uint32_t upper[8], lower[8];
            auto pair = [](const uint8_t* p) {
                uint16_t v;
                std::memcpy(&v, p, 2);
                return uint32_t(v);
            };
            if (shape != 0) {
                const uint8_t* base = sy + ptrdiff_t(w[g].j0) * ys + w[g].i0;
                const int rowShift = 7 - int(shape), columnMask = (kWindowBytes >> shape) - 1;
                for (int t = 0; t < 16; t += 2) {
                    const int x0 = index[k + size_t(t)], x1 = index[k + size_t(t) + 1];
                    const uint8_t* p0 = base + ptrdiff_t(x0 >> rowShift) * ys + (x0 & columnMask);
                    const uint8_t* p1 = base + ptrdiff_t(x1 >> rowShift) * ys + (x1 & columnMask);
                    // Word t of upper belongs to pixel t: its low byte is the pixel and its high
                    // byte the right neighbour. lower holds the same one source row down.
                    upper[t / 2] = pair(p0) | pair(p1) << 16;
                    lower[t / 2] = pair(p0 + ys) | pair(p1 + ys) << 16;
                }
            } else {
                const uint16_t* ij = loose + 2 * size_t(w[g].info >> 2);
                for (int t = 0; t < 16; t += 2) {
                    const uint8_t* p0 = sy + ptrdiff_t(ij[2 * t + 1]) * ys + ij[2 * t];
                    const uint8_t* p1 = sy + ptrdiff_t(ij[2 * t + 3]) * ys + ij[2 * t + 2];
                    upper[t / 2] = pair(p0) | pair(p1) << 16;
                    lower[t / 2] = pair(p0 + ys) | pair(p1 + ys) << 16;
                }
            }
            const __m256i q0 = _mm256_setr_epi32(int(upper[0]), int(upper[1]), int(upper[2]), int(upper[3]),
                                                 int(upper[4]), int(upper[5]), int(upper[6]), int(upper[7]));
            const __m256i q1 = _mm256_setr_epi32(int(lower[0]), int(lower[1]), int(lower[2]), int(lower[3]),
                                                 int(lower[4]), int(lower[5]), int(lower[6]), int(lower[7]));
            // The horizontal step in 16 bits (each sum is at most 65280), the vertical one in 32.
            const __m256i fx =
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(FX + k)));
            const __m256i gx = _mm256_sub_epi16(k256w, fx);
            // Masking keeps each word's pixel and the shift keeps its right neighbour, so both
            // lanes line up with fx per pixel.
            const __m256i top = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(q0, byteW), gx),
                                                 _mm256_mullo_epi16(_mm256_srli_epi16(q0, 8), fx));
            const __m256i bottom = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(q1, byteW), gx),
                                                    _mm256_mullo_epi16(_mm256_srli_epi16(q1, 8), fx));
            // Two halves of eight pixels each, in 32-bit lanes, because the vertical sums reach
            // 65280 * 256.
            for (int h = 0; h < 2; ++h) {
                const __m256i t32 =
                    _mm256_cvtepu16_epi32(h ? _mm256_extracti128_si256(top, 1) : _mm256_castsi256_si128(top));
                const __m256i b32 = _mm256_cvtepu16_epi32(h ? _mm256_extracti128_si256(bottom, 1)
                                                            : _mm256_castsi256_si128(bottom));
                const __m256i fy = _mm256_cvtepu8_epi32(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(FY + k + size_t(8 * h))));
                const __m256i v =
                    _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(t32, _mm256_sub_epi32(k256, fy)),
                                                       _mm256_mullo_epi32(b32, fy)),
                                      16);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(o + c + 8 * h), PackBytes(v));
            }
        }
        if (whole * 16 < width)
            scalar(o, r, whole * 16, width);
    }
}
#endif

} // namespace

// Scalar lookup of one position. A windowless group returns its loose entry, which is {0, 0} for
// an outside sample. Example: shape 3 with index 37 gives (i0 + 5, j0 + 2).
DoubleFisheyeFrameMap::Pixel DoubleFisheyeFrameMap::Plane::At(int row, int column) const {
    const Window& w = windows[size_t(row) * size_t(groupsPerRow) + size_t(column / kGroup)];
    const uint32_t shape = w.info & 3;
    if (shape == 0)
        return loose[(w.info >> 2) + uint32_t(column % kGroup)];
    const int k = index[size_t(row) * size_t(width) + size_t(column)];
    return {uint16_t(w.i0 + (k & ((kWindowBytes >> shape) - 1))), uint16_t(w.j0 + (k >> (7 - shape)))};
}

// Reference luma for columns c0..c1 of one output row. An outside pixel is filtered from loose {0,
// 0} or from the window's byte 0, and Seams later overwrites it with black.
void DoubleFisheyeFrameMap::LumaScalar(const ConstPlanarView& src, uint8_t* out, int row, int c0,
                                       int c1) const {
    const ptrdiff_t ys = src.yStride;
    for (int c = c0; c < c1; ++c) {
        const size_t k = size_t(row) * size_t(outWidth_) + size_t(c);
        const Pixel p = luma_.At(row, c);
        out[c] = uint8_t(Bilinear(src.y + p.j * ys + p.i, ys, lumaFx_[k], lumaFy_[k]));
    }
}

// Nearest-sample chroma: no fractions are stored for chroma, so each sample is copied from its
// position in both planes.
void DoubleFisheyeFrameMap::ChromaScalar(const ConstPlanarView& src, uint8_t* cb, uint8_t* cr, int row,
                                         int c0, int c1) const {
    for (int c = c0; c < c1; ++c) {
        const Pixel p = chroma_.At(row, c);
        cb[c] = src.cb[p.j * ptrdiff_t(src.cbStride) + p.i];
        cr[c] = src.cr[p.j * ptrdiff_t(src.crStride) + p.i];
    }
}

// Finishes rows [rowBegin, rowEnd) once their main samples are written. Chroma row r covers luma
// rows 2r and 2r + 1, so the chroma loops run from rowBegin / 2 up to (rowEnd + 1) / 2; luma rows
// 16..32 and 16..31 both give chroma rows 8..16. `vector` picks the byte-permute kernel for the
// seam groups.
void DoubleFisheyeFrameMap::Seams(const ConstPlanarView& src, const PlanarView& dst, int rowBegin, int rowEnd,
                                  bool vector) const {
    // Pixels outside both lens images first: the second samples below blend into them.
    for (int r = rowBegin; r < rowEnd; ++r) {
        uint8_t* out = dst.y + ptrdiff_t(r) * dst.yStride;
        for (uint32_t k = lumaOutsideRow_[size_t(r)]; k < lumaOutsideRow_[size_t(r) + 1]; ++k)
            out[lumaOutside_[k]] = 0;
    }
    for (int r = rowBegin / 2; r < (rowEnd + 1) / 2; ++r) {
        for (uint32_t k = chromaOutsideRow_[size_t(r)]; k < chromaOutsideRow_[size_t(r) + 1]; ++k) {
            dst.cb[ptrdiff_t(r) * dst.cbStride + chromaOutside_[k]] = 128;
            dst.cr[ptrdiff_t(r) * dst.crStride + chromaOutside_[k]] = 128;
        }
    }
    const ptrdiff_t ys = src.yStride;
#ifdef ORBI_FRAME_MAP_VBMI
    if (vector) {
        static_assert(sizeof(SeamGroup) == 12, "the kernel reads a seam group as a window and a column");
        SeamGroupsVbmi(src.y, src.yStride, seamGroups_.data(), seamGroupRow_.data(), seamIndex_.data(),
                       seamFx_.data(), seamFy_.data(), seamWeight_.data(), dst.y, dst.yStride, rowBegin,
                       rowEnd);
    }
#endif
    // The scalar path for the seam groups: the same per-lane index decode, Bilinear and rounded
    // blend as the vector kernel.
    if (!vector) {
        for (int r = rowBegin; r < rowEnd; ++r) {
            uint8_t* out = dst.y + ptrdiff_t(r) * dst.yStride;
            for (uint32_t g = seamGroupRow_[size_t(r)]; g < seamGroupRow_[size_t(r) + 1]; ++g) {
                const SeamGroup& group = seamGroups_[g];
                const Window& w = group.window;
                const int shape = int(w.info & 3);
                for (int t = 0; t < kGroup; ++t) {
                    const size_t k = size_t(g) * kGroup + size_t(t);
                    const int at = seamIndex_[k];
                    const int i = w.i0 + (at & ((kWindowBytes >> shape) - 1)), j = w.j0 + (at >> (7 - shape));
                    const int vb = Bilinear(src.y + j * ys + i, ys, seamFx_[k], seamFy_[k]);
                    uint8_t& va = out[group.column + uint32_t(t)];
                    va = uint8_t((va * (256 - seamWeight_[k]) + vb * seamWeight_[k] + 128) >> 8);
                }
            }
        }
    }
    // Next come the single taps that no group took. Example: va 100, vb 200 and weight 64 give
    // (100 * 192 + 200 * 64 + 128) >> 8 = 125.
    for (int r = rowBegin; r < rowEnd; ++r) {
        uint8_t* out = dst.y + ptrdiff_t(r) * dst.yStride;
        const LumaTapB* b = lumaB_.data() + lumaBRow_[size_t(r)];
        const LumaTapB* bEnd = lumaB_.data() + lumaBRow_[size_t(r) + 1];
        for (; b != bEnd; ++b) {
            const int va = out[b->column];
            const int vb =
                b->at.i == kOutside ? 0 : Bilinear(src.y + b->at.j * ys + b->at.i, ys, b->fx, b->fy);
            out[b->column] = uint8_t((va * (256 - b->weightB) + vb * b->weightB + 128) >> 8);
        }
    }
    // Chroma second samples blend in the same way, and an outside one blends toward the neutral
    // 128.
    for (int r = rowBegin / 2; r < (rowEnd + 1) / 2; ++r) {
        uint8_t* ocb = dst.cb + ptrdiff_t(r) * dst.cbStride;
        uint8_t* ocr = dst.cr + ptrdiff_t(r) * dst.crStride;
        const ChromaTapB* b = chromaB_.data() + chromaBRow_[size_t(r)];
        const ChromaTapB* bEnd = chromaB_.data() + chromaBRow_[size_t(r) + 1];
        for (; b != bEnd; ++b) {
            int ub = 128, vb = 128;
            if (b->at.i != kOutside) {
                ub = src.cb[b->at.j * ptrdiff_t(src.cbStride) + b->at.i];
                vb = src.cr[b->at.j * ptrdiff_t(src.crStride) + b->at.i];
            }
            const int w = b->weightB;
            ocb[b->column] = uint8_t((ocb[b->column] * (256 - w) + ub * w + 128) >> 8);
            ocr[b->column] = uint8_t((ocr[b->column] * (256 - w) + vb * w + 128) >> 8);
        }
    }
}

// The reference path over the whole row range: all luma rows, then the matching chroma rows, then
// Seams.
void DoubleFisheyeFrameMap::RemapRowsScalar(const ConstPlanarView& src, const PlanarView& dst, int rowBegin,
                                            int rowEnd) const {
    const int ow = outWidth_, cw = ow / 2;
    for (int r = rowBegin; r < rowEnd; ++r)
        LumaScalar(src, dst.y + ptrdiff_t(r) * dst.yStride, r, 0, ow);
    for (int r = rowBegin / 2; r < (rowEnd + 1) / 2; ++r)
        ChromaScalar(src, dst.cb + ptrdiff_t(r) * dst.cbStride, dst.cr + ptrdiff_t(r) * dst.crStride, r, 0,
                     cw);
    Seams(src, dst, rowBegin, rowEnd, false);
}

// The CPU features are checked once and cached in function-local statics; Scalar is supported on
// every CPU.
bool DoubleFisheyeFrameMap::Supported(Kernel kernel) {
#ifdef ORBI_FRAME_MAP_VBMI
    static const bool permute = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                __builtin_cpu_supports("avx512vbmi");
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return kernel == Kernel::Scalar || (kernel == Kernel::BytePermute && permute) ||
           (kernel == Kernel::Avx2 && avx2);
#else
    return kernel == Kernel::Scalar;
#endif
}

// Prefers byte permutes, then AVX2, then scalar.
DoubleFisheyeFrameMap::Kernel DoubleFisheyeFrameMap::VectorKernel() {
    return Supported(Kernel::BytePermute) ? Kernel::BytePermute
           : Supported(Kernel::Avx2)      ? Kernel::Avx2
                                          : Kernel::Scalar;
}

bool DoubleFisheyeFrameMap::Vectorised() {
    return VectorKernel() != Kernel::Scalar;
}

void DoubleFisheyeFrameMap::RemapRows(const ConstPlanarView& src, const PlanarView& dst, int rowBegin,
                                      int rowEnd) const {
    RemapRowsWith(VectorKernel(), src, dst, rowBegin, rowEnd);
}

// An unsupported kernel falls back to Scalar. The vector kernels work in chunks of kRowChunk rows,
// and each chunk passes luma rows r0..r1 and chroma rows r0 / 2 up to (r1 + 1) / 2. Since
// kRowChunk is even, an even rowBegin makes each chunk start on an even row, so consecutive chunks
// cover separate chroma rows.
void DoubleFisheyeFrameMap::RemapRowsWith(Kernel kernel, const ConstPlanarView& src, const PlanarView& dst,
                                          int rowBegin, int rowEnd) const {
    if (!Supported(kernel))
        kernel = Kernel::Scalar;
#ifdef ORBI_FRAME_MAP_VBMI
    static_assert(
        sizeof(Window) == 8 && sizeof(Pixel) == 4,
        "the kernels read windows as two 16-bit values and a 32-bit one, positions as two 16-bit ones");
    const int ow = outWidth_, cw = ow / 2;
    // The scalar tail that the luma kernels call for a row's last partial group.
    auto luma = [&](uint8_t* out, int r, int c0, int c1) { LumaScalar(src, out, r, c0, c1); };
    // Luma, chroma and the seams of a few rows at a time rather than each over the whole range: the
    // windows of neighbouring rows share most of their source lines, so the chroma and seam passes
    // find them still cached.
    for (int r0 = rowBegin; r0 < rowEnd; r0 += kRowChunk) {
        const int r1 = std::min(r0 + kRowChunk, rowEnd);
        if (kernel == Kernel::BytePermute) {
            LumaRowsVbmi(src.y, src.yStride, luma_.windows.data(), luma_.groupsPerRow, outHeight_,
                         luma_.index.data(), reinterpret_cast<const uint16_t*>(luma_.loose.data()),
                         lumaFx_.data(), lumaFy_.data(), ow, dst.y, dst.yStride, r0, r1, luma);
            ChromaRowsVbmi(src.cb, src.cbStride, src.cr, src.crStride, chroma_.windows.data(),
                           chroma_.groupsPerRow, outHeight_ / 2, chroma_.index.data(), cw, dst.cb,
                           dst.cbStride, dst.cr, dst.crStride, r0 / 2, (r1 + 1) / 2,
                           [&](uint8_t* cb, uint8_t* cr, int r, int c0, int c1) {
                               ChromaScalar(src, cb, cr, r, c0, c1);
                           });
            Seams(src, dst, r0, r1, true);
        } else if (kernel == Kernel::Avx2) {
            LumaRowsAvx2(src.y, src.yStride, luma_.windows.data(), luma_.groupsPerRow, luma_.index.data(),
                         reinterpret_cast<const uint16_t*>(luma_.loose.data()), lumaFx_.data(),
                         lumaFy_.data(), ow, dst.y, dst.yStride, r0, r1, luma);
            ChromaRowsWindows(src.cb, src.cbStride, src.cr, src.crStride,
                              reinterpret_cast<const WindowEntry*>(chroma_.windows.data()),
                              chroma_.groupsPerRow, chroma_.index.data(),
                              reinterpret_cast<const uint16_t*>(chroma_.loose.data()), cw, dst.cb,
                              dst.cbStride, dst.cr, dst.crStride, r0 / 2, (r1 + 1) / 2);
            Seams(src, dst, r0, r1, false);
        } else {
            // Kernel::Scalar: leave the loop and take the scalar path below.
            break;
        }
    }
    if (kernel != Kernel::Scalar)
        return;
#endif
    RemapRowsScalar(src, dst, rowBegin, rowEnd);
}

} // namespace orbi::convert
