#pragma once
// Decides what a file's thumbnail shows and makes it:
//  - a panorama (a JPEG marked equirectangular, or any picture or video exactly twice as wide as
//    high): its little planet;
//  - a camera photo or video (its lens calibration in the file, not yet stitched): the panorama
//    stitched from the first picture, as a little planet for a two-lens camera and as the
//    equirectangular picture for a one-lens camera (whose lens sees only the upper half);
//  - anything else: the picture scaled to fit (a photo turned upright by its Exif orientation, a
//    video's frame a tenth in), so that ordinary files keep an ordinary thumbnail.
// The result fits within size x size.

#include "thumbnailer/RgbaImage.h"

#include <string>

namespace orbi::thumbnailer {

class ThumbnailMaker {
public:
    enum class Kind { Plain, Panorama, CameraPanorama, CameraPlanet };

    // An error (empty string on success); `kind` tells which of the above was made.
    [[nodiscard]] static std::string Make(const std::string& input, int size, RgbaImage& out, Kind& kind);

private:
    [[nodiscard]] static std::string FromJpeg(const std::string& input, int size, RgbaImage& out, Kind& kind);
    [[nodiscard]] static std::string FromMedia(const std::string& input, bool video, int size, RgbaImage& out,
                                               Kind& kind);
};

} // namespace orbi::thumbnailer
