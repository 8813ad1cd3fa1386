#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The texels of a width x height texture that the triangles of a draw can sample, in blocks of
// kBlock x kBlock texels, and the rectangles that cover them: a video picture then needs only those
// uploaded for that draw. Sampling is taken as linear filtering with repeat wrapping (a coordinate
// just inside 0 also reads the last column or row), and each triangle's texture coordinates are
// widened by a margin of kMargin texels, enough for a half-size chroma texture sampled with the same
// coordinates (its rectangles are the luma ones halved, rounded outwards).
//
// Plain data, no GL; one instance per drawing thread.
class TexelRegion {
public:
    static constexpr int kBlock = 64;
    static constexpr int kMargin = 2;

    struct Rect {
        int x = 0; // texels
        int y = 0;
        int width = 0;
        int height = 0;
    };

    // Starts an empty region of a width x height texture (non-positive sizes give an empty region).
    void Reset(int width, int height);
    // Marks every texel.
    void MarkAll();
    // Marks what the triangles can sample: uv holds 2 floats per vertex (0..1 across the texture,
    // any value allowed: it wraps), vertexCount vertices; triangles naming a vertex beyond it, or
    // with a coordinate that is not finite, mark everything.
    void MarkTriangles(const float* uv, int vertexCount, const uint16_t* indices, int indexCount);
    // Rectangles inside the texture covering every marked block, none overlapping; rows of blocks
    // with the same marked runs are joined into one rectangle.
    const std::vector<Rect>& Rects();
    // Marked texels, for reports.
    int64_t MarkedTexels();

private:
    // The blocks holding texels first..last (inclusive, wrapping): one or two inclusive ranges as
    // (from, to) pairs in out; returns how many.
    static int BlockRanges(int first, int last, int size, int blocks, std::array<int, 4>& out);

    int width_ = 0;
    int height_ = 0;
    int columns_ = 0;            // blocks across
    int rows_ = 0;               // blocks down
    std::vector<uint8_t> marks_; // rows_ x columns_
    std::vector<Rect> rects_;
    bool rectsValid_ = false;
};
