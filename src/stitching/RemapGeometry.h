#pragma once
// Fisheye -> equirectangular remap geometry, shared by the photo stitcher and the video converter.
//
// Everything here works on planar YCbCr 4:2:0 images and never converts colour. A frame decoded
// by libavcodec (AV_PIX_FMT_YUV420P / YUVJ420P) can be handed over directly:
//     ConstPlanarView src{f->data[0], f->data[1], f->data[2],
//                         f->linesize[0], f->linesize[1], f->linesize[2], f->width, f->height};
//
// Usage, video (both camera types): parse the lens block once (Parse*Lens), build the tables
// once per (source size, output size, rotation) (BuildSingleFisheyeTable /
// BuildDoubleFisheyeTables), then call RemapSingleFisheye / RemapDoubleFisheye for every frame.
// Remapping allocates nothing; the double-fisheye remap needs a DoubleFisheyeScratch that the
// caller keeps between frames (PrepareDoubleFisheyeScratch allocates it up front).
// Usage, one picture: Remap*Direct builds the table rows in small bands and resamples them at
// once (same bytes as the table path, without holding whole tables in memory).
//
// Typical sizes: single fisheye W x H -> W x W/2; double fisheye W x W/2 -> W x W/2. Other output
// sizes are allowed (see each function); odd widths and heights are handled (the 2x2 chroma
// blocks of the last row/column are then partial).
//
// Coordinates: source positions are in source luma pixels, (0,0) the centre of the top-left
// pixel, x to the right, y down. Output rows run from the top of the panorama (the polar angle 0
// of the lens axis for single-fisheye rotation 0) to the bottom; columns run across 360 degrees.
//
// Threads: all functions are reentrant; tables are read-only once built, so several threads may
// remap with the same table at the same time as long as each has its own scratch and output.
// `threads` splits the rows of one call across that many std::threads (the caller's thread takes
// one share); 0 means "use up to two", 1 runs everything on the calling thread.

#include "base/PlanarView.h"
#include "stitching/LargeBuffer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orbi {

enum class RemapStatus {
    Ok = 0,
    BadLens,     // lens block of the wrong size or with unusable values
    BadSize,     // source/output sizes the geometry cannot serve (see each function)
    BadRotation, // rotation not one of 0, 90, 180, 270
    NoMemory,    // a table or scratch buffer could not be allocated
};

// Short English reason for a status, e.g. for stderr.
[[nodiscard]] const char* RemapStatusText(RemapStatus status);

// The table builders and resamplers take eight pixels a step through AVX2 where the CPU has it,
// with the same arithmetic as their scalar loops and bit-identical results. SetRemapVectorKernels
// (false) runs the scalar loops everywhere, process-wide (tests compare the two; benches show the
// gain); RemapVectorKernels tells whether the vector kernels are in use.
void SetRemapVectorKernels(bool allowed);
[[nodiscard]] bool RemapVectorKernels();

// ---------------------------------------------------------------------------------------------
// Single fisheye (camera type 1)
// ---------------------------------------------------------------------------------------------

// Lens circle of a single-fisheye camera, in pixels of a 1920x1080 reference frame.
// Taken from floats 4, 5, 6 of the 28-byte lens block (little-endian).
struct SingleFisheyeLens {
    float centreX = 0;
    float centreY = 0;
    float radius = 0;
};

// Parses the 28-byte lens block. BadLens when size != 28 or the radius is not positive/finite.
[[nodiscard]] RemapStatus ParseSingleFisheyeLens(const uint8_t* block, size_t size, SingleFisheyeLens* lens);

// Output -> source table in 24.8 fixed point: entry k (row-major, k = row*width + col) is
// xy[2k] = source x * 256, xy[2k+1] = source y * 256; both -1 when the output pixel lies outside
// the lens image (such pixels come out black: Y 0, Cb = Cr = 128).
struct FixedRemapTable {
    int width = 0;
    int height = 0;
    int srcWidth = 0;
    int srcHeight = 0;
    std::vector<int32_t> xy;
};

