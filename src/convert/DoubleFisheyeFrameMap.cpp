#include "convert/DoubleFisheyeFrameMap.h"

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

std::string DoubleFisheyeFrameMap::Build(const DoubleFisheyeTables& t) {
    const int mw = t.mapWidth, mh = t.mapHeight, ow = t.outWidth, oh = t.outHeight;
    if (mw <= 0 || mh <= 0 || ow <= 0 || oh <= 0 || (ow & 1) || (oh & 1) ||
        t.lens1.size() != size_t(mw) * mh * 2 || t.lens2.size() != t.lens1.size())
        return "double-fisheye tables of unexpected size";
    if (t.srcWidth >= kOutside || t.srcHeight >= kOutside || ow / 2 > 0xffff)
        return "source frame too large";
    const bool horizontal = t.rotation == 0 || t.rotation == 180;
    const float hi = float(t.halfWidth - 2);

    // The position of one map pixel in the camera frame, or outside.
    struct Pos {
        bool inside;
        int i, j;
        float fx, fy;
    };
    auto at = [&](int lens, int mc, int mr) -> Pos {
        const float* e = (lens == 1 ? t.lens1.data() : t.lens2.data()) + 2 * (size_t(mr) * mw + size_t(mc));
        const float x = e[0], y = e[1];
        if (!(x >= 0.0f && y >= 0.0f && x <= hi && y <= hi))
            return {false, 0, 0, 0, 0};
        const int i = int(x), j = int(y);
        return {true, (lens == 1 ? 0 : t.halfWidth) + i, j, x - float(i), y - float(j)};
    };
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
        const Pos p = at(lens, std::min(2 * mc, mw - 1), std::min(2 * mr, mh - 1));
        if (!p.inside)
            return {kOutside, 0};
        return {uint16_t(p.i / 2), uint16_t(p.j / 2)};
    };
    auto weight = [](float w) { return uint16_t(std::lround(double(w) * 256.0)); };

    try {
        const size_t pixels = size_t(ow) * oh;
        lumaI_.assign(pixels, 0);
        lumaJ_.assign(pixels, 0);
        lumaFx_.assign(pixels, 0);
        lumaFy_.assign(pixels, 0);
        lumaB_.clear();
        lumaBRow_.assign(size_t(oh) + 1, 0);
        lumaOutside_.clear();
        lumaOutsideRow_.assign(size_t(oh) + 1, 0);
        const int cw = ow / 2, ch = oh / 2, cmw = (mw + 1) / 2, cmh = (mh + 1) / 2;
        chromaI_.assign(size_t(cw) * ch, 0);
        chromaJ_.assign(size_t(cw) * ch, 0);
        chromaB_.clear();
        chromaBRow_.assign(size_t(ch) + 1, 0);
        chromaOutside_.clear();
        chromaOutsideRow_.assign(size_t(ch) + 1, 0);

        const std::vector<JoinTap> lumaJoin =
            ExpandJoin(PlanDoubleFisheyeJoin(t.rotation, mw, mh, ow, oh, kDoubleFisheyeLumaBlend));
        const std::vector<JoinTap> chromaJoin =
            ExpandJoin(PlanDoubleFisheyeJoin(t.rotation, cmw, cmh, cw, ch, kDoubleFisheyeChromaBlend));

        for (int r = 0; r < oh; ++r) {
            lumaBRow_[size_t(r)] = uint32_t(lumaB_.size());
            lumaOutsideRow_[size_t(r)] = uint32_t(lumaOutside_.size());
            for (int c = 0; c < ow; ++c) {
                const JoinTap& jt = horizontal ? lumaJoin[size_t(c)] : lumaJoin[size_t(r)];
                const int mcA = horizontal ? jt.indexA : std::min(c, mw - 1);
                const int mrA = horizontal ? std::min(r, mh - 1) : jt.indexA;
                const size_t k = size_t(r) * ow + size_t(c);
                Pixel a;
                lumaOf(at(jt.lensA, mcA, mrA), a, lumaFx_[k], lumaFy_[k]);
                if (a.i == kOutside) { // black, written after the main pass; any sample will do here
                    lumaOutside_.push_back(uint32_t(c));
                    a = {0, 0};
                }
                lumaI_[k] = a.i;
                lumaJ_[k] = a.j;
                if (jt.lensB) {
                    const int mcB = horizontal ? jt.indexB : std::min(c, mw - 1);
                    const int mrB = horizontal ? std::min(r, mh - 1) : jt.indexB;
                    LumaTapB b{};
                    lumaOf(at(jt.lensB, mcB, mrB), b.at, b.fx, b.fy);
                    b.weightB = weight(jt.weightB);
                    b.column = uint32_t(c);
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
                if (a.i == kOutside) { // neutral, written after the main pass
                    chromaOutside_.push_back(uint32_t(c));
                    a = {0, 0};
                }
                chromaI_[size_t(r) * cw + size_t(c)] = a.i;
                chromaJ_[size_t(r) * cw + size_t(c)] = a.j;
                if (jt.lensB) {
                    const int mcB = horizontal ? jt.indexB : std::min(c, cmw - 1);
                    const int mrB = horizontal ? std::min(r, cmh - 1) : jt.indexB;
                    const uint16_t w = weight(jt.weightB);
                    if (w != 0)
                        chromaB_.push_back(ChromaTapB{chromaOf(jt.lensB, mcB, mrB), w, uint16_t(c)});
                }
            }
        }
        chromaBRow_[size_t(ch)] = uint32_t(chromaB_.size());
        chromaOutsideRow_[size_t(ch)] = uint32_t(chromaOutside_.size());
    } catch (const std::bad_alloc&) {
        lumaI_.clear();
        chromaI_.clear();
        return "out of memory for the frame map";
    }
    outWidth_ = ow;
    outHeight_ = oh;
    return {};
}

