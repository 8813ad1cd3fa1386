#pragma once
// The next bands of a double-fisheye picture's table rows, built on a helper thread while the
// caller decodes the picture, for RemapDoubleFisheyeDirect to take over: the table work that the
// decoder's time can hide, without holding the whole tables (unless they are kept for the camera's
// next pictures, which it then extends).
//
// Threads: the constructor starts the helper; Finish() (called by the remap, or the destructor)
// stops it after its current band and joins it. Everything else is for RemapDoubleFisheyeDirect on
// the thread that owns the object, after Finish().

#include "stitching/RemapGeometry.h"

#include <memory>

namespace orbi {

class DoubleFisheyeHeadStart {
public:
    // The same lens, sizes and rotation as the remap will be given. When the sizes or the lens are
    // unusable, or no thread can be started, nothing is built and the remap does all the work.
    // into: tables kept for the camera's next pictures, whose bands before firstBand are filled; the
    // bands are built into them from firstBand on (allocating them when empty) instead of into a
    // block of their own (at most 64 MB). The caller keeps *into alive and untouched until Finish().
    DoubleFisheyeHeadStart(const DoubleFisheyeLens& lens, int srcWidth, int srcHeight, int outWidth,
                           int outHeight, int rotation, DoubleFisheyeTables* into = nullptr,
                           int firstBand = 0);
    ~DoubleFisheyeHeadStart();
    DoubleFisheyeHeadStart(const DoubleFisheyeHeadStart&) = delete;
    DoubleFisheyeHeadStart& operator=(const DoubleFisheyeHeadStart&) = delete;

    // Stops the helper after the band it is building and joins it; the number of bands built.
    int Finish();
    // Bands built so far (any thread; it only grows until Finish()).
    int BuiltSoFar() const;
    // The first band built (firstBand, or 0 when built into a block of its own).
    int FirstBand() const;
    // Whether the bands were built for this lens, sizes and rotation.
    bool Matches(const DoubleFisheyeLens& lens, int srcWidth, int srcHeight, int outWidth, int outHeight,
                 int rotation) const;
    // Band b's table rows (bandRows rows from b * bandRows on, as RemapDoubleFisheyeDirect lays them
    // out), lens 1 or 2; FirstBand() <= b < FirstBand() + Finish().
    const float* Band(int b, int lens) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace orbi