// Builds the table for a single-fisheye source of srcWidth x srcHeight (the lens circle is scaled
// by srcHeight/1080, its centre x shifted by -240 reference pixels first) and an output of
// outWidth x outHeight covering 360 x 180 degrees (the photo stitcher uses outWidth = srcWidth,
// outHeight = srcWidth/2). The polar angle advances by 2*pi/outWidth per row, so an output that is
// not 2:1 covers outHeight*360/outWidth degrees of polar angle. The lens covers 0..95 degrees off
// axis; everything beyond is outside.
// rotation 0: lens axis up (panorama top = zenith); 180: lens axis down; 90 and 270: lens axis
// horizontal.
// Sizes: any width/height >= 2 (odd sizes allowed); BadSize otherwise, NoMemory if the table
// cannot be allocated. The table is rebuilt from scratch (previous content replaced).
[[nodiscard]] RemapStatus BuildSingleFisheyeTable(const SingleFisheyeLens& lens, int srcWidth, int srcHeight,
                                                  int outWidth, int outHeight, int rotation,
                                                  FixedRemapTable* table, int threads = 0);

// Bilinear resample in 2x2 output blocks: luma per pixel (24.8 weights, rounded), chroma per
// block taken from the source chroma sample under the block's top-left pixel (128 when that pixel
// is outside). src must be table.srcWidth x table.srcHeight, dst table.width x table.height.
// Returns BadSize when the views do not match the table.
[[nodiscard]] RemapStatus RemapSingleFisheye(const FixedRemapTable& table, const ConstPlanarView& src,
                                             const PlanarView& dst, int threads = 0);
// Rows [rowBegin, rowEnd) of the same resample, on the calling thread only (for callers that
// spread rows over their own threads): bit-identical to those rows of RemapSingleFisheye. rowBegin
// must be even (a 2x2 block is never cut) and 0 <= rowBegin <= rowEnd <= table.height; views as
// for RemapSingleFisheye. Other rows of dst are not touched, so disjoint ranges may run
// concurrently. BadSize otherwise.
[[nodiscard]] RemapStatus RemapSingleFisheyeRows(const FixedRemapTable& table, const ConstPlanarView& src,
                                                 const PlanarView& dst, int rowBegin, int rowEnd);
// Table and resampling in one pass, in bands of rows, without ever holding the whole table: for a
// single picture (photos). Bit-identical to BuildSingleFisheyeTable + RemapSingleFisheye with
// srcWidth/Height = src size and outWidth/Height = dst size.
[[nodiscard]] RemapStatus RemapSingleFisheyeDirect(const SingleFisheyeLens& lens, const ConstPlanarView& src,
                                                   const PlanarView& dst, int rotation, int threads = 0);
// The largest rectangle of such a panorama (sizes and rotation as for BuildSingleFisheyeTable) in
// which every pixel comes from the lens image: with the lens axis up or down, the band of rows the
// lens covers all round; with it horizontal, every row over the columns that all rows share. The
// rest of the panorama is black.
struct CoveredRect {
    int left = 0, top = 0, width = 0, height = 0;
};
[[nodiscard]] RemapStatus SingleFisheyeCoveredRect(const SingleFisheyeLens& lens, int srcWidth, int srcHeight,
                                                   int outWidth, int outHeight, int rotation,
                                                   CoveredRect* rect);
// Plain reference of the same resampler, one pixel at a time, single-threaded; bit-identical
// results. Kept for tests.
[[nodiscard]] RemapStatus RemapSingleFisheyeScalar(const FixedRemapTable& table, const ConstPlanarView& src,
                                                   const PlanarView& dst);

// ---------------------------------------------------------------------------------------------
// Double fisheye (camera type 2)
// ---------------------------------------------------------------------------------------------

