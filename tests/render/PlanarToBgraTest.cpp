// The CPU colour pass of the mapped view: against a floating-point model of what the planar program
// computes (linear chroma filter at the pixel centres, the stream's matrix and range), and the vector
// rows against the scalar reference.
#include "render/PlanarToBgra.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

struct Picture {
    int w, h, stride, cstride;
    std::vector<uint8_t> y, cb, cr, coverage;
    Picture(int width, int height, int pad, uint32_t seed)
        : w(width), h(height), stride(width + pad), cstride((width + 1) / 2 + pad / 2),
          y(size_t(stride) * height), cb(size_t(cstride) * ((height + 1) / 2)), cr(cb.size()),
          coverage(size_t(width) * height) {
        uint32_t state = seed;
        const auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 24; };
        for (std::vector<uint8_t>* plane : {&y, &cb, &cr})
            for (uint8_t& v : *plane)
                v = uint8_t(next());
        // Mostly covered, with uncovered runs as around a mesh's edge.
        for (uint8_t& c : coverage)
            c = next() < 40 ? 0 : 255;
    }
    orbi::ConstPlanarView View() const {
        return {y.data(), cb.data(), cr.data(), stride, cstride, cstride, w, h};
    }
};

const YuvColour kCodings[] = {{YuvMatrix::Bt709, false},  {YuvMatrix::Bt709, true},
                              {YuvMatrix::Bt601, false},  {YuvMatrix::Bt601, true},
                              {YuvMatrix::Bt2020, false}, {YuvMatrix::Bt2020, true}};

// A linear texture filter of a chroma plane (clamped to its edges) at picture pixel (x, row).
double LinearChroma(const Picture& p, const std::vector<uint8_t>& plane, int x, int row) {
    const int cw = (p.w + 1) / 2, ch = (p.h + 1) / 2;
    const double u = (x + 0.5) / p.w * cw - 0.5, v = (row + 0.5) / p.h * ch - 0.5;
    const int i = int(std::floor(u)), j = int(std::floor(v));
    const double fx = u - i, fy = v - j;
    const auto at = [&](int a, int b) {
        return double(plane[size_t(std::clamp(b, 0, ch - 1)) * p.cstride + size_t(std::clamp(a, 0, cw - 1))]);
    };
    return (at(i, j) * (1 - fx) + at(i + 1, j) * fx) * (1 - fy) +
           (at(i, j + 1) * (1 - fx) + at(i + 1, j + 1) * fx) * fy;
}

} // namespace

TEST(PlanarToBgra, MatchesTheShadersConversionWithinOneCodeValue) {
    // Noise everywhere (every chroma sample differs from its neighbours, so the filter's weights
    // show), every coding, widths with and without whole vector steps, a picture of two rows.
    for (const YuvColour coding : kCodings) {
        for (const auto& size : {std::pair{64, 6}, std::pair{90, 4}, std::pair{26, 2}}) {
            const Picture p(size.first, size.second, 8, 99u + unsigned(size.first));
            const PlanarToBgra convert(coding);
            const YuvToRgb map = YuvToRgb::For(coding);
            std::vector<uint32_t> row(size_t(p.w));
            for (int r = 0; r < p.h; ++r) {
                convert.Row(p.View(), p.coverage.data() + size_t(r) * p.w, r, row.data());
                for (int x = 0; x < p.w; ++x) {
                    const double yuv[3] = {p.y[size_t(r) * p.stride + x] / 255.0,
                                           LinearChroma(p, p.cb, x, r) / 255.0,
                                           LinearChroma(p, p.cr, x, r) / 255.0};
                    const bool covered = p.coverage[size_t(r) * p.w + x] != 0;
                    for (int c = 0; c < 3; ++c) {
                        double v = 0;
                        for (int i = 0; i < 3; ++i)
                            v += map.matrix[size_t(i * 3 + c)] * (yuv[i] - map.offset[size_t(i)]);
                        const int want = covered ? int(std::lround(std::clamp(v * 255.0, 0.0, 255.0))) : 0;
                        const int got = int((row[size_t(x)] >> (16 - 8 * c)) & 255u);
                        ASSERT_LE(std::abs(got - want), 1)
                            << "channel " << c << " at " << x << "," << r << " of " << p.w << "x" << p.h
                            << ": want " << want << ", got " << got;
                    }
                    ASSERT_EQ(row[size_t(x)] >> 24, 255u);
                }
            }
        }
    }
}

TEST(PlanarToBgra, VectorRowsEqualTheScalarReference) {
    // Extreme samples clamp in both forms; window-like widths leave partial steps at the end.
    if (!PlanarToBgra::Vectorised())
        GTEST_SKIP() << "no vector form on this CPU";
    for (const YuvColour coding : kCodings) {
        for (const int width : {24, 40, 1024, 1042}) {
            const Picture p(width, 8, 0, 7u + unsigned(width));
            const PlanarToBgra convert(coding);
            std::vector<uint32_t> vec(static_cast<size_t>(width)), ref(static_cast<size_t>(width));
            for (int r = 0; r < p.h; ++r) {
                convert.Row(p.View(), p.coverage.data() + size_t(r) * width, r, vec.data());
                convert.RowScalar(p.View(), p.coverage.data() + size_t(r) * width, r, ref.data());
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(vec[size_t(x)], ref[size_t(x)])
                        << "pixel " << x << "," << r << " of width " << width;
            }
        }
    }
}
