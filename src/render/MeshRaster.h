#pragma once
// What a projection mesh shows at each point of a view, found without a graphics driver: the mode's
// camera, viewport and triangle density as the OpenGL renderer draws them (it takes them from here),
// and a rasteriser that covers a grid of sample points with the mesh's triangles the way the driver
// does: vertices through the same matrices, the near plane clipped, front faces culled, no depth
// test (a later triangle wins), texture coordinates interpolated perspective-correctly. A frame's
// picture can then be made by looking up the source at the texture coordinates of every sample.
//
// Threads: Setup and Bin write the object; Draw is const and may run concurrently for disjoint rows,
// each call with its own Band.

#include "render/Mat4.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CShapeModel;

// A GL viewport: window pixels, origin at the bottom left.
struct RasterViewport {
    int x = 0, y = 0, width = 0, height = 0;
};

// Sample points in GL window coordinates (origin bottom left, pixel centres at .5): column i, row j
// lies at (x0 + dx * i, y0 + dy * j).
struct RasterGrid {
    int cols = 0, rows = 0;
    float x0 = 0, dx = 1, y0 = 0, dy = -1;

    // The pixel centres of a width x height picture, row 0 at the top.
    static RasterGrid Pixels(int width, int height);
    // One point per 2x2 block of a width x height picture (the middle of the block), row 0 at the top.
    static RasterGrid Blocks(int width, int height);
};

class MeshRaster {
public:
    // The matrices the renderer draws a mesh mode with: the mesh's camera (fov, yaw, pitch, eyeZ; the
    // planet's own near and far planes), looking at the origin (along +z from an eye at the origin);
    // `direction` turns yaw the other way.
    static void CameraMatrices(const CShapeModel& mesh, bool planet, bool direction, Mat4& view, Mat4& proj);
    // The viewport of a mesh mode (0 to 5) in a width x height window: a centred square as wide as
    // the longer side, or for the in-dome mode twice the height, its lower half below the window
    // (above it with `direction`).
    static RasterViewport ModeViewport(int mode, int width, int height, bool direction);
    // The flat view's viewport: the picture's aspect kept, as large as fits, centred (letter-boxed).
    // An unknown picture size fills the window.
    static RasterViewport FlatViewport(int pictureWidth, int pictureHeight, int width, int height);
    // Every how many grid lines the sphere and cap meshes are drawn in a w x h view (1 or 2).
    static int MeshStepFor(int w, int h);

    // Interpolated values of grid rows [rowBegin, rowBegin + rows), row after row: texture
    // coordinates of the first (u, v) and, when set up with the second lens, the second lens (ub, vb)
    // and the model-space x; hit 0 where no triangle covers the sample.
    struct Band {
        int cols = 0, rowBegin = 0, rows = 0;
        std::vector<float> u, v, ub, vb, x;
        std::vector<uint8_t> hit;
    };
    // Triangles that may cover each band of `bandRows` grid rows, in drawing order.
    struct Bins {
        int bandRows = 0;
        std::vector<uint32_t> start; // first entry of each band in `list`; one more than the bands
        std::vector<uint32_t> list;
    };

    // Sets up the triangles of `indices` (3 mesh vertex numbers each) for the view. withB: the mesh's
    // uvB and model x are interpolated too (the two-lens cross-fade).
    void Setup(const CShapeModel& mesh, const uint16_t* indices, int indexCount, const Mat4& view,
               const Mat4& proj, RasterViewport viewport, bool withB);
    void Bin(const RasterGrid& grid, int bandRows, Bins& bins) const;
    // Covers grid rows [rowBegin, rowEnd) (band-aligned: rowBegin a multiple of bins.bandRows), sizing
    // `out` on first use.
    void Draw(const RasterGrid& grid, const Bins& bins, int rowBegin, int rowEnd, Band& out) const;

    int TriangleCount() const { return static_cast<int>(triangles_.size()); }

private:
    static constexpr int kAttributes = 5; // u, v, ub, vb, x
    struct Vertex {
        float clip[4];
        float attr[kAttributes];
        uint32_t id; // mesh vertex number, or a number of its own for a point made by clipping
    };
    struct Triangle {
        // Edge functions a * x + b * y + c, one per vertex (the edge facing it), >= 0 inside; where a
        // is not 0, the edge crosses row y at x = alpha * y + beta.
        float a[3], b[3], c[3];
        float alpha[3], beta[3];
        float invW[3];
        float attr[3][kAttributes];
        float xMin, xMax, yMin, yMax; // window coordinates
    };
    void AddTriangle(const Vertex& p, const Vertex& q, const Vertex& r);
    // Samples [c0, c1] of one row of a triangle: N interpolated values each.
    template <int N>
    static void Span(const Triangle& t, const RasterGrid& grid, float a0, float a1, float a2, float r0,
                     float r1, float r2, int c0, int c1, float* const* dest, size_t row);

    RasterViewport viewport_;
    bool withB_ = false;
    std::vector<Vertex> vertices_;
    std::vector<Triangle> triangles_;
};
