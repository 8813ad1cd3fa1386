#pragma once

#include "render/YuvColour.h"

#include <array>
#include <cstdint>
#include <memory>

class COpenglRender;

// Pixel layouts a video output can deliver. Rv32: one plane, rows top to bottom, 4 bytes per pixel
// (blue, green, red, ignored); libVLC converts into it from whatever the decoder produces. I420: the
// decoder's own planar 4:2:0 pictures (Y' full size, then Cb and Cr at half width and half height,
// rounded up), converted to RGB by the renderer's fragment shader; no conversion in software.
enum class FrameChroma { Rv32, I420 };

struct FramePlane {
    uint32_t offset = 0; // bytes from the start of the pixel buffer
    uint32_t pitch = 0;  // bytes per row
    uint32_t lines = 0;  // rows
};

// The single picture buffer shared by libVLC's video-memory callbacks and the renderer.
// Created by the format callback, destroyed by the cleanup callback; one per video output.
// No lock: libVLC's one-buffer cycle (lock, write, unlock, display) serialises writer and reader.
struct VoutFrameBuffer {
    COpenglRender* renderer = nullptr; // not owned (the engine owns the renderer)
    uint32_t width = 0;                // as libVLC offered it (may exceed the file's, e.g. 962 for 960)
    uint32_t height = 0;
    uint32_t size = 0;                 // bytes of all planes
    std::unique_ptr<uint8_t[]> pixels; // owned, size bytes

    FrameChroma chroma = FrameChroma::Rv32;
    std::array<FramePlane, 3> planes{}; // Rv32: plane 0 only; I420: Y', Cb, Cr
    YuvColour colour;                   // I420: how the shader turns the planes into RGB

    static constexpr char kChroma[5] = "RV32";
    static constexpr uint32_t kBytesPerPixel = 4;
    uint32_t Pitch() const { return chroma == FrameChroma::Rv32 ? width * kBytesPerPixel : planes[0].pitch; }
    int PlaneCount() const { return chroma == FrameChroma::I420 ? 3 : 1; }
    const uint8_t* Plane(int i) const { return pixels.get() + planes[static_cast<size_t>(i)].offset; }

    // Sets chroma, planes and size for a width x height picture (I420 rows padded to 32 bytes).
    // False when the size is zero or the buffer would not fit 32 bits; nothing is allocated here.
    [[nodiscard]] bool Layout(FrameChroma layout, uint32_t w, uint32_t h);
};
