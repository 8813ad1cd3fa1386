#pragma once

#include "render/Mat4.h"

#include <cstdint>
#include <vector>

// The part of the window a view can draw into, in normalised device coordinates of its viewport
// (-1..1 across the viewport). A viewport larger than the window (the square one of the sphere views)
// reaches past the window's edges, and nothing drawn there is seen.
struct NdcRect {
    float x0 = -1.0f;
    float y0 = -1.0f;
    float x1 = 1.0f;
    float y1 = 1.0f;
};

// Picks from a triangle list the triangles that can reach a pixel of the window: a triangle is
// dropped when its three corners lie outside the same side of the clip volume (its sides narrowed to
// the window's rectangle), or when, wholly in front of the eye, it turns its front to the viewer
// (counter-clockwise on screen), the side the renderer culls. The rasteriser would discard all of
// these itself, so the picture is unchanged; a software rasteriser then does no vertex work for the
// rest of the sphere.
//
// Plain data, no GL; one instance per drawing thread.
class VisibleTriangles {
public:
    // positions: 3 floats per vertex (model space, w = 1), vertexCount vertices; indices: indexCount
    // entries, three per triangle; clip: projection * model-view. A triangle naming a vertex beyond
    // vertexCount is kept as it is (the rasteriser decides).
    void Select(const float* positions, int vertexCount, const uint16_t* indices, int indexCount,
                const Mat4& clip, NdcRect window);
    // The kept triangles, in their original order and winding.
    const std::vector<uint16_t>& Indices() const { return kept_; }

private:
    std::vector<float> clip_;    // x, y, z, w per vertex
    std::vector<uint8_t> codes_; // which sides of the clip volume each vertex is outside of
    std::vector<uint16_t> kept_;
};
