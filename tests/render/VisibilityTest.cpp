#include "render/Mat4.h"
#include "render/TexelRegion.h"
#include "render/VisibleTriangles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

// ---- Triangles that can reach the window ------------------------------------------------------

Mat4 Identity() {
    Mat4 m;
    IdentityM(m);
    return m;
}

struct TriangleCase {
    const char* name;
    std::vector<float> positions; // three vertices
    NdcRect window;
    bool kept;
};

TEST(VisibleTriangles, KeepsWhatTheRasteriserWouldDraw) {
    // With the identity as clip matrix, positions are normalised device coordinates (w = 1).
    // Clockwise on screen is what the renderer draws (it culls the counter-clockwise front).
    const NdcRect all;
    const NdcRect upperHalf{-1.0f, 0.0f, 1.0f, 1.0f};
    const TriangleCase cases[] = {
        {"clockwise inside", {0, 0, 0, 0, 0.5f, 0, 0.5f, 0, 0}, all, true},
        {"counter-clockwise inside", {0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 0}, all, false},
        {"clockwise, wholly right of the view", {1.2f, 0, 0, 1.2f, 0.5f, 0, 1.7f, 0, 0}, all, false},
        {"clockwise, wholly beyond the far plane", {0, 0, 1.5f, 0, 0.5f, 1.5f, 0.5f, 0, 1.5f}, all, false},
        {"clockwise, straddling the right edge", {0.9f, 0, 0, 0.9f, 0.5f, 0, 1.4f, 0, 0}, all, true},
        {"clockwise, corners outside different sides", {-3, -0.1f, 0, 0, 3, 0, 3, -0.1f, 0}, all, true},
        {"clockwise, below the window's part of the viewport",
         {0, -0.6f, 0, 0, -0.1f, 0, 0.5f, -0.6f, 0},
         upperHalf,
         false},
        {"clockwise, reaching into the window's part",
         {0, -0.6f, 0, 0, 0.1f, 0, 0.5f, -0.6f, 0},
         upperHalf,
         true},
    };
    const uint16_t indices[] = {0, 1, 2};
    for (const TriangleCase& c : cases) {
        VisibleTriangles visible;
        visible.Select(c.positions.data(), 3, indices, 3, Identity(), c.window);
        EXPECT_EQ(c.kept ? 3u : 0u, visible.Indices().size()) << c.name;
    }
}

TEST(VisibleTriangles, KeepsTrianglesReachingBehindTheEyeAndKeepsOrder) {
    // A perspective camera at the origin looking down -z: vertex 3 lies behind the eye (w < 0), so
    // the facing of the triangles using it cannot be judged from the projected corners.
    Mat4 proj;
    IdentityM(proj);
    PostPerspectiveM(proj, 90.0f, 1.0f, 0.1f, 100.0f);
    const std::vector<float> positions = {
        -1, -1, -5, 1, -1, -5, 0, 1, -5, // a counter-clockwise triangle in front: dropped
        0,  0,  5,                       // behind the eye
    };
    const uint16_t indices[] = {0, 1, 2, 0, 3, 1, 2, 1, 0, 9, 9, 9};
    VisibleTriangles visible;
    visible.Select(positions.data(), 4, indices, 12, proj, NdcRect{});
    const std::vector<uint16_t> expected = {0, 3, 1, 2, 1, 0, 9, 9, 9};
    EXPECT_EQ(expected, visible.Indices()) << "kept: the one reaching behind the eye, the clockwise one, and "
                                              "the one naming a vertex that does not exist";
}

// ---- Texels a draw can sample -----------------------------------------------------------------

struct Block {
    int column, row;
};

// Whether the rectangles cover the texel.
bool Covered(const std::vector<TexelRegion::Rect>& rects, int x, int y) {
    for (const TexelRegion::Rect& r : rects)
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
            return true;
    return false;
}

struct RegionCase {
    const char* name;
    std::vector<float> uv; // one triangle
    std::vector<Block> marked;
};

