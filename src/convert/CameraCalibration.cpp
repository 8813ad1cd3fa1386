/*
 * Reads a video's lens calibration in three steps: the MP4 user-data payload, its decoding into a
 * record, and a check of that record that yields the camera type and the lens entry. Each step
 * that fails returns its own reason, and success returns an empty string.
 */
#include "convert/CameraCalibration.h"

#include "calibration/CalibrationReaders.h"
#include "calibration/CalibrationRecord.h"
#include "calibration/CarrierReaders.h"

namespace orbi::convert {

std::string CameraCalibration::ReadFromVideo(const std::string& path, int& cameraType,
                                             std::vector<uint8_t>& lensBlock) {
    SpecInfo payload;
    if (ReadMp4UserData(path, payload) != kCarrierOk || payload.lSize <= 0)
        return "the video carries no calibration record";
    DecodedRecord decoded;
    int code = ObtainRecord(payload.bytes.data(), payload.bytes.size(), decoded);
    if (code != 0)
        return "the calibration record cannot be decoded (code " + std::to_string(code) + ")";
    const TlvEntry* lens = nullptr;
    code = CheckCalibrationRecord(decoded.record, cameraType, lens);
    // Only the two camera-type codes get this message; any other code that is not kCalibOk is
    // reported as a lens-block problem.
    if (code == kCalibNoCameraType || code == kCalibBadCameraType)
        return "the calibration record has no camera type of a fisheye camera (code " + std::to_string(code) +
               ")";
    if (code != kCalibOk)
        return "the calibration record has no lens block of the expected size (code " + std::to_string(code) +
               ")";
    // The copy relies on the check having pointed lens at the entry whenever it returns kCalibOk.
    lensBlock.assign(lens->value, lens->value + lens->length);
    return {};
}

} // namespace orbi::convert