namespace {

inline int Bilinear(const uint8_t* p, ptrdiff_t stride, int fx, int fy) {
    const int top = p[0] * (256 - fx) + p[1] * fx;
    const int bottom = p[stride] * (256 - fx) + p[stride + 1] * fx;
    return (top * (256 - fy) + bottom * fy) >> 16;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ORBI_FRAME_MAP_AVX2 1

// Eight 32-bit lanes of bytes 0..255 to eight bytes.
__attribute__((target("avx2"))) inline __m128i PackBytes(__m256i v) {
    const __m256i words = _mm256_packus_epi32(v, v); // lanes 0-3 and 4-7, one in each half
    const __m128i w = _mm_unpacklo_epi64(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
    return _mm_packus_epi16(w, w);
}

inline uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Pixels a step of the kernels below: their offsets and fetched samples stay in the first-level cache.
constexpr int kChunk = 128;

// Luma rows of the frame map in chunks: the source offsets of eight pixels at a time in vector
// registers, then the two sample pairs of every pixel (its row and the row below) by plain loads
// (on the CPUs this runs on, eight scalar loads cost less than one gather), then the integer bilinear
// filter of Bilinear eight pixels at a time. Columns after the last whole group go through `scalar`.
// Every read stays inside the plane: the map's samples lie at most at the second-to-last column and
// row.
template <typename Scalar>
__attribute__((target("avx2"))) void LumaRowsAvx2(const uint8_t* sy, int ys, const uint16_t* I,
                                                  const uint16_t* J, const uint8_t* FX, const uint8_t* FY,
                                                  int width, uint8_t* out, int outStride, int rowBegin,
                                                  int rowEnd, Scalar&& scalar) {
    alignas(32) uint32_t offs[kChunk];
    alignas(32) uint16_t top[kChunk], bottom[kChunk];
    const __m256i stride = _mm256_set1_epi32(ys);
    const __m256i byte = _mm256_set1_epi32(0xff), k256 = _mm256_set1_epi32(256);
    const int whole = width & ~7;
    for (int r = rowBegin; r < rowEnd; ++r) {
        const size_t at = size_t(r) * size_t(width);
        uint8_t* o = out + ptrdiff_t(r) * outStride;
        for (int c0 = 0; c0 < whole; c0 += kChunk) {
            const int n = std::min(kChunk, whole - c0);
            const size_t k0 = at + size_t(c0);
            for (int c = 0; c < n; c += 8) {
                const __m256i i =
                    _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(I + k0 + c)));
                const __m256i j =
                    _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(J + k0 + c)));
                _mm256_store_si256(reinterpret_cast<__m256i*>(offs + c),
                                   _mm256_add_epi32(_mm256_mullo_epi32(j, stride), i));
            }
            for (int c = 0; c < n; ++c) {
                const uint8_t* p = sy + offs[c];
                top[c] = Load16(p);
                bottom[c] = Load16(p + ys);
            }
            for (int c = 0; c < n; c += 8) {
                const __m256i q0 =
                    _mm256_cvtepu16_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(top + c)));
                const __m256i q1 =
                    _mm256_cvtepu16_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(bottom + c)));
                const __m256i fx =
                    _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(FX + k0 + c)));
                const __m256i fy =
                    _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(FY + k0 + c)));
                const __m256i gx = _mm256_sub_epi32(k256, fx), gy = _mm256_sub_epi32(k256, fy);
                const __m256i t = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(q0, byte), gx),
                                                   _mm256_mullo_epi32(_mm256_srli_epi32(q0, 8), fx));
                const __m256i b = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(q1, byte), gx),
                                                   _mm256_mullo_epi32(_mm256_srli_epi32(q1, 8), fx));
                const __m256i v = _mm256_srli_epi32(
                    _mm256_add_epi32(_mm256_mullo_epi32(t, gy), _mm256_mullo_epi32(b, fy)), 16);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(o + c0 + c), PackBytes(v));
            }
        }
        scalar(o, at, whole, width);
    }
}

