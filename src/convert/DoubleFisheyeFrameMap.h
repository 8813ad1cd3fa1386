#pragma once
// One-pass remap of double-fisheye frames for video. The photo stitcher's geometry produces two
// per-lens tables and joins the two resampled lens images with linear blends; for video the join is
// folded into the tables once, so each output pixel is read straight from the camera frame (one or,
// across a seam, two bilinear taps in 8-bit fixed point). Results agree with the photo stitcher's
// own remap to within a couple of code values (its float weights are truncated, ours rounded to
// 1/256).
//
// Memory: about 6 bytes per output pixel (luma) plus 8 per chroma sample. The tables hold source
// offsets for one pair of source strides; Build again when the strides change.
// Threads: RemapRows may run concurrently for disjoint row ranges.

#include "stitching/RemapGeometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orbi::convert {

class DoubleFisheyeFrameMap {
public:
    // `tables` come from BuildDoubleFisheyeTables; yStride/cStride are the source frame's luma and
    // chroma strides. Returns an empty string on success.
    [[nodiscard]] std::string Build(const DoubleFisheyeTables& tables, int yStride, int cStride);
    bool Fits(int yStride, int cStride) const { return yStride == yStride_ && cStride == cStride_; }
    bool Empty() const { return luma_.empty(); }

    // Writes output luma rows [rowBegin, rowEnd) and the chroma rows under them; rowBegin even.
    void RemapRows(const ConstPlanarView& src, const PlanarView& dst, int rowBegin, int rowEnd) const;

    int OutWidth() const { return outWidth_; }
    int OutHeight() const { return outHeight_; }

    // One output position of the join: lens (1 or 2) and map position of the main sample, optionally
    // a second one with its weight (0..1). Exposed for tests.
    struct JoinTap {
        int lensA = 1, indexA = 0;
        int lensB = 0, indexB = 0; // lensB 0: no second sample
        float weightB = 0;
    };
    // Horizontal join (rotations 0, 180): per output column. `width` x `rows` is the map plane.
    static std::vector<JoinTap> HorizontalJoin(int width, int rows, int outWidth, int blend);
    // Vertical join (rotations 90, 270): per output row; `topLens` is the lens on top.
    static std::vector<JoinTap> VerticalJoin(int rows, int outRows, int blend, int topLens);

private:
#pragma pack(push, 1)
    struct LumaTap { // 6 bytes: the table is read once per output pixel, so its size is the cost
        uint32_t offset; // kOutside when black
        uint8_t fx, fy;
    };
#pragma pack(pop)
    struct LumaTapB { // second sample of a pixel across a seam, applied in a second pass
        uint32_t offset;
        uint8_t fx, fy;
        uint16_t weightB; // 1..256
        uint32_t column;
    };
    struct ChromaTap {
        uint32_t offset; // kOutside when neutral
        uint16_t weightB;
    };
    static constexpr uint32_t kOutside = 0xffffffffu;

    int outWidth_ = 0, outHeight_ = 0;
    int yStride_ = 0, cStride_ = 0;
    std::vector<LumaTap> luma_;
    std::vector<LumaTapB> lumaB_;
    std::vector<uint32_t> lumaBRow_; // first lumaB_ entry of each output row
    std::vector<ChromaTap> chroma_;
    std::vector<uint32_t> chromaB_;
    std::vector<uint32_t> chromaBRow_;
};

} // namespace orbi::convert