TEST(TexelRegion, MarksTheBlocksLinearFilteringReadsWithRepeatWrapping) {
    // 640 x 320 texels: 10 x 5 blocks of 64.
    constexpr int kW = 640;
    constexpr int kH = 320;
    constexpr float kTexel = 1.0f / kW;
    const RegionCase cases[] = {
        {"inside one block", {0.22f, 0.3f, 0.23f, 0.3f, 0.22f, 0.35f}, {{2, 1}}},
        // u = 0.1 is texel coordinate 64: filtering reads texel 63 too, and the margin takes one more.
        {"on a block edge", {0.1f, 0.3f, 0.12f, 0.3f, 0.1f, 0.35f}, {{0, 1}, {1, 1}}},
        {"two texels past an edge, within the margin",
         {0.1f + 2 * kTexel, 0.3f, 0.12f, 0.3f, 0.12f, 0.35f},
         {{0, 1}, {1, 1}}},
        {"far enough from the edge", {0.1f + 3 * kTexel, 0.3f, 0.12f, 0.3f, 0.12f, 0.35f}, {{1, 1}}},
        // Repeat: u just above 0 also reads the last column, v just above 0 the last row.
        {"at the seam", {0.0f, 0.0f, 0.02f, 0.0f, 0.0f, 0.02f}, {{0, 0}, {9, 0}, {0, 4}, {9, 4}}},
        {"beyond 1 wraps", {1.22f, 0.3f, 1.23f, 0.3f, 1.22f, 0.31f}, {{2, 1}}},
    };
    const uint16_t indices[] = {0, 1, 2};
    for (const RegionCase& c : cases) {
        TexelRegion region;
        region.Reset(kW, kH);
        region.MarkTriangles(c.uv.data(), 3, indices, 3);
        const std::vector<TexelRegion::Rect> rects = region.Rects();
        int64_t expectedTexels = 0;
        for (int row = 0; row < 5; ++row)
            for (int column = 0; column < 10; ++column) {
                bool want = false;
                for (const Block& b : c.marked)
                    want = want || (b.column == column && b.row == row);
                expectedTexels += want ? 64 * 64 : 0;
                EXPECT_EQ(want, Covered(rects, column * 64 + 32, row * 64 + 32))
                    << c.name << ": block (" << column << ", " << row << ")";
            }
        EXPECT_EQ(expectedTexels, region.MarkedTexels()) << c.name << ": rectangles overlap or spill";
    }
}

TEST(TexelRegion, RectanglesStayInsideOddSizesAndJoinRepeatedRows) {
    TexelRegion region;
    region.Reset(721, 130); // 12 x 3 blocks, the last ones partial
    // A vertical strip through the last column of blocks, over every row.
    const float uv[] = {0.99f, 0.1f, 0.995f, 0.1f, 0.99f, 0.999f};
    const uint16_t indices[] = {0, 1, 2};
    region.MarkTriangles(uv, 3, indices, 3);
    const std::vector<TexelRegion::Rect> rects = region.Rects();
    ASSERT_EQ(1u, rects.size()) << "three block rows with the same run make one rectangle";
    EXPECT_EQ(704, rects[0].x);
    EXPECT_EQ(17, rects[0].width);
    EXPECT_EQ(0, rects[0].y);
    EXPECT_EQ(130, rects[0].height);
}

TEST(TexelRegion, UnusableCoordinatesMarkEverything) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        std::vector<float> uv;
        std::vector<uint16_t> indices;
    } cases[] = {
        {"not a number", {0.5f, 0.5f, nan, 0.5f, 0.5f, 0.6f}, {0, 1, 2}},
        {"infinite", {0.5f, 0.5f, 0.6f, inf, 0.5f, 0.6f}, {0, 1, 2}},
        {"vertex beyond the array", {0.5f, 0.5f, 0.6f, 0.5f, 0.5f, 0.6f}, {0, 1, 7}},
        {"spanning more than the texture", {-0.5f, 0.5f, 0.9f, 0.5f, 0.5f, 2.0f}, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        TexelRegion region;
        region.Reset(300, 200);
        region.MarkTriangles(c.uv.data(), 3, c.indices.data(), static_cast<int>(c.indices.size()));
        EXPECT_EQ(300 * 200, region.MarkedTexels()) << c.name;
    }
    TexelRegion empty;
    empty.Reset(0, 100);
    const float uv[] = {0.5f, 0.5f, 0.6f, 0.5f, 0.5f, 0.6f};
    const uint16_t indices[] = {0, 1, 2};
    empty.MarkTriangles(uv, 3, indices, 3);
    EXPECT_TRUE(empty.Rects().empty()) << "a texture of no size has nothing to upload";
}

} // namespace