// Chroma rows in chunks: offsets eight samples at a time in vector registers, then one plain load
// per plane and sample.
template <typename Scalar>
__attribute__((target("avx2"))) void
ChromaRowsAvx2(const uint8_t* cbIn, int cbStride, const uint8_t* crIn, int crStride, const uint16_t* I,
               const uint16_t* J, int width, uint8_t* cbOut, int cbOutStride, uint8_t* crOut, int crOutStride,
               int rowBegin, int rowEnd, Scalar&& scalar) {
    alignas(32) uint32_t offB[kChunk], offR[kChunk];
    const __m256i sb = _mm256_set1_epi32(cbStride), sr = _mm256_set1_epi32(crStride);
    const int whole = width & ~7;
    for (int r = rowBegin; r < rowEnd; ++r) {
        const size_t at = size_t(r) * size_t(width);
        uint8_t* ob = cbOut + ptrdiff_t(r) * cbOutStride;
        uint8_t* orr = crOut + ptrdiff_t(r) * crOutStride;
        for (int c0 = 0; c0 < whole; c0 += kChunk) {
            const int n = std::min(kChunk, whole - c0);
            const size_t k0 = at + size_t(c0);
            for (int c = 0; c < n; c += 8) {
                const __m256i i =
                    _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(I + k0 + c)));
                const __m256i j =
                    _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(J + k0 + c)));
                _mm256_store_si256(reinterpret_cast<__m256i*>(offB + c),
                                   _mm256_add_epi32(_mm256_mullo_epi32(j, sb), i));
                _mm256_store_si256(reinterpret_cast<__m256i*>(offR + c),
                                   _mm256_add_epi32(_mm256_mullo_epi32(j, sr), i));
            }
            for (int c = 0; c < n; ++c) {
                ob[c0 + c] = cbIn[offB[c]];
                orr[c0 + c] = crIn[offR[c]];
            }
        }
        scalar(ob, orr, at, whole, width);
    }
}
#endif

} // namespace

