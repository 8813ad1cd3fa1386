// Camera photos for the tests and the benchmarks: the test panorama projected through a default lens
// and written with its calibration record, or the sample panorama through the projector tool.
#pragma once

#include "CameraPhotoWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orbi::test {

struct CameraPhoto {
    CameraPhoto() = default;
    CameraPhoto(int cameraType_, int width_, int height_, bool seams_ = false)
        : cameraType(cameraType_), width(width_), height(height_), seams(seams_) {}

    int cameraType = 2; // 1: single fisheye, 2: double fisheye
    int width = 640;    // the camera frame
    int height = 320;
    bool seams = false; // double fisheye: the default lens with its seam overlap
    // The record's lens block; empty: the default lens the picture is projected through. A double-fisheye
    // photo given its own block stays mid-grey: the block need not describe the frame's shape.
    std::vector<uint8_t> lensBlock;
    orbi::CameraPhotoOptions options;
};

// Encodes the photo: the test panorama (phase 0) at even(width) x even(width)/2 projected into a
// mid-grey camera frame. Returns an empty string on success, else what failed.
[[nodiscard]] std::string EncodeTestCameraPhoto(const CameraPhoto& photo, std::vector<uint8_t>* jpeg);

// The same, written to `path` (never over an existing file).
[[nodiscard]] std::string MakeTestCameraPhoto(const std::string& path, const CameraPhoto& photo);

// A camera photo of the type made by the projector tool from the sample panorama in resources/ (the
// default size of the tool); "" on success.
[[nodiscard]] std::string MakeSampleCameraPhoto(const std::string& path, int cameraType);

} // namespace orbi::test
