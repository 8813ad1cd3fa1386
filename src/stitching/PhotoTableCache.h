#pragma once
// The lens tables of the last camera and picture size a photo was stitched for, kept for the next
// photo: a camera's photos share their calibration, so every photo after the first skips the table
// build, which costs several times what decoding and encoding the photo do.
//
// One entry (one camera type, lens block, sizes and rotation) is kept per process; a photo of
// another camera or size replaces it. The tables are immutable once whole and handed out as
// shared pointers, so a replaced entry stays valid for the stitch still using it. Memory: the
// tables take 8 bytes per output pixel (single fisheye) or per sample of the two lens images
// (double fisheye), about 140 MB for a 5760x2880 panorama; Clear() gives it back.
//
// The working buffers of a stitch (the photo's bytes, decoded photo, panorama, lens images, encoded
// panorama) are lent out the same way, so that the next photo of the size reuses memory that is
// already mapped instead of faulting in and clearing fresh pages (about 90 MB at 5760x2880).
//
// Threads: all functions may be called from any thread. Two stitches that miss at the same time
// each build their own tables (the later one is kept).

#include "stitching/LargeBuffer.h"
#include "stitching/RemapGeometry.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace orbi {

class PhotoTableCache {
public:
    static PhotoTableCache& Instance();

    // The table for this lens and sizes (as BuildSingleFisheyeTable), built on a miss with
    // `threads` (see RemapGeometry.h). On failure *table is reset and the builder's status returned.
    [[nodiscard]] RemapStatus Single(const SingleFisheyeLens& lens, int srcWidth, int srcHeight, int outWidth,
                                     int outHeight, int rotation, int threads,
                                     std::shared_ptr<const FixedRemapTable>* table);
    // The tables for this lens and sizes (as BuildDoubleFisheyeTables).
    [[nodiscard]] RemapStatus Double(const DoubleFisheyeLens& lens, int srcWidth, int srcHeight, int outWidth,
                                     int outHeight, int rotation, int threads,
                                     std::shared_ptr<const DoubleFisheyeTables>* tables);

    // A two-lens camera's tables also fill over its first photos (see RemapDoubleFisheyeDirect's
    // kept tables): a photo's one-pass remap extends them by the bands it builds anyway, and Double()
    // and HoldsDouble() only serve them once whole. ClaimDouble hands out the entry for this key
    // with its first `filled` bands built (tables null when there is none yet) and whether the
    // caller may extend it: one stitch at a time (the owner) writes bands from `filled` on, others
    // only read the filled ones. The owner hands it back with PublishDouble, which also releases
    // the claim (with `filled` unchanged after a failure).
    struct DoubleClaim {
        std::shared_ptr<DoubleFisheyeTables> tables;
        int filled = 0;
        bool owner = false;
    };
    [[nodiscard]] DoubleClaim ClaimDouble(const DoubleFisheyeLens& lens, int srcWidth, int srcHeight,
                                          int outWidth, int outHeight, int rotation);
    // Keeps `tables` with their first `filled` of `bands` bands built (none, or not even allocated,
    // still records that the camera was seen) as the entry for this key, replacing another camera's;
    // for the same key the one with more bands wins.
    void PublishDouble(const DoubleFisheyeLens& lens, int srcWidth, int srcHeight, int outWidth,
                       int outHeight, int rotation, std::shared_ptr<DoubleFisheyeTables> tables, int filled,
                       int bands);

    // Working memory of one stitch: reused buffers that grow as needed and are never cleared.
    struct Workspace {
        UninitialisedVector<uint8_t> file;  // the photo's bytes as read
        UninitialisedVector<uint8_t> input; // huge pages asked for where the system has them
        UninitialisedVector<uint8_t> output;
        UninitialisedVector<uint8_t> encoded; // the encoder writes the JPEG file here
        DoubleFisheyeScratch scratch;
    };
    // The kept workspace, or a new empty one when another stitch holds it.
    [[nodiscard]] std::unique_ptr<Workspace> TakeWorkspace();
    // Keeps `workspace` for the next stitch (the larger of two is kept).
    void ReturnWorkspace(std::unique_ptr<Workspace> workspace);

    // Forgets the entry and the workspace (its memory goes once no stitch uses it any more).
    void Clear();
    // Whether the next call with this key would be served without a build (for tests and benches).
    [[nodiscard]] bool HoldsSingle(const SingleFisheyeLens& lens, int srcWidth, int srcHeight, int outWidth,
                                   int outHeight, int rotation);
    // Whole tables only.
    [[nodiscard]] bool HoldsDouble(const DoubleFisheyeLens& lens, int srcWidth, int srcHeight, int outWidth,
                                   int outHeight, int rotation);

private:
    PhotoTableCache() = default;

    // Camera type, sizes, rotation and the parsed lens values, byte for byte.
    static std::vector<uint8_t> Key(int cameraType, const void* lens, size_t lensSize, int srcWidth,
                                    int srcHeight, int outWidth, int outHeight, int rotation);

    std::mutex mutex_;
    std::vector<uint8_t> key_;
    std::shared_ptr<const FixedRemapTable> single_;
    std::shared_ptr<DoubleFisheyeTables> double_; // read-only once whole
    int doubleFilled_ = 0;                        // leading bands built
    bool doubleWhole_ = false;
    bool doubleClaimed_ = false; // a stitch is extending double_
    std::unique_ptr<Workspace> workspace_;
};

} // namespace orbi