// The 1652-byte double-fisheye lens block (a 1656-byte block is accepted, its first 1652 used).
// Lens 1 is the left half of the frame, lens 2 the right half; circles are in pixels of a
// 1920-wide reference frame; seam points in a 1920x960 plane.
struct DoubleFisheyeLens {
    float fieldOfView = 0; // degrees, per lens (> 180 for an overlap)
    int32_t model = 0;     // 0, 1, anything else = 2
    float centre1X = 0, centre1Y = 0, radius1 = 0;
    float centre2X = 0, centre2Y = 0, radius2 = 0;
    float baseGain = 0;          // radial gain of the azimuth gain curve
    int32_t segmentCount = 0;    // seam segments used, 0..50
    float segmentsA[50][4] = {}; // (x0, y0, x1, y1)
    float segmentsB[50][4] = {};
};

// Parses the lens block. BadLens when size is not 1652/1656, the field of view is not above 180
// and below 360 degrees, a radius is not positive, or the segment count is outside 0..50.
[[nodiscard]] RemapStatus ParseDoubleFisheyeLens(const uint8_t* block, size_t size, DoubleFisheyeLens* lens);

// Per-lens tables of float (x, y) source positions in the lens's half image, plus the sizes.
// The half images are (srcWidth/2) x srcHeight: lens 1 at column 0, lens 2 at column srcWidth/2.
struct DoubleFisheyeTables {
    int rotation = 0;
    int srcWidth = 0;
    int srcHeight = 0;
    int halfWidth = 0; // srcWidth / 2
    int outWidth = 0;
    int outHeight = 0;
    int mapWidth = 0; // size of each lens's remapped image
    int mapHeight = 0;
    std::vector<float> gain;   // outWidth radial gain factors (azimuth gain curve)
    MappedVector<float> lens1; // mapWidth*mapHeight (x, y) pairs, row-major; kept from photo to photo
    MappedVector<float> lens2;
};

// Builds both tables. Requirements (BadSize otherwise): srcWidth == 2*srcHeight, srcWidth >= 8,
// outWidth == 2*outHeight, outHeight >= 4. The photo stitcher uses outWidth = srcWidth.
// Rotations 0/180 put the lens axes horizontal (lens 1 in the middle of the panorama, lens 2
// split across the left and right edges; 180 turns the panorama by 180 degrees); 90/270 put them
// vertical (270: lens 1 on top; 90: lens 2 on top). Seam warp of lens 2 applies when
// segmentCount > 0. The field of view must exceed 180 degrees (BadLens).
[[nodiscard]] RemapStatus BuildDoubleFisheyeTables(const DoubleFisheyeLens& lens, int srcWidth, int srcHeight,
                                                   int outWidth, int outHeight, int rotation,
                                                   DoubleFisheyeTables* tables, int threads = 0);

// The derived constants both the remap and its inverse (the projector) use: lens circles in frame
// pixels (scaled by srcWidth/1920 and truncated; centres relative to each lens's half image),
// lens scales (the edge of the field of view lands on the circle), map sizes and the azimuth
// gain curve (outWidth values). Same requirements and results as BuildDoubleFisheyeTables.
struct DoubleFisheyeConstants {
    int model = 0; // 0, 1 or 2
    int centreX[2] = {};
    int centreY[2] = {};
    int radius[2] = {};
    double scale[2] = {};
    int mapWidth = 0;
    int mapHeight = 0;
    std::vector<float> gain;
};
[[nodiscard]] RemapStatus ComputeDoubleFisheyeConstants(const DoubleFisheyeLens& lens, int srcWidth,
                                                        int srcHeight, int outWidth, int outHeight,
                                                        int rotation, DoubleFisheyeConstants* constants);

// Per-stream scratch of the double-fisheye remap: the two remapped lens images. Allocated by
// PrepareDoubleFisheyeScratch for a given table set and reused for every frame; one per thread
// that remaps concurrently.
struct DoubleFisheyeScratch {
    int mapWidth = 0;
    int mapHeight = 0;
    UninitialisedVector<uint8_t> lens1; // planar 4:2:0, packed: Y, then Cb, then Cr
    UninitialisedVector<uint8_t> lens2;
};
[[nodiscard]] RemapStatus PrepareDoubleFisheyeScratch(const DoubleFisheyeTables& tables,
                                                      DoubleFisheyeScratch* scratch);

