#pragma once
// The stitched panorama of a camera picture, at the small size of a thumbnail: the lens calibration
// of the file (its record's camera type and lens block) and the photo stitcher's own remap, on a
// picture already decoded at a reduced size (the lens geometry is relative to the frame size).

#include "thumbnailer/RgbaImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orbi::thumbnailer {

class CameraPreview {
public:
    struct Lens {
        int cameraType = 0; // 1 or 2
        std::vector<uint8_t> block;
    };
    // The calibration carried by a camera photo (JPEG Exif) or video (MP4 user data); an error when
    // there is none a fisheye camera wrote.
    [[nodiscard]] static std::string ReadFromPhoto(const uint8_t* data, size_t size, Lens& lens);
    [[nodiscard]] static std::string ReadFromVideo(const std::string& path, Lens& lens);

    // The equirectangular panorama (2:1, width `width`, even) of `frame`, as the stitcher makes it at
    // rotation 0. A two-lens frame must be 2:1.
    [[nodiscard]] static std::string Stitch(const Lens& lens, const RgbaImage& frame, int width,
                                            RgbaImage& out);
};

} // namespace orbi::thumbnailer
