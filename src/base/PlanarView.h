#pragma once
// Views of planar 4:2:0 pictures in memory that someone else owns: the resamplers' and lookup
// tables' input and output.

#include <cstdint>

namespace orbi {

// A planar 4:2:0 image that is written. Chroma planes are ceil(width/2) x ceil(height/2).
// The view does not own the memory.
struct PlanarView {
    uint8_t* y = nullptr;
    uint8_t* cb = nullptr;
    uint8_t* cr = nullptr;
    int yStride = 0;
    int cbStride = 0;
    int crStride = 0;
    int width = 0;
    int height = 0;
};

// A planar 4:2:0 image that is only read.
struct ConstPlanarView {
    const uint8_t* y = nullptr;
    const uint8_t* cb = nullptr;
    const uint8_t* cr = nullptr;
    int yStride = 0;
    int cbStride = 0;
    int crStride = 0;
    int width = 0;
    int height = 0;
};

} // namespace orbi
