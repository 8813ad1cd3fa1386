/*
 * Tracks which 64 x 64 texel blocks of a texture a draw may sample and turns those blocks into
 * upload rectangles. Reset sizes the block grid, MarkTriangles and MarkAll set marks, and Rects
 * merges the marked blocks into rectangles. Rects caches its result until a mark changes;
 * rectsValid_ is that cache flag, which is why each marking call clears it.
 */
#include "render/TexelRegion.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

void TexelRegion::Reset(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    // A zero side empties both sides, so marks_ holds no blocks and the marking calls do nothing.
    if (width_ == 0 || height_ == 0)
        width_ = height_ = 0;
    // Rounded up. Example: a 1920 x 1080 texture has 30 x 17 blocks, and the last block row is
    // only 56 texels tall.
    columns_ = (width_ + kBlock - 1) / kBlock;
    rows_ = (height_ + kBlock - 1) / kBlock;
    marks_.assign(static_cast<size_t>(columns_) * static_cast<size_t>(rows_), 0);
    rectsValid_ = false;
}

void TexelRegion::MarkAll() {
    std::fill(marks_.begin(), marks_.end(), 1);
    rectsValid_ = false;
}

int TexelRegion::BlockRanges(int first, int last, int size, int blocks, std::array<int, 4>& out) {
    // Texels first..last (inclusive, may run past either edge) wrap around the texture.
    if (last - first + 1 >= size) {
        out = {0, blocks - 1, 0, 0};
        return 1;
    }
    // Wraps negative texels into 0..size - 1 as well. Example: with size 1920, -3 becomes 1917.
    const auto wrap = [size](int t) { return ((t % size) + size) % size; };
    const int a = wrap(first);
    const int b = wrap(last);
    if (a <= b) {
        out = {a / kBlock, b / kBlock, 0, 0};
        return 1;
    }
    // The span crosses the edge, so it takes a's block through the last block, then block 0
    // through b's block. Example: on a texture 1920 wide (30 blocks), texels -3..10 give blocks
    // 29..29 and 0..0.
    out = {a / kBlock, blocks - 1, 0, b / kBlock};
    return 2;
}

void TexelRegion::MarkTriangles(const float* uv, int vertexCount, const uint16_t* indices, int indexCount) {
    if (marks_.empty())
        return;
    rectsValid_ = false;
    // Null arrays mark nothing, but the cached rectangles are still dropped.
    if (!uv || !indices)
        return;
    const float w = static_cast<float>(width_);
    const float h = static_cast<float>(height_);
    // Texel spans far outside the texture all cover it; the limit keeps the integer arithmetic safe.
    const float limit = 4.0f * static_cast<float>(std::max(width_, height_)) + 4.0f;
    const int triangles = indexCount / 3;
    for (int t = 0; t < triangles; ++t) {
        const uint16_t* tri = indices + static_cast<ptrdiff_t>(t) * 3;
        float u0 = 0, u1 = 0, v0 = 0, v1 = 0;
        bool bad = false;
        for (int k = 0; k < 3; ++k) {
            // A bad triangle marks the whole texture. No later triangle can add anything after
            // that, so the loop ends.
            if (tri[k] >= vertexCount) {
                bad = true;
                break;
            }
            const float u = uv[static_cast<size_t>(tri[k]) * 2];
            const float v = uv[static_cast<size_t>(tri[k]) * 2 + 1];
            if (!std::isfinite(u) || !std::isfinite(v)) {
                bad = true;
                break;
            }
            // Bounding box of the triangle's texture coordinates, taken before any wrapping.
            u0 = k == 0 ? u : std::min(u0, u);
            u1 = k == 0 ? u : std::max(u1, u);
            v0 = k == 0 ? v : std::min(v0, v);
            v1 = k == 0 ? v : std::max(v1, v);
        }
        if (bad) {
            MarkAll();
            return;
        }
        // Linear filtering at texel coordinate s reads texels floor(s - 0.5) and the one after.
        const auto first = [&](float c, float size) {
            // Example: u = 0.5 on a 1920-wide texture is texel coordinate 960, which reads texels
            // 959 and 960. With the margin of 2, first gives 957 and last gives 962.
            return static_cast<int>(std::floor(std::clamp(c * size, -limit, limit) - 0.5f)) - kMargin;
        };
        const auto last = [&](float c, float size) {
            return static_cast<int>(std::floor(std::clamp(c * size, -limit, limit) - 0.5f)) + 1 + kMargin;
        };
        std::array<int, 4> columns{};
        std::array<int, 4> rows{};
        const int columnRanges = BlockRanges(first(u0, w), last(u1, w), width_, columns_, columns);
        const int rowRanges = BlockRanges(first(v0, h), last(v1, h), height_, rows_, rows);
        // Fills every block in the product of the row and column ranges, which makes up to 2 x 2
        // rectangles of the block grid.
        for (int i = 0; i < rowRanges; ++i)
            for (int r = rows[static_cast<size_t>(2 * i)]; r <= rows[static_cast<size_t>(2 * i + 1)]; ++r) {
                uint8_t* row = &marks_[static_cast<size_t>(r) * static_cast<size_t>(columns_)];
                for (int j = 0; j < columnRanges; ++j)
                    std::fill(row + columns[static_cast<size_t>(2 * j)],
                              row + columns[static_cast<size_t>(2 * j + 1)] + 1, uint8_t{1});
            }
    }
}

const std::vector<TexelRegion::Rect>& TexelRegion::Rects() {
    if (rectsValid_)
        return rects_;
    rects_.clear();
    // Open rectangles: the runs of the previous block row, extended downwards while rows repeat.
    std::vector<Rect> open;
    std::vector<Rect> runs;
    // One extra pass after the last row, with no runs, flushes the rectangles that are still open.
    for (int r = 0; r <= rows_; ++r) {
        runs.clear();
        if (r < rows_) {
            const uint8_t* row = &marks_[static_cast<size_t>(r) * static_cast<size_t>(columns_)];
            for (int c = 0; c < columns_;) {
                if (!row[c]) {
                    ++c;
                    continue;
                }
                int end = c;
                while (end < columns_ && row[end])
                    ++end;
                const int x = c * kBlock;
                const int y = r * kBlock;
                // Runs are clipped to the texture, so the last column or row of blocks may be
                // narrower than kBlock.
                runs.push_back({x, y, std::min(end * kBlock, width_) - x, std::min(y + kBlock, height_) - y});
                c = end;
            }
        }
        const bool same =
            runs.size() == open.size() &&
            std::equal(runs.begin(), runs.end(), open.begin(),
                       [](const Rect& a, const Rect& b) { return a.x == b.x && a.width == b.width; });
        // Runs that match extend the open rectangles by this row's height. Any change closes all
        // of them and starts new ones from this row's runs. Example: three rows each marked over
        // blocks 2..4 give one rectangle 192 texels tall.
        if (same && r < rows_) {
            for (size_t i = 0; i < open.size(); ++i)
                open[i].height += runs[i].height;
            continue;
        }
        rects_.insert(rects_.end(), open.begin(), open.end());
        open = runs;
    }
    rectsValid_ = true;
    return rects_;
}

int64_t TexelRegion::MarkedTexels() {
    // The rectangles never overlap, so summing their areas counts each texel of a marked block
    // once. The call rebuilds the rectangles if the marks have changed.
    int64_t n = 0;
    for (const Rect& r : Rects())
        n += static_cast<int64_t>(r.width) * r.height;
    return n;
}
