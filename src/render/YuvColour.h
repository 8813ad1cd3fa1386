#pragma once

#include <array>
#include <cstddef>

// How a video's Y'CbCr code values map to R'G'B': the matrix the stream declares (Kr, Kb of BT.601,
// BT.709 or BT.2020) and its range (limited: Y' 16..235, Cb/Cr 16..240; full: 0..255).
enum class YuvMatrix { Bt601, Bt709, Bt2020 };

struct YuvColour {
    YuvMatrix matrix = YuvMatrix::Bt709;
    bool fullRange = false;

    bool operator==(const YuvColour& o) const { return matrix == o.matrix && fullRange == o.fullRange; }
    bool operator!=(const YuvColour& o) const { return !(*this == o); }
};

// The affine map a fragment shader applies to (Y', Cb, Cr) sampled as 0..1 (code value / 255):
// rgb = matrix * (yuv - offset). matrix is column-major (GLSL mat3, upload untransposed).
struct YuvToRgb {
    std::array<float, 9> matrix{};
    std::array<float, 3> offset{};

    static YuvToRgb For(YuvColour colour);
};
