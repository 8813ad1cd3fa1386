#include "render/VisibleTriangles.h"

#include <cstddef>

namespace {
// A triangle drawn with a signed area above this (in squared normalised device units, about a
// ten-thousandth of a pixel in a 1024-pixel view) is taken as turned to the front; thinner ones are
// left to the rasteriser, whose arithmetic may see them either way.
constexpr float kFrontArea = 1e-7f;
} // namespace

void VisibleTriangles::Select(const float* positions, int vertexCount, const uint16_t* indices,
                              int indexCount, const Mat4& clip, NdcRect window) {
    kept_.clear();
    if (!positions || !indices || vertexCount <= 0 || indexCount <= 0)
        return;
    const auto count = static_cast<size_t>(vertexCount);
    clip_.resize(count * 4);
    codes_.resize(count);
    const float* m = clip.m;
    for (size_t v = 0; v < count; ++v) {
        const float x = positions[v * 3];
        const float y = positions[v * 3 + 1];
        const float z = positions[v * 3 + 2];
        float* c = &clip_[v * 4];
        c[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
        c[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
        c[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
        c[3] = m[3] * x + m[7] * y + m[11] * z + m[15];
        const float w = c[3];
        uint8_t code = 0;
        code |= c[0] < window.x0 * w ? 1u : 0u;
        code |= c[0] > window.x1 * w ? 2u : 0u;
        code |= c[1] < window.y0 * w ? 4u : 0u;
        code |= c[1] > window.y1 * w ? 8u : 0u;
        code |= c[2] < -w ? 16u : 0u;
        code |= c[2] > w ? 32u : 0u;
        codes_[v] = code;
    }
    kept_.reserve(static_cast<size_t>(indexCount));
    const int triangles = indexCount / 3;
    for (int t = 0; t < triangles; ++t) {
        const uint16_t* tri = indices + static_cast<ptrdiff_t>(t) * 3;
        const uint16_t a = tri[0];
        const uint16_t b = tri[1];
        const uint16_t c = tri[2];
        if (a < vertexCount && b < vertexCount && c < vertexCount) {
            if (codes_[a] & codes_[b] & codes_[c])
                continue; // wholly beyond one side of what the window shows
            const float* pa = &clip_[static_cast<size_t>(a) * 4];
            const float* pb = &clip_[static_cast<size_t>(b) * 4];
            const float* pc = &clip_[static_cast<size_t>(c) * 4];
            if (pa[3] > 0.0f && pb[3] > 0.0f && pc[3] > 0.0f) {
                const float ax = pa[0] / pa[3], ay = pa[1] / pa[3];
                const float bx = pb[0] / pb[3], by = pb[1] / pb[3];
                const float cx = pc[0] / pc[3], cy = pc[1] / pc[3];
                const float area = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
                if (area > kFrontArea)
                    continue; // counter-clockwise: its front faces the viewer
            }
        }
        kept_.insert(kept_.end(), {a, b, c});
    }
}
