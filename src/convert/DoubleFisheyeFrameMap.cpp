#include "convert/DoubleFisheyeFrameMap.h"

#include <algorithm>
#include <cmath>
#include <new>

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
    if (t.srcWidth >= kOutside || t.srcHeight >= kOutside)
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
        luma_.assign(size_t(ow) * oh, LumaTap{});
        lumaB_.clear();
        lumaBRow_.assign(size_t(oh) + 1, 0);
        const int cw = ow / 2, ch = oh / 2, cmw = (mw + 1) / 2, cmh = (mh + 1) / 2;
        chroma_.assign(size_t(cw) * ch, ChromaTap{});
        chromaB_.clear();
        chromaBRow_.assign(size_t(ch) + 1, 0);

        const std::vector<JoinTap> lumaJoin =
            ExpandJoin(PlanDoubleFisheyeJoin(t.rotation, mw, mh, ow, oh, kDoubleFisheyeLumaBlend));
        const std::vector<JoinTap> chromaJoin =
            ExpandJoin(PlanDoubleFisheyeJoin(t.rotation, cmw, cmh, cw, ch, kDoubleFisheyeChromaBlend));

        for (int r = 0; r < oh; ++r) {
            lumaBRow_[size_t(r)] = uint32_t(lumaB_.size());
            for (int c = 0; c < ow; ++c) {
                const JoinTap& jt = horizontal ? lumaJoin[size_t(c)] : lumaJoin[size_t(r)];
                const int mcA = horizontal ? jt.indexA : std::min(c, mw - 1);
                const int mrA = horizontal ? std::min(r, mh - 1) : jt.indexA;
                LumaTap& tap = luma_[size_t(r) * ow + size_t(c)];
                lumaOf(at(jt.lensA, mcA, mrA), tap.at, tap.fx, tap.fy);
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
        for (int r = 0; r < ch; ++r) {
            chromaBRow_[size_t(r)] = uint32_t(chromaB_.size());
            for (int c = 0; c < cw; ++c) {
                const JoinTap& jt = horizontal ? chromaJoin[size_t(c)] : chromaJoin[size_t(r)];
                const int mcA = horizontal ? jt.indexA : std::min(c, cmw - 1);
                const int mrA = horizontal ? std::min(r, cmh - 1) : jt.indexA;
                ChromaTap& tap = chroma_[size_t(r) * cw + size_t(c)];
                tap.at = chromaOf(jt.lensA, mcA, mrA);
                tap.weightB = 0;
                if (jt.lensB) {
                    const int mcB = horizontal ? jt.indexB : std::min(c, cmw - 1);
                    const int mrB = horizontal ? std::min(r, cmh - 1) : jt.indexB;
                    tap.weightB = weight(jt.weightB);
                    if (tap.weightB == 0)
                        continue;
                    chromaB_.push_back(chromaOf(jt.lensB, mcB, mrB));
                }
            }
        }
        chromaBRow_[size_t(ch)] = uint32_t(chromaB_.size());
    } catch (const std::bad_alloc&) {
        luma_.clear();
        chroma_.clear();
        return "out of memory for the frame map";
    }
    outWidth_ = ow;
    outHeight_ = oh;
    return {};
}

namespace {

inline int Bilinear(const uint8_t* p, int stride, int fx, int fy) {
    const int top = p[0] * (256 - fx) + p[1] * fx;
    const int bottom = p[stride] * (256 - fx) + p[stride + 1] * fx;
    return (top * (256 - fy) + bottom * fy) >> 16;
}

} // namespace

void DoubleFisheyeFrameMap::RemapRows(const ConstPlanarView& src, const PlanarView& dst, int rowBegin,
                                      int rowEnd) const {
    const int ow = outWidth_;
    const ptrdiff_t ys = src.yStride;
    const uint8_t* __restrict sy = src.y;
    for (int r = rowBegin; r < rowEnd; ++r) {
        const LumaTap* __restrict tap = &luma_[size_t(r) * ow];
        uint8_t* __restrict out = dst.y + ptrdiff_t(r) * dst.yStride;
        for (int c = 0; c < ow; ++c) {
            const LumaTap t = tap[c];
            out[c] =
                t.at.i == kOutside ? 0 : uint8_t(Bilinear(sy + t.at.j * ys + t.at.i, int(ys), t.fx, t.fy));
        }
        // Seams: blend in the second lens.
        const LumaTapB* b = lumaB_.data() + lumaBRow_[size_t(r)];
        const LumaTapB* bEnd = lumaB_.data() + lumaBRow_[size_t(r) + 1];
        for (; b != bEnd; ++b) {
            const int va = out[b->column];
            const int vb =
                b->at.i == kOutside ? 0 : Bilinear(sy + b->at.j * ys + b->at.i, int(ys), b->fx, b->fy);
            out[b->column] = uint8_t((va * (256 - b->weightB) + vb * b->weightB + 128) >> 8);
        }
    }
    const int cw = ow / 2;
    const ptrdiff_t cbs = src.cbStride, crs = src.crStride;
    for (int r = rowBegin / 2; r < (rowEnd + 1) / 2; ++r) {
        const ChromaTap* tap = &chroma_[size_t(r) * cw];
        const Pixel* b = chromaB_.data() + chromaBRow_[size_t(r)];
        uint8_t* ocb = dst.cb + ptrdiff_t(r) * dst.cbStride;
        uint8_t* ocr = dst.cr + ptrdiff_t(r) * dst.crStride;
        for (int c = 0; c < cw; ++c, ++tap) {
            int u = 128, v = 128;
            if (tap->at.i != kOutside) {
                u = src.cb[tap->at.j * cbs + tap->at.i];
                v = src.cr[tap->at.j * crs + tap->at.i];
            }
            if (tap->weightB) {
                int ub = 128, vb = 128;
                if (b->i != kOutside) {
                    ub = src.cb[b->j * cbs + b->i];
                    vb = src.cr[b->j * crs + b->i];
                }
                u = (u * (256 - tap->weightB) + ub * tap->weightB + 128) >> 8;
                v = (v * (256 - tap->weightB) + vb * tap->weightB + 128) >> 8;
                ++b;
            }
            ocb[c] = uint8_t(u);
            ocr[c] = uint8_t(v);
        }
    }
}

} // namespace orbi::convert
