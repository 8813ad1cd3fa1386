#pragma once
// The geometric steps of a thumbnail on RGBA pictures: the little planet of a panorama, scaling to
// fit, and turning a photo upright by its Exif orientation.

#include "thumbnailer/RgbaImage.h"

#include <string>

namespace orbi::thumbnailer {

class PictureOps {
public:
    // The stereographic view of an equirectangular panorama (2:1, top row the zenith) looking
    // straight down: the ground a small planet in the middle, the horizon a circle around it, the
    // sky filling the corners. size x size pixels, bilinear.
    [[nodiscard]] static std::string LittlePlanet(const RgbaImage& panorama, int size, RgbaImage& out);
    // Scaled down (never up) to fit within size x size, keeping the aspect; area-averaged.
    [[nodiscard]] static std::string FitWithin(const RgbaImage& in, int size, RgbaImage& out);
    // The picture as Exif orientation `orientation` (1..8) says it is to be shown.
    [[nodiscard]] static RgbaImage Orient(const RgbaImage& in, int orientation);
};

} // namespace orbi::thumbnailer
