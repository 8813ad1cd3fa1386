#pragma once
// A picture in memory as the thumbnailer handles it: 8-bit RGBA, rows packed.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orbi::thumbnailer {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width * height * 4

    [[nodiscard]] bool Empty() const { return width <= 0 || height <= 0; }
    // Allocates width x height opaque black pixels; false when the size is unusable.
    [[nodiscard]] bool Allocate(int w, int h);
    uint8_t* Row(int y) { return pixels.data() + static_cast<size_t>(y) * width * 4; }
    const uint8_t* Row(int y) const { return pixels.data() + static_cast<size_t>(y) * width * 4; }
};

} // namespace orbi::thumbnailer
