#pragma once
// Writes camera photos: a planar 4:2:0 camera frame encoded as a baseline JPEG (JFIF, no panorama
// metadata) with the calibration record (camera type, identification, lens block) embedded in an
// APP1 "Exif" segment right after the JFIF segment, the way the cameras store it.

#include "stitching/RemapGeometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orbi {

struct CameraPhotoOptions {
    int quality = 95;
    std::string identification = "ORBI-PROJ-0001"; // the record's tag-3 entry (under 37 bytes)
    bool includeIdentification = true;
};

// 0 on success; otherwise a JPEG codec code (JpegCodes.h) or -1 (record could not be embedded),
// with `reason` filled.
[[nodiscard]] int EncodeCameraPhoto(const ConstPlanarView& frame, int cameraType,
                                    const std::vector<uint8_t>& lensBlock, const CameraPhotoOptions& options,
                                    std::vector<uint8_t>* jpeg, std::string* reason = nullptr);

// Encodes and writes to `path`; never replaces an existing file (-2 then).
[[nodiscard]] int WriteCameraPhoto(const std::string& path, const ConstPlanarView& frame, int cameraType,
                                   const std::vector<uint8_t>& lensBlock, const CameraPhotoOptions& options,
                                   std::string* reason = nullptr);

} // namespace orbi
