#pragma once
// Decodes a JPEG for a thumbnail: libjpeg-turbo scales while it decodes (by 1/8, 1/4, 1/2 or not at
// all, the smallest that still gives the size asked for), which for a large photo is most of the
// speed: at 1/8 only each block's mean is computed. Corrupt or cut-short data is an error, never a
// half-grey picture.

#include "thumbnailer/RgbaImage.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace orbi::thumbnailer {

class JpegPicture {
public:
    // The frame header's size, or an error (empty string on success).
    [[nodiscard]] static std::string ReadSize(const uint8_t* data, size_t size, int& width, int& height);
    // Decodes `data` scaled down so that the picture is still at least minWidth x minHeight (or its
    // full size when that is smaller).
    [[nodiscard]] static std::string Decode(const uint8_t* data, size_t size, int minWidth, int minHeight,
                                            RgbaImage& out);
    // The Exif orientation (1..8) of the APP1 segment at the start of the file, 1 when there is none.
    [[nodiscard]] static int ExifOrientation(const uint8_t* data, size_t size);
};

} // namespace orbi::thumbnailer