void DoubleFisheyeFrameMap::LumaScalar(const ConstPlanarView& src, uint8_t* out, size_t at, int c0,
                                       int c1) const {
    const ptrdiff_t ys = src.yStride;
    for (int c = c0; c < c1; ++c) {
        const size_t k = at + size_t(c);
        out[c] = uint8_t(Bilinear(src.y + lumaJ_[k] * ys + lumaI_[k], ys, lumaFx_[k], lumaFy_[k]));
    }
}

void DoubleFisheyeFrameMap::ChromaScalar(const ConstPlanarView& src, uint8_t* cb, uint8_t* cr, size_t at,
                                         int c0, int c1) const {
    for (int c = c0; c < c1; ++c) {
        const size_t k = at + size_t(c);
        cb[c] = src.cb[chromaJ_[k] * ptrdiff_t(src.cbStride) + chromaI_[k]];
        cr[c] = src.cr[chromaJ_[k] * ptrdiff_t(src.crStride) + chromaI_[k]];
    }
}

void DoubleFisheyeFrameMap::Seams(const ConstPlanarView& src, const PlanarView& dst, int rowBegin,
                                  int rowEnd) const {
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

void DoubleFisheyeFrameMap::RemapRowsScalar(const ConstPlanarView& src, const PlanarView& dst, int rowBegin,
                                            int rowEnd) const {
    const int ow = outWidth_, cw = ow / 2;
    for (int r = rowBegin; r < rowEnd; ++r)
        LumaScalar(src, dst.y + ptrdiff_t(r) * dst.yStride, size_t(r) * ow, 0, ow);
    for (int r = rowBegin / 2; r < (rowEnd + 1) / 2; ++r)
        ChromaScalar(src, dst.cb + ptrdiff_t(r) * dst.cbStride, dst.cr + ptrdiff_t(r) * dst.crStride,
                     size_t(r) * cw, 0, cw);
    Seams(src, dst, rowBegin, rowEnd);
}

bool DoubleFisheyeFrameMap::Vectorised() {
#ifdef ORBI_FRAME_MAP_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

void DoubleFisheyeFrameMap::RemapRows(const ConstPlanarView& src, const PlanarView& dst, int rowBegin,
                                      int rowEnd) const {
#ifdef ORBI_FRAME_MAP_AVX2
    // Offsets are 32-bit in the vector registers: frames whose planes reach beyond that stay scalar.
    const int64_t lumaEnd = int64_t(src.height) * src.yStride;
    const int ch = (src.height + 1) / 2;
    if (Vectorised() && lumaEnd < (int64_t(1) << 31) &&
        int64_t(ch) * std::max(src.cbStride, src.crStride) < (int64_t(1) << 31)) {
        const int ow = outWidth_, cw = ow / 2;
        LumaRowsAvx2(src.y, src.yStride, lumaI_.data(), lumaJ_.data(), lumaFx_.data(), lumaFy_.data(), ow,
                     dst.y, dst.yStride, rowBegin, rowEnd,
                     [&](uint8_t* out, size_t at, int c0, int c1) { LumaScalar(src, out, at, c0, c1); });
        ChromaRowsAvx2(src.cb, src.cbStride, src.cr, src.crStride, chromaI_.data(), chromaJ_.data(), cw,
                       dst.cb, dst.cbStride, dst.cr, dst.crStride, rowBegin / 2, (rowEnd + 1) / 2,
                       [&](uint8_t* cb, uint8_t* cr, size_t at, int c0, int c1) {
                           ChromaScalar(src, cb, cr, at, c0, c1);
                       });
        Seams(src, dst, rowBegin, rowEnd);
        return;
    }
#endif
    RemapRowsScalar(src, dst, rowBegin, rowEnd);
}

} // namespace orbi::convert
