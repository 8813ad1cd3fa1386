#pragma once
// The first bands of a double-fisheye picture's table rows, built on a helper thread while the
// caller decodes the picture, for RemapDoubleFisheyeDirect to take over: the table work that the
// decoder's time can hide, without holding the whole tables (unless the remap is to keep them).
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
    // wholeTables: the remap will keep the whole tables for a next picture; the bands are then built
    // into whole tables that the remap takes over (WholeTables), instead of a block of their own
    // (at most 64 MB).
    DoubleFisheyeHeadStart(const DoubleFisheyeLens& lens, int srcWidth, int srcHeight, int outWidth,
                           int outHeight, int rotation, bool wholeTables = false);
    ~DoubleFisheyeHeadStart();
    DoubleFisheyeHeadStart(const DoubleFisheyeHeadStart&) = delete;
    DoubleFisheyeHeadStart& operator=(const DoubleFisheyeHeadStart&) = delete;

    // Stops the helper after the band it is building and joins it; the number of bands built.
    int Finish();
    // Bands built so far (any thread; it only grows until Finish()).
    int BuiltSoFar() const;
    // Whether the bands were built for this lens, sizes and rotation.
    bool Matches(const DoubleFisheyeLens& lens, int srcWidth, int srcHeight, int outWidth, int outHeight,
                 int rotation) const;
    // Band b's table rows (bandRows rows from b * bandRows on, as RemapDoubleFisheyeDirect lays them
    // out), lens 1 or 2; b < Finish().
    const float* Band(int b, int lens) const;
    // The whole tables holding the bands (wholeTables), for the remap to move from after Finish();
    // null otherwise. Band() points into them until they are moved.
    DoubleFisheyeTables* WholeTables();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace orbi
