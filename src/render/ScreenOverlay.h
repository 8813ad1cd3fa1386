#pragma once
// A picture laid over the rendered view in screen space (subtitles): it does not turn with the
// panorama and looks the same in every view mode.

#include <cstdint>
#include <functional>
#include <vector>

struct ScreenOverlay {
    // Position of the top-left pixel on the surface, in surface pixels from the top-left corner.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // width * height RGBA pixels, rows top first, colours premultiplied by alpha.
    std::vector<uint8_t> rgba;

    [[nodiscard]] bool Empty() const {
        return width <= 0 || height <= 0 || rgba.size() < size_t(width) * height * 4;
    }
    void Clear() {
        width = height = 0;
        rgba.clear();
    }
};

// Fills `out` with what is to be laid over a surface of width x height pixels now (an empty overlay
// draws nothing). Called on the drawing thread once per drawn frame.
using ScreenOverlaySource = std::function<void(int width, int height, ScreenOverlay& out)>;