// Remaps one frame: resamples each half with its table (bilinear in single precision, truncated;
// chroma per 2x2 block from the top-left pixel; a position is inside when 0 <= x, y <= half-2)
// and joins the two lens images with a linear blend across each overlap (48 luma / 24 chroma
// samples at most). src is tables.srcWidth x tables.srcHeight, dst tables.outWidth x
// tables.outHeight; BadSize when they do not match. The scratch is prepared on demand if it does
// not fit (the only allocation, and only on the first frame). rowsReady: as in
// DoubleFisheyeDirectExtras below; with it, rotations 0 and 180 resample each band into a band of
// lens image per thread and join it at once, and leave the scratch alone.
[[nodiscard]] RemapStatus RemapDoubleFisheye(const DoubleFisheyeTables& tables, const ConstPlanarView& src,
                                             const PlanarView& dst, DoubleFisheyeScratch* scratch,
                                             int threads = 0,
                                             const std::function<void(int rows)>& rowsReady = {});
// Tables, resampling and join in one pass, building the tables in bands of rows without ever
// holding them whole: for a single picture (photos). src is the frame (2:1), dst the panorama
// (2:1); bit-identical to BuildDoubleFisheyeTables + RemapDoubleFisheye on the same sizes.
// What a single picture's one-pass remap may take and give besides (all optional).
class DoubleFisheyeHeadStart;
struct DoubleFisheyeDirectExtras {
    // Bands built while the picture was decoded (DoubleFisheyeHeadStart.h); unused unless built for
    // the same lens, sizes and rotation.
    DoubleFisheyeHeadStart* headStart = nullptr;
    // Told from the remap's threads, in increasing order, how many output rows from the top are
    // final, at the latest with dst.height when all are (not after a failure), so that a consumer
    // such as the photo's encoder can start on them: rotations 0 and 180 finish rows band by band,
    // 90 and 270 all at the end.
    std::function<void(int rows)> rowsReady;
    // Tables kept for the camera's next pictures, filled band by band over several pictures: rows
    // [0, keptBands * 16) hold what BuildDoubleFisheyeTables makes for the same sizes and rotation and
    // are read instead of built. A head start building into them (its first band keptBands) extends
    // them; with fillKept every other band this remap builds goes into them as well, so that they
    // come out whole. Allocated here when empty; ignored unless made for these sizes and rotation.
    // Only one remap at a time may extend a table set; others may read its filled bands.
    DoubleFisheyeTables* kept = nullptr;
    int keptBands = 0;
    bool fillKept = false;
    // Receives how many leading bands of `kept` are filled after a successful remap.
    int* keptBandsOut = nullptr;
};
[[nodiscard]] RemapStatus RemapDoubleFisheyeDirect(const DoubleFisheyeLens& lens, const ConstPlanarView& src,
                                                   const PlanarView& dst, int rotation,
                                                   DoubleFisheyeScratch* scratch, int threads = 0,
                                                   const DoubleFisheyeDirectExtras& extras = {});
// How the two remapped lens images are joined into the panorama, for one plane. Rotations 0/180
// join per output column (lens 1 in the middle, lens 2 split across the left and right edges, a
// linear blend at both seams); 90/270 per output row (the top lens above, the other below, one
// blend in the middle; 270 puts lens 1 on top, 90 lens 2). The photo remap's join and the video
// converter's one-pass frame map both follow this plan, so the two never disagree on which map
// sample lands where.
//
// The plan is a handful of segments of consecutive output indices (columns when horizontal, rows
// otherwise). The t-th index of a segment (t = 0 .. count-1) takes map column/row
// Index(startA, t) of lens lensA and, when lensB != 0, blends in Index(startB, t) of lensB with
// weight WeightB(t) = t / blend (that of lensA being 1 - WeightB(t)). The other coordinate is the
// same in map and output (output row r reads map row r, column c map column c). Segments cover
// [0, outExtent) in order, each index once; outExtent is the output width (horizontal) or height.
struct DoubleFisheyeJoinSegment {
    int begin = 0; // first output index
    int count = 0; // >= 0
    int lensA = 1;
    int startA = 0;
    int lensB = 0; // 0: no second sample
    int startB = 0;
};
struct DoubleFisheyeJoinPlan {
    bool horizontal = true;
    int mapExtent = 0; // map columns (horizontal) or rows available; indices clamp to [0, mapExtent-1]
    int outExtent = 0;
    int blend = 0; // weight denominator of the blended segments (> 0 whenever one has lensB)
    int segmentCount = 0;
    DoubleFisheyeJoinSegment segments[5];

