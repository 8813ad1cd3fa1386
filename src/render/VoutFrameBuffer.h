#pragma once

#include <cstdint>
#include <memory>

class COpenglRender;

// The single picture buffer shared by libVLC's video-memory callbacks and the renderer.
// Created by the format callback, destroyed by the cleanup callback; one per video output.
// Layout ("RV32"): rows top to bottom, pitch width * 4, bytes blue, green, red, ignored.
// No lock: libVLC's one-buffer cycle (lock, write, unlock, display) serialises writer and reader.
struct VoutFrameBuffer {
    COpenglRender* renderer = nullptr; // not owned (the engine owns the renderer)
    uint32_t width = 0;                // as libVLC offered it (may exceed the file's, e.g. 962 for 960)
    uint32_t height = 0;
    uint32_t size = 0;                 // width * height * 4
    std::unique_ptr<uint8_t[]> pixels; // owned, size bytes

    static constexpr char kChroma[5] = "RV32";
    static constexpr uint32_t kBytesPerPixel = 4;
    uint32_t Pitch() const { return width * kBytesPerPixel; }
};
