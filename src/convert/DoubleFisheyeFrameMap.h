#pragma once
// One-pass remap of double-fisheye frames for video. The photo stitcher's geometry produces two
// per-lens tables and joins the two resampled lens images with linear blends following its join
// plan (PlanDoubleFisheyeJoin); for video that same plan is folded into the tables once, so each
// output pixel is read straight from the camera frame (one or, across a seam, two bilinear taps in
// 8-bit fixed point). Results agree with the photo stitcher's own remap to within a couple of code
// values (its float weights are truncated, ours rounded to 1/256).
//
// Memory: about 3 bytes per output pixel (luma) plus 1 per chroma sample, and 8 per group of 16.
// Each group of sixteen output samples along a row keeps a small window of the camera frame (two
// rows of 64 bytes, four of 32 or eight of 16) and one window index per sample, so any source stride
// works and, on CPUs with AVX-512 VBMI, sixteen pixels fetch their four bilinear taps with one byte
// permute instead of 64 loads. Elsewhere (and in RemapRowsScalar, the reference the tests hold it
// to) the samples are read one at a time, with the same integer arithmetic and bit-identical
// results. Output pixels outside both lens images are listed per row and written after the main pass.
// Threads: RemapRows may run concurrently for disjoint row ranges.

#include "stitching/LargeBuffer.h"
#include "stitching/RemapGeometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orbi::convert {

class DoubleFisheyeFrameMap {
public:
    // `tables` come from BuildDoubleFisheyeTables. Returns an empty string on success.
    [[nodiscard]] std::string Build(const DoubleFisheyeTables& tables);
    bool Empty() const { return luma_.windows.empty(); }

    // Writes output luma rows [rowBegin, rowEnd) and the chroma rows under them; rowBegin even. `src`
    // must have the source size the tables were built for (FisheyeFrameRemapper checks it): the
    // kernels read whole windows of it without further bounds checks.
    void RemapRows(const ConstPlanarView& src, const PlanarView& dst, int rowBegin, int rowEnd) const;
    // The same, one pixel at a time (the reference of the vector kernel).
    void RemapRowsScalar(const ConstPlanarView& src, const PlanarView& dst, int rowBegin, int rowEnd) const;
    // Which kernel RemapRows uses on this CPU: byte permutes (AVX-512 VBMI), plain loads with the
    // filter in AVX2, or RemapRowsScalar itself.
    enum class Kernel { BytePermute, Avx2, Scalar };
    static Kernel VectorKernel();
    static bool Supported(Kernel kernel);
    // RemapRows through `kernel` (RemapRowsScalar when this CPU lacks it), e.g. to compare kernels.
    void RemapRowsWith(Kernel kernel, const ConstPlanarView& src, const PlanarView& dst, int rowBegin,
                       int rowEnd) const;
    // Whether RemapRows uses one of the vector kernels on this CPU.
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
    // Output samples are grouped by kGroup along each row. A group's main samples usually lie inside
    // a small window of the source plane: kWindowBytes bytes, 1 << shape rows of kWindowBytes >> shape
    // bytes (shape 1, 2 or 3), from (i0, j0) on; each sample then needs one byte, its index in the
    // window (row * row length + column), and the whole group is fetched by one byte permute. Groups
    // that fit no window (shape 0) keep kGroup positions in `loose`, from info >> 2 on.
    static constexpr int kGroup = 16;
    static constexpr int kWindowBytes = 128;
    struct Window {
        uint16_t i0 = 0, j0 = 0;
        uint32_t info = 0; // bits 0-1: shape; bits 2-31: first entry in `loose` when shape is 0
    };
    struct Plane {
        int width = 0, groupsPerRow = 0;
        MappedVector<Window> windows; // groupsPerRow per row
        MappedVector<uint8_t> index;  // per sample, row-major
        std::vector<Pixel> loose;
        // The main sample of output (row, column).
        Pixel At(int row, int column) const;
    };

    // Groups the main samples (kOutside: any position) of a width x rows plane into windows of a source
    // plane of planeWidth x planeHeight; `reach` 1 when the filter also reads the next column and row.
    static void Pack(const std::vector<uint16_t>& I, const std::vector<uint16_t>& J, int width, int rows,
                     int planeWidth, int planeHeight, int reach, Plane& plane);
    // The main samples of output row `row`, columns [c0, c1), one at a time.
    void LumaScalar(const ConstPlanarView& src, uint8_t* out, int row, int c0, int c1) const;
    void ChromaScalar(const ConstPlanarView& src, uint8_t* cb, uint8_t* cr, int row, int c0, int c1) const;
    // The window of sixteen positions (kOutside: any) with the index of each; false when none fits.
    static bool FitWindow(const Pixel* at, int planeWidth, int planeHeight, int reach, Window& w,
                          uint8_t* index);
    // Moves runs of up to sixteen (at least kMinSeamRun) second luma samples in consecutive columns
    // whose positions fit a window from lumaB_ into seam groups of an output plane `width` wide. A
    // shorter run's group covers sixteen columns all the same, the others with weight 0, which
    // leaves their pixels as they are.
    static constexpr int kMinSeamRun = 4;
    void GroupSeams(int rows, int width, int planeWidth, int planeHeight);
    // Writes the outside pixels of luma rows [rowBegin, rowEnd) and the chroma rows under them, then
    // blends the second samples into them (seam groups through the vector kernel when `vector`).
    void Seams(const ConstPlanarView& src, const PlanarView& dst, int rowBegin, int rowEnd,
               bool vector) const;

    int outWidth_ = 0, outHeight_ = 0;
    // Luma: main samples in windows, the 8-bit filter weights per output pixel (row-major).
    // The per-sample tables are mapped on huge pages of their own (MappedVector) rather than taken
    // from the C library's heap: a heap block that held something before (an earlier job's frames,
    // say) is already faulted in on 4 KB pages, which the kernel keeps however the block is advised,
    // and the remap streams these tables for every frame of the job.
    Plane luma_;
    MappedVector<uint8_t> lumaFx_, lumaFy_;
    std::vector<LumaTapB> lumaB_;
    std::vector<uint32_t> lumaBRow_; // first lumaB_ entry of each output row
    // Second luma samples in sixteen consecutive columns from `column` on, in a window (as for the
    // main samples); per group sixteen indices, weights fx, fy and second-sample weights (0..256).
    struct SeamGroup {
        Window window;
        uint32_t column = 0;
    };
    std::vector<SeamGroup> seamGroups_;
    std::vector<uint32_t> seamGroupRow_; // first group of each output row
    std::vector<uint8_t> seamIndex_, seamFx_, seamFy_;
    std::vector<uint16_t> seamWeight_;
    // Chroma: main samples in windows.
    Plane chroma_;
    std::vector<ChromaTapB> chromaB_;
    std::vector<uint32_t> chromaBRow_; // first chromaB_ entry of each chroma row
    // Output columns outside both lens images (black / neutral), per row; their main sample is (0, 0).
    std::vector<uint32_t> lumaOutside_, lumaOutsideRow_;
    std::vector<uint32_t> chromaOutside_, chromaOutsideRow_;
};

} // namespace orbi::convert
