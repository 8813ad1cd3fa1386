#pragma once
// Result codes of the calibration readers. Readers return 0 (or 1 for "table filled, circle
// changed") on success; every value of 1000 or more means "this file did not come from a
// supported camera" to the playback engine's probe.

namespace orbi {

enum CalibrationCode : int {
    kCalibOk = 0,
    kCalibNoPath = 1000,              // no path; ReadCameraType: no record could be obtained
    kCalibNothingCapturedMp4 = 1003,  // MP4 carrier (and the double-fisheye reader with either carrier)
    kCalibNothingCapturedJpeg = 1004, // single-fisheye reader, JPEG carrier
    kCalibNoSyncWord = 1005,
    kCalibNoMemory = 1006,
    kCalibEmptyText = 1007,     // base64 text decodes to nothing, or has no terminator in the payload
    kCalibDecryptFailed = 1008, // not a block multiple, bad padding, or too short for the record header
    kCalibBadLensBlock = 1009,  // no type-7 entry, wrong length, or lens values that cannot be used
    kCalibNoCameraType = 1010,  // no type-5 entry (also: the record's entry list was rejected)
    kCalibNotTwoToOne = 1014,   // double fisheye: frameWidth != 2 * frameHeight
    kCalibBadCameraType = 1015, // ReadCameraType: no type-5 entry or its value is neither 1 nor 2
};

// ReadCameraType returns this when decryption fails.
constexpr int kCameraTypeDecryptFailed = -1;

} // namespace orbi
