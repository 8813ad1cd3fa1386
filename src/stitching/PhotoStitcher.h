#pragma once
// In-process stitching of one fisheye camera photo (JPEG carrying the lens calibration record)
// into an equirectangular JPEG of W x W/2, W being the photo's width rounded up to even.
//
// Camera type 1 (one fisheye circle) and type 2 (two circles side by side in a 2:1 frame) are
// served with rotations 0, 90, 180, 270. Everything stays planar YCbCr 4:2:0 from decoding to
// encoding. The output carries the input's last APP1 segment (first 736 bytes, rest zeroed) or a
// JFIF APP0, then the panorama XMP packet.
//
// The output appears only when the stitch succeeded: the file is written under a temporary name
// in the output folder and moved into place at the end; an existing file is never replaced.
//
// Blocking, runs on the calling thread (decoding, then encoding strip by strip as the panorama's
// rows are finished) plus up to two helper threads for the table rows and the remap. Calls may run
// concurrently on different files; the only state kept between them is the
// lens tables of the last camera (PhotoTableCache.h), unless switched off per call.

#include <string>

namespace orbi {

enum StitchResult : int {
    kStitchOk = 0,
    kStitchNoCalibration = 1000, // no record, wrong camera type, wrong lens block, unusable geometry
    kStitchCannotOpenInput = 1001,
    kStitchNoMemoryOrOutput = 1004, // allocation failed, or the output file cannot be created
    // other values: the JPEG codec's codes (JpegCodes.h), 32769 also for invalid arguments
};

struct StitchPhotoOptions {
    int rotation = 0;     // 0, 90, 180 or 270
    int qualityIndex = 0; // 0 -> JPEG quality 90, 1 -> 99, anything else -> 100
    int threads = 0;      // 0: up to two
    // true: the lens tables come from PhotoTableCache (built once per camera, size and rotation:
    // for a single fisheye while the photo decodes, for a double fisheye band by band in the first
    // photos' own remaps) and stay there for the next photo; false: built in small bands for this
    // photo alone and dropped (least memory). Single-fisheye photos at rotation 0 or 180 always take
    // the banded path: their rows cost less to compute than to read from a table.
    bool reuseTables = true;
};

// Stitches `input` into `output` (UTF-8 paths). Returns a StitchResult or a codec code; when
// `reason` is given it receives an English sentence explaining any failure.
[[nodiscard]] int StitchPhoto(const std::string& input, const std::string& output,
                              const StitchPhotoOptions& options, std::string* reason = nullptr);

// The classic entry point: reserved must be 0 (ignored). The reason of the last failure on this
// thread is available from StitchPhotoLastError().
[[nodiscard]] int stitch_photo(const char* input, const char* output, int rotation, int reserved,
                               int qualityIndex);
[[nodiscard]] const std::string& StitchPhotoLastError();

// JPEG quality for a quality index.
[[nodiscard]] int StitchQualityForIndex(int qualityIndex);

} // namespace orbi
