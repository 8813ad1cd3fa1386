#include "thumbnailer/RgbaImage.h"

#include <new>

namespace orbi::thumbnailer {

bool RgbaImage::Allocate(int w, int h) {
    // Pictures beyond 32768 pixels a side are never asked of a thumbnailer's intermediate steps.
    if (w <= 0 || h <= 0 || w > 32768 || h > 32768)
        return false;
    try {
        pixels.assign(static_cast<size_t>(w) * h * 4, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 255;
    width = w;
    height = h;
    return true;
}

} // namespace orbi::thumbnailer
