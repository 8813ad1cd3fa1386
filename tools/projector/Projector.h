#pragma once
// Projector: makes fisheye camera frames from an equirectangular panorama, the exact inverse of
// the stitching geometry, so that stitching a projected frame gives the panorama back.
//   - single fisheye (camera type 1): the polar layout of rotation 0 (lens axis = panorama top);
//   - double fisheye (camera type 2): two circles side by side (lens 1 left, lens 2 right),
//     rotation 0, with lens 2's seam warp inverted when the lens block has segments.
// Lens circles, lens curves and the gain curve are used as given by the lens block.
//
// Build a ProjectionTable once per (lens, camera size, panorama size), then call ProjectFrame for
// every frame (no allocation per frame; rows split across two threads). Panorama positions are in
// panorama luma pixels, x wrapping around horizontally; camera pixels outside the lens circle
// (beyond the field of view) come out black with neutral chroma.
// The panorama may have any size (the stitched output size is W x W/2 of the camera width W; a
// panorama of that size round-trips best).

#include "stitching/RemapGeometry.h"

#include <cstdint>
#include <vector>

namespace orbi {

struct ProjectionTable {
    int cameraWidth = 0;
    int cameraHeight = 0;
    int panoWidth = 0;
    int panoHeight = 0;
    std::vector<float> luma;   // cameraWidth*cameraHeight (x, y) panorama positions; x < 0: black
    std::vector<float> chroma; // ceil(w/2)*ceil(h/2) positions (panorama luma units) of chroma samples
};

// cameraWidth/Height: the camera photo (e.g. 4:3); panoWidth x panoHeight: the source panorama.
[[nodiscard]] RemapStatus BuildSingleFisheyeProjection(const SingleFisheyeLens& lens, int cameraWidth,
                                                       int cameraHeight, int panoWidth, int panoHeight,
                                                       ProjectionTable* table, int threads = 0);
// The camera frame is cameraWidth x cameraWidth/2 (cameraWidth a multiple of 4).
[[nodiscard]] RemapStatus BuildDoubleFisheyeProjection(const DoubleFisheyeLens& lens, int cameraWidth,
                                                       int panoWidth, int panoHeight, ProjectionTable* table,
                                                       int threads = 0);

// Samples the panorama (bilinear, wrapping horizontally) into the camera frame.
[[nodiscard]] RemapStatus ProjectFrame(const ProjectionTable& table, const ConstPlanarView& pano,
                                       const PlanarView& camera, int threads = 0);

// Plausible lenses for test media. Single: circle centre (960, 540), radius 530 on the 1920x1080
// reference (a 1440x1080-style 4:3 frame holds the whole circle). Double: field of view 190, lens
// model 0, circles centred in their halves with radius 470 on the 1920-wide reference, base gain
// 1; with `seams`, four seam segments whose lens-2 lines are shifted by a few pixels each, so the
// warp is exercised.
[[nodiscard]] SingleFisheyeLens DefaultSingleFisheyeLens();
[[nodiscard]] DoubleFisheyeLens DefaultDoubleFisheyeLens(bool seams);

// Packed RGB (3 bytes per pixel) to planar YCbCr 4:2:0, full-range BT.601 as JPEG uses it
// (chroma is the mean of each 2x2 block).
void RgbToPlanar420(const uint8_t* rgb, int rgbStride, const PlanarView& out);

// A smooth, colourful test panorama (soft grid, gradients and a few blobs) that survives the two
// bilinear resamplings of a round trip; `phase` (0..1) moves the pattern around horizontally and
// its blobs vertically, for test videos.
void DrawTestPanorama(const PlanarView& out, double phase = 0.0);

} // namespace orbi
