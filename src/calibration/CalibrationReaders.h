#pragma once
// Readers used by the rest of the program: camera type, and the lens tables of single- and
// double-fisheye camera files. Paths are UTF-8 (the system's narrow encoding); an empty path is
// "no path". Each reader opens, reads and closes the file itself; none keeps hidden state (the
// single-fisheye "previous circle" lives in a caller-owned SingleFisheyeCircle). Results are the
// codes of CalibrationCodes.h.
// Threads: every reader may run on any thread; concurrent calls must not share a table or a
// SingleFisheyeCircle.

#include "calibration/CalibrationCodes.h"
#include "calibration/CalibrationRecord.h"
#include "calibration/CarrierReaders.h"
#include "calibration/LensTables.h"

#include <string>

namespace orbi {

constexpr std::uint16_t kTlvTypeCameraType = 5;
constexpr std::uint16_t kTlvTypeLensBlock = 7;
constexpr int kCameraTypeSingle = 1;
constexpr int kCameraTypeDouble = 2;

// The one test of whether a decoded record can drive the lens mapping, shared by the probe, the
// player, and the photo and video stitchers so that they never disagree about a file: a type-5 entry
// of at least 4 bytes whose little-endian value is 1 or 2 (else 1010 when absent, 1015 when its
// value or size is wrong) and a type-7 lens entry of exactly 28 bytes for a single-fisheye camera or
// 1652 / 1656 bytes for a double-fisheye camera (else 1009). On 0, `cameraType` and `lens` (which
// points into the record's buffer) are set.
[[nodiscard]] int CheckCalibrationRecord(const CalibrationRecord& record, int& cameraType,
                                         const TlvEntry*& lens);

// 1 or 2 (camera type); 1000 when no record could be obtained (no path, nothing captured, no
// sync word, text decoding to nothing, no memory); -1 when decryption fails; 1015 when there is
// no usable type-5 entry (absent, shorter than 4 bytes, or a value other than 1 or 2). Tries the
// MP4 carrier first and, when that captures nothing, the JPEG carrier.
[[nodiscard]] int ReadCameraType(const std::string& path);
// The same on an already captured payload (lSize <= 0 gives 1000).
[[nodiscard]] int ReadCameraTypeFromPayload(const SpecInfo& specInfo);

// The lens circle in frame pixels last seen by a single-fisheye reader. Owned by the caller
// (the playback engine keeps one per engine); `known` is false until the first successful read,
// so the first read always reports a change.
struct SingleFisheyeCircle {
    int cx = 0;
    int cy = 0;
    int radius = 0; // integer part of the frame radius
    bool known = false;
};

// The circle in frame pixels derived from the record's reference-frame circle (exposed for
// tests): cx, cy integer parts, radius with the 10-pixel margin, scaled to the frame.
struct SingleFisheyeFrameCircle {
    int cx = 0;
    int cy = 0;
    float radius = 0;
};
[[nodiscard]] SingleFisheyeFrameCircle SingleFisheyeCircleInFrame(float centreX, float centreY, float radius,
                                                                  int frameWidth, int frameHeight);

// Fills rows 0..48 of `table`. 0 when the circle equals `previous`, 1 when it differs (then
// `previous` is updated), else 1000 / 1003 (MP4 carrier, nothing captured) / 1004 (JPEG carrier,
// nothing captured) / 1005..1010. 1010 also prints "could not find camera type\n".
[[nodiscard]] int ReadSingleFisheyeParams(Carrier carrier, const std::string& path, int frameWidth,
                                          int frameHeight, LensTable& table, SingleFisheyeCircle& previous);
[[nodiscard]] int ReadSingleFisheyeParamsFromPayload(Carrier carrier, const SpecInfo& specInfo,
                                                     int frameWidth, int frameHeight, LensTable& table,
                                                     SingleFisheyeCircle& previous);

// Fills rows 0..51 of both tables. 0, or 1014 (checked first, the file is not opened), 1000,
// 1003 (nothing captured, either carrier), 1005..1010.
[[nodiscard]] int ReadDoubleFisheyeParams(Carrier carrier, const std::string& path, int frameWidth,
                                          int frameHeight, LensTable& tableA, LensTable& tableB);
[[nodiscard]] int ReadDoubleFisheyeParamsFromPayload(const SpecInfo& specInfo, int frameWidth,
                                                     int frameHeight, LensTable& tableA, LensTable& tableB);

// The double-fisheye lens record of a file (for tools that show or rewrite it). 0 and `para`
// filled, or the reader codes above (1003 / 1005..1010).
[[nodiscard]] int ReadDoubleFisheyeCameraPara(Carrier carrier, const std::string& path,
                                              DoubleFisheyeCameraPara& para);

} // namespace orbi
