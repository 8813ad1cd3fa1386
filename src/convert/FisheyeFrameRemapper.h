#pragma once
// Per-stream remap of fisheye camera frames into equirectangular frames: reads the lens block once,
// builds the tables once for (source size, output size, rotation) with the photo stitcher's
// geometry, then remaps every decoded frame in YCbCr 4:2:0 without allocating.
//
// Threads: Remap may be called from one thread at a time per object; it spreads its rows over up to
// two threads internally.

#include "base/RowSplitter.h"
#include "convert/DoubleFisheyeFrameMap.h"
#include "stitching/RemapGeometry.h"

#include <memory>

#include <cstdint>
#include <string>
#include <vector>

namespace orbi::convert {

class FisheyeFrameRemapper {
public:
    // cameraType 1 (single fisheye) or 2 (double fisheye); lensBlock is the record's type-7 entry.
    // Returns an empty string on success, else why the geometry cannot serve this input.
    [[nodiscard]] std::string Prepare(int cameraType, const uint8_t* lensBlock, size_t lensSize, int srcWidth,
                                      int srcHeight, int outWidth, int outHeight, int rotation);

    // Output size of a frame of srcWidth x srcHeight: a 2:1 panorama as wide as the source, width
    // rounded down to a multiple of 4 (so that both dimensions stay even for 4:2:0).
    static void OutputSize(int srcWidth, int srcHeight, int& outWidth, int& outHeight);

    // The fast path on both cores (a persistent helper thread, nothing allocated per frame): double
    // fisheye through the one-pass frame map, single fisheye through the photo stitcher's fixed-point
    // resampler, its upper and lower rows on one thread each.
    [[nodiscard]] bool Remap(const ConstPlanarView& src, const PlanarView& dst, std::string& error);
    // Output rows [rowBegin, rowEnd) of the same remap on the calling thread alone (rowBegin even;
    // other rows untouched), e.g. to measure what a frame costs one core.
    [[nodiscard]] bool RemapRows(const ConstPlanarView& src, const PlanarView& dst, int rowBegin, int rowEnd,
                                 std::string& error);
    // The photo stitcher's own remap, for comparison (double fisheye: rebuilds its tables on first use).
    [[nodiscard]] bool RemapReference(const ConstPlanarView& src, const PlanarView& dst, std::string& error);

    int OutWidth() const { return outWidth_; }
    int OutHeight() const { return outHeight_; }

private:
    int cameraType_ = 0;
    int outWidth_ = 0;
    int outHeight_ = 0;
    FixedRemapTable single_;
    DoubleFisheyeTables double_; // sizes only once the frame map is built (tables rebuilt on demand)
    DoubleFisheyeLens lens_;
    int rotation_ = 0;
    DoubleFisheyeScratch scratch_;
    DoubleFisheyeFrameMap frameMap_;
    std::unique_ptr<base::RowSplitter> splitter_;
};

} // namespace orbi::convert
