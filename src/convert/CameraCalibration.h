#pragma once
// The lens calibration of a camera video: camera type and lens block, read from the MP4 user data
// with the calibration core's record chain.

#include <cstdint>
#include <string>
#include <vector>

namespace orbi::convert {

class CameraCalibration {
public:
    // Empty string on success (cameraType 1 or 2, lensBlock the record's type-7 entry), else why not.
    [[nodiscard]] static std::string ReadFromVideo(const std::string& path, int& cameraType,
                                                   std::vector<uint8_t>& lensBlock);
};

} // namespace orbi::convert
