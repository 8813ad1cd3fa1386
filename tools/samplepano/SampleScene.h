// A synthetic outdoor scene seen from 1.6 m above a grass field: sky gradient with a sun and soft
// clouds, a ring of distant hills, a ground grid, coloured towers as landmarks and compass letters
// painted on the ground. Sampled as an equirectangular panorama (longitude -180..180 degrees across
// the width, latitude 90..-90 down the height). Deterministic: the same size gives the same pixels.
#pragma once

#include <cstdint>
#include <vector>

class SampleScene {
public:
    struct Rgb {
        float r, g, b; // linear-ish 0..1
    };
    // Colour seen in direction (lon, lat), radians.
    [[nodiscard]] static Rgb Sample(double lon, double lat);
    // Interleaved 8-bit RGB rows, width x height, 2 x 2 supersampled.
    [[nodiscard]] static std::vector<uint8_t> Render(int width, int height);
};
