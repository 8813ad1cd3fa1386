#pragma once
// One-pass remap of double-fisheye frames for video. The photo stitcher's geometry produces two
// per-lens tables and joins the two resampled lens images with linear blends following its join
// plan (PlanDoubleFisheyeJoin); for video that same plan is folded into the tables once, so each
// output pixel is read straight from the camera frame (one or, across a seam, two bilinear taps in
// 8-bit fixed point). Results agree with the photo stitcher's own remap to within a couple of code
// values (its float weights are truncated, ours rounded to 1/256).
//
// Memory: about 6 bytes per output pixel (luma) plus 6 per chroma sample. Source positions are kept
// as (column, row), so any source stride works.
// Threads: RemapRows may run concurrently for disjoint row ranges.

#include "stitching/RemapGeometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orbi::convert {

class DoubleFisheyeFrameMap {
public:
    // `tables` come from BuildDoubleFisheyeTables. Returns an empty string on success.
    [[nodiscard]] std::string Build(const DoubleFisheyeTables& tables);
    bool Empty() const { return luma_.empty(); }

    // Writes output luma rows [rowBegin, rowEnd) and the chroma rows under them; rowBegin even.
    void RemapRows(const ConstPlanarView& src, const PlanarView& dst, int rowBegin, int rowEnd) const;

    int OutWidth() const { return outWidth_; }
    int OutHeight() const { return outHeight_; }

private:
    struct Pixel { // a source sample: column and row; column kOutside = black / neutral
        uint16_t i, j;
    };
    struct LumaTap { // 6 bytes: the table is read once per output pixel, so its size is the cost
        Pixel at;
        uint8_t fx, fy;
    };
    struct LumaTapB { // second sample of a pixel across a seam, applied in a second pass
        Pixel at;
        uint8_t fx, fy;
        uint16_t weightB; // 1..256
        uint32_t column;
    };
    struct ChromaTap {
        Pixel at;
        uint16_t weightB;
    };
    static constexpr uint16_t kOutside = 0xffff;

    int outWidth_ = 0, outHeight_ = 0;
    std::vector<LumaTap> luma_;
    std::vector<LumaTapB> lumaB_;
    std::vector<uint32_t> lumaBRow_; // first lumaB_ entry of each output row
    std::vector<ChromaTap> chroma_;
    std::vector<Pixel> chromaB_;
    std::vector<uint32_t> chromaBRow_;
};

} // namespace orbi::convert
