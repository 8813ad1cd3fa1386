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
    const TlvEntry* type = decoded.record.Find(kTlvTypeCameraType);
    if (!type || type->length < 4)
        return "the calibration record has no camera type";
    cameraType = type->value[0];
    if (cameraType != kCameraTypeSingle && cameraType != kCameraTypeDouble)
        return "unsupported camera type " + std::to_string(cameraType);
    const TlvEntry* lens = decoded.record.Find(kTlvTypeLensBlock);
    if (!lens)
        return "the calibration record has no lens block";
    lensBlock.assign(lens->value, lens->value + lens->length);
    return {};
}

} // namespace orbi::convert
