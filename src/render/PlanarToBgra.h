#pragma once
// Planar 4:2:0 Y'CbCr to 8-bit BGRA on the CPU, as the renderer's planar program shows it: chroma
// taken as a linear texture filter of the half-size chroma planes reads it at each pixel's centre
// (weights 3/4 and 1/4 across and down, edges clamped), then the stream's matrix and range
// (YuvToRgb) in 2.14 fixed point, rounded to the nearest code value and clamped to 0..255.
// Pixels whose coverage byte is 0 are black; alpha is always 255.
//
// Row runs sixteen-pixel-wide stretches eight pixels a step (AVX2 where the CPU has it); RowScalar
// is its plain reference with the same integer arithmetic and bit-identical results.
//
// Threads: Row and RowScalar are const and may run concurrently for different rows.

#include "base/PlanarView.h"
#include "render/YuvColour.h"

#include <cstdint>

class PlanarToBgra {
public:
    explicit PlanarToBgra(YuvColour colour = {}) { SetColour(colour); }
    void SetColour(YuvColour colour);
    YuvColour Colour() const { return colour_; }
    // Writes src.width pixels of picture row `row` (0 <= row < src.height) to out, each as the bytes
    // B, G, R, A (a little-endian uint32 B | G << 8 | R << 16 | A << 24). coverage: src.width bytes.
    // Sizes are even: the filter's weights take the chroma planes as exactly half the picture.
    void Row(const orbi::ConstPlanarView& src, const uint8_t* coverage, int row, uint32_t* out) const;
    void RowScalar(const orbi::ConstPlanarView& src, const uint8_t* coverage, int row, uint32_t* out) const;
    static bool Vectorised();

    // The fixed-point map: channel c (0 R, 1 G, 2 B) is (y * luma[c] + cb16 * cb[c] + cr16 * cr[c] +
    // constant[c]) >> 14, where cb16 and cr16 are the up-sampled chroma in sixteenths of a code value.
    struct Fixed {
        int32_t luma[3], cb[3], cr[3], constant[3];
    };

private:
    void Span(const orbi::ConstPlanarView& src, const uint8_t* coverage, int row, int begin, int end,
              uint32_t* out) const;

    YuvColour colour_;
    Fixed fixed_{};
};