    [[nodiscard]] int Index(int start, int t) const {
        const int i = start + t;
        return i < 0 ? 0 : (i >= mapExtent ? mapExtent - 1 : i);
    }
    [[nodiscard]] float WeightB(int t) const { return static_cast<float>(t) / static_cast<float>(blend); }
};
// Widest blends of the remap's join, in samples of the plane (chroma planes are ceil(w/2) x
// ceil(h/2)).
constexpr int kDoubleFisheyeLumaBlend = 48;
constexpr int kDoubleFisheyeChromaBlend = 24;
// The plan for a plane: map images of mapWidth x mapHeight joined into outWidth x outHeight, with
// blends of at most `blend` samples (kDoubleFisheyeLumaBlend / kDoubleFisheyeChromaBlend). rotation as for
// BuildDoubleFisheyeTables (anything else is treated as 0); sizes are those the tables and scratch report
// (mapWidth, mapHeight >= 1).
[[nodiscard]] DoubleFisheyeJoinPlan PlanDoubleFisheyeJoin(int rotation, int mapWidth, int mapHeight,
                                                          int outWidth, int outHeight, int blend);

// Plain reference of the resampling step for one lens (whole image, one pixel at a time): used by
// tests against the threaded path. `lens` is 1 or 2; out is a mapWidth x mapHeight view.
[[nodiscard]] RemapStatus ResampleDoubleFisheyeLensScalar(const DoubleFisheyeTables& tables, int lens,
                                                          const ConstPlanarView& src, const PlanarView& out);
[[nodiscard]] RemapStatus ResampleDoubleFisheyeLens(const DoubleFisheyeTables& tables, int lens,
                                                    const ConstPlanarView& src, const PlanarView& out,
                                                    int threads = 0);

// The lens blocks as the calibration record stores them (inverse of the parsers; used by the
// projector and tests). Single: 28 bytes, floats 0..3 zero. Double: 1652 bytes, bytes 0..11 zero.
[[nodiscard]] std::vector<uint8_t> SerializeSingleFisheyeLens(const SingleFisheyeLens& lens);
[[nodiscard]] std::vector<uint8_t> SerializeDoubleFisheyeLens(const DoubleFisheyeLens& lens);

// ---------------------------------------------------------------------------------------------
// Lens functions (exposed for the projector, which inverts them, and for tests)
// ---------------------------------------------------------------------------------------------

// Single-fisheye lens function (model 0, single precision): angle off axis (radians) -> image
// radius in units of `scale`; 1e8 (always outside) below 0 or beyond 1.65806279 rad.
[[nodiscard]] float SingleFisheyeLensRadius(float angle, float scale);
// Largest angle the single-fisheye table covers (95 degrees).
constexpr float kSingleFisheyeMaxAngle = 1.65806279f;
// Last radius of model 0: the scale is R / this, so that 95 degrees lands on the circle R.
constexpr float kSingleFisheyeLastRadius = 1.4576191f;

// Double-fisheye lens function (double precision, table of `model`): 0 below angle 0, the
// five-point Lagrange interpolation inside, extrapolated beyond the last used point.
[[nodiscard]] double DoubleFisheyeLensRadius(double angle, int model, double scale);

} // namespace orbi
