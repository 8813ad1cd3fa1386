#pragma once
// One-pass remap of double-fisheye frames for video. The photo stitcher's geometry produces two
// per-lens tables and joins the two resampled lens images with linear blends following its join
// plan (PlanDoubleFisheyeJoin); for video that same plan is folded into the tables once, so each
// output pixel is read straight from the camera frame (one or, across a seam, two bilinear taps in
// 8-bit fixed point). Results agree with the photo stitcher's own remap to within a couple of code
// values (its float weights are truncated, ours rounded to 1/256).
//
// Memory: about 6 bytes per output pixel (luma) plus 4 per chroma sample. Source positions are kept
// as (column, row), so any source stride works. The taps are stored plane by plane (columns, rows,
// weights in arrays of their own) so that eight pixels compute their offsets and filter together: on
// CPUs with AVX2 the rows run through a vector kernel (samples fetched by plain loads, which cost less
// than gathers here), elsewhere (and in RemapRowsScalar, the reference the tests hold it to) one pixel
// at a time, with the same integer arithmetic and bit-identical results. Output pixels outside both
// lens images are listed per row and written after the main pass.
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
    bool Empty() const { return lumaI_.empty(); }

    // Writes output luma rows [rowBegin, rowEnd) and the chroma rows under them; rowBegin even.
    void RemapRows(const ConstPlanarView& src, const PlanarView& dst, int rowBegin, int rowEnd) const;
    // The same, one pixel at a time (the reference of the vector kernel).
    void RemapRowsScalar(const ConstPlanarView& src, const PlanarView& dst, int rowBegin, int rowEnd) const;
    // Whether RemapRows uses the vector kernel on this CPU.
    static bool Vectorised();

    int OutWidth() const { return outWidth_; }
    int OutHeight() const { return outHeight_; }

private:
    struct Pixel { // a source sample: column and row; column kOutside = black / neutral
        uint16_t i, j;
    };
    struct LumaTapB { // second sample of a pixel across a seam, applied in a second pass
        Pixel at;
        uint8_t fx, fy;
        uint16_t weightB; // 1..256
        uint32_t column;
    };
    struct ChromaTapB { // second chroma sample across a seam, applied in a second pass
        Pixel at;
        uint16_t weightB; // 1..256
        uint16_t column;
    };
    static constexpr uint16_t kOutside = 0xffff;

    // The main sample of output row r, columns [c0, c1), one pixel at a time.
    void LumaScalar(const ConstPlanarView& src, uint8_t* out, size_t at, int c0, int c1) const;
    void ChromaScalar(const ConstPlanarView& src, uint8_t* cb, uint8_t* cr, size_t at, int c0, int c1) const;
    // Writes the outside pixels of luma rows [rowBegin, rowEnd) and the chroma rows under them, then
    // blends the second samples into them.
    void Seams(const ConstPlanarView& src, const PlanarView& dst, int rowBegin, int rowEnd) const;

    int outWidth_ = 0, outHeight_ = 0;
    // Luma: per output pixel (row-major) the main sample's column, row and 8-bit weights.
    std::vector<uint16_t> lumaI_, lumaJ_;
    std::vector<uint8_t> lumaFx_, lumaFy_;
    std::vector<LumaTapB> lumaB_;
    std::vector<uint32_t> lumaBRow_; // first lumaB_ entry of each output row
    // Chroma: per output chroma sample the main sample.
    std::vector<uint16_t> chromaI_, chromaJ_;
    std::vector<ChromaTapB> chromaB_;
    std::vector<uint32_t> chromaBRow_; // first chromaB_ entry of each chroma row
    // Output columns outside both lens images (black / neutral), per row; their main sample is (0, 0).
    std::vector<uint32_t> lumaOutside_, lumaOutsideRow_;
    std::vector<uint32_t> chromaOutside_, chromaOutsideRow_;
};

} // namespace orbi::convert
