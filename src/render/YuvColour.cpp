#include "render/YuvColour.h"

YuvToRgb YuvToRgb::For(YuvColour colour) {
    double kr = 0.2126, kb = 0.0722; // BT.709
    if (colour.matrix == YuvMatrix::Bt601) {
        kr = 0.299;
        kb = 0.114;
    } else if (colour.matrix == YuvMatrix::Bt2020) {
        kr = 0.2627;
        kb = 0.0593;
    }
    const double kg = 1.0 - kr - kb;
    // Sampled values are code / 255; limited range stretches 219 (luma) and 224 (chroma) steps to 1.
    const double ys = colour.fullRange ? 1.0 : 255.0 / 219.0;
    const double cs = colour.fullRange ? 1.0 : 255.0 / 224.0;
    const double crToR = 2.0 * (1.0 - kr) * cs;
    const double cbToB = 2.0 * (1.0 - kb) * cs;
    const double cbToG = -2.0 * kb * (1.0 - kb) / kg * cs;
    const double crToG = -2.0 * kr * (1.0 - kr) / kg * cs;
    YuvToRgb out;
    // Columns: the contribution of Y', of Cb, of Cr to (R, G, B).
    const double m[9] = {ys, ys, ys, 0.0, cbToG, cbToB, crToR, crToG, 0.0};
    for (int i = 0; i < 9; ++i)
        out.matrix[static_cast<size_t>(i)] = static_cast<float>(m[i]);
    out.offset = {colour.fullRange ? 0.0f : 16.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f};
    return out;
}
