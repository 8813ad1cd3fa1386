#include "render/MeshRaster.h"

#include "render/CShapeModel.h"
#include "render/ViewMode.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr float kFarPlane = 100.0f;
constexpr float kPlanetNear = 0.001f;
constexpr float kPlanetFar = 80000.0f;

// Points made by clipping get numbers above every mesh vertex's.
constexpr uint32_t kClippedIds = 1u << 20;

} // namespace

RasterGrid RasterGrid::Pixels(int width, int height) {
    RasterGrid g;
    g.cols = width;
    g.rows = height;
    g.x0 = 0.5f;
    g.dx = 1.0f;
    g.y0 = static_cast<float>(height) - 0.5f;
    g.dy = -1.0f;
    return g;
}

RasterGrid RasterGrid::Blocks(int width, int height) {
    RasterGrid g;
    g.cols = (width + 1) / 2;
    g.rows = (height + 1) / 2;
    g.x0 = 1.0f;
    g.dx = 2.0f;
    g.y0 = static_cast<float>(height) - 1.0f;
    g.dy = -2.0f;
    return g;
}

void MeshRaster::CameraMatrices(const CShapeModel& mesh, bool planet, bool direction, Mat4& view,
                                Mat4& proj) {
    IdentityM(proj);
    PostPerspectiveM(proj, mesh.fov, 1.0f, planet ? kPlanetNear : mesh.nearPlane,
                     planet ? kPlanetFar : kFarPlane);
    IdentityM(view);
    // An eye at the centre (the tool's inside view) looks the way every outside eye looks: along +z.
    PostLookAtM(view, 0.0f, 0.0f, mesh.eyeZ, 0.0f, 0.0f, mesh.eyeZ == 0.0f ? 1.0f : 0.0f, 0.0f, 1.0f, 0.0f);
    Mat4 rotation;
    Mat4 product;
    RotateM(rotation, mesh.GetPitch(), 1.0f, 0.0f, 0.0f);
    MultiplyM(product, view, rotation);
    const float yaw = mesh.GetYaw();
    RotateM(rotation, direction ? -yaw : yaw, 0.0f, 1.0f, 0.0f);
    MultiplyM(view, product, rotation);
}

RasterViewport MeshRaster::ModeViewport(int mode, int w, int h, bool direction) {
    if (mode == kModeIndome)
        return {0, direction ? 0 : -h, w, 2 * h};
    if (h <= w)
        return {0, (h - w) / 2, w, w};
    return {(w - h) / 2, 0, h, h};
}

RasterViewport MeshRaster::FlatViewport(int pictureWidth, int pictureHeight, int w, int h) {
    if (pictureWidth <= 0 || pictureHeight <= 0 || w <= 0 || h <= 0)
        return {0, 0, w, h};
    // As wide as the window when the picture is relatively wider, else as tall; centred.
    const double scale =
        std::min(static_cast<double>(w) / pictureWidth, static_cast<double>(h) / pictureHeight);
    const int vw = std::max(1, static_cast<int>(std::lround(pictureWidth * scale)));
    const int vh = std::max(1, static_cast<int>(std::lround(pictureHeight * scale)));
    return {(w - vw) / 2, (h - vh) / 2, vw, vh};
}

int MeshRaster::MeshStepFor(int w, int h) {
    // The meshes have a cell every 2 degrees, a few pixels wide in a window-sized view, and on a
    // software rasteriser every triangle costs set-up time on the drawing thread (a 1024-pixel
    // sphere view spent more time there than on the picture). Cells of 4 degrees keep the flat
    // triangles within half a pixel of the sphere up to a 1600-pixel view; larger views take every
    // grid line.
    const int side = std::max(w, h);
    return side > 0 && side <= 1600 ? 2 : 1;
}

void MeshRaster::Setup(const CShapeModel& mesh, const uint16_t* indices, int indexCount, const Mat4& view,
                       const Mat4& proj, RasterViewport viewport, bool withB) {
    viewport_ = viewport;
    withB_ = withB && mesh.uvB.size() == mesh.uvA.size();
    triangles_.clear();
    Mat4 mvp;
    MultiplyM(mvp, proj, view);
    const int count = mesh.VertexCount();
    vertices_.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const float* p = &mesh.positions[static_cast<size_t>(i) * 3];
        Vertex& v = vertices_[static_cast<size_t>(i)];
        for (int r = 0; r < 4; ++r)
            v.clip[r] = mvp[r] * p[0] + mvp[4 + r] * p[1] + mvp[8 + r] * p[2] + mvp[12 + r];
        v.attr[0] = mesh.uvA[static_cast<size_t>(i) * 2];
        v.attr[1] = mesh.uvA[static_cast<size_t>(i) * 2 + 1];
        v.attr[2] = withB_ ? mesh.uvB[static_cast<size_t>(i) * 2] : 0.0f;
        v.attr[3] = withB_ ? mesh.uvB[static_cast<size_t>(i) * 2 + 1] : 0.0f;
        v.attr[4] = p[0];
        v.id = static_cast<uint32_t>(i);
    }
    uint32_t nextId = kClippedIds;
    for (int t = 0; t + 2 < indexCount; t += 3) {
        if (indices[t] >= count || indices[t + 1] >= count || indices[t + 2] >= count)
            continue;
        const Vertex* in[3] = {&vertices_[indices[t]], &vertices_[indices[t + 1]],
                               &vertices_[indices[t + 2]]};
        // Distance in front of the near plane (clip z >= -w).
        float d[3];
        int front = 0;
        for (int k = 0; k < 3; ++k) {
            d[k] = in[k]->clip[2] + in[k]->clip[3];
            front += d[k] >= 0.0f;
        }
        if (front == 3) {
            AddTriangle(*in[0], *in[1], *in[2]);
            continue;
        }
        if (front == 0)
            continue;
        // The part in front of the near plane: a triangle or a quadrilateral, drawn as a fan.
        Vertex poly[4];
        int n = 0;
        for (int k = 0; k < 3; ++k) {
            const Vertex& a = *in[k];
            const Vertex& b = *in[(k + 1) % 3];
            const float da = d[k], db = d[(k + 1) % 3];
            if (da >= 0.0f)
                poly[n++] = a;
            if ((da >= 0.0f) != (db >= 0.0f)) {
                const float s = da / (da - db);
                Vertex& m = poly[n++];
                for (int r = 0; r < 4; ++r)
                    m.clip[r] = a.clip[r] + s * (b.clip[r] - a.clip[r]);
                for (int r = 0; r < kAttributes; ++r)
                    m.attr[r] = a.attr[r] + s * (b.attr[r] - a.attr[r]);
                m.id = nextId++;
            }
        }
        for (int k = 1; k + 1 < n; ++k)
            AddTriangle(poly[0], poly[k], poly[k + 1]);
    }
}

void MeshRaster::AddTriangle(const Vertex& p0, const Vertex& p1, const Vertex& p2) {
    const Vertex* v[3] = {&p0, &p1, &p2};
    float x[3], y[3];
    Triangle t;
    for (int k = 0; k < 3; ++k) {
        const float w = v[k]->clip[3];
        if (!(w > 0.0f))
            return;
        t.invW[k] = 1.0f / w;
        x[k] = static_cast<float>(viewport_.x) + (v[k]->clip[0] * t.invW[k] + 1.0f) * 0.5f * viewport_.width;
        y[k] = static_cast<float>(viewport_.y) + (v[k]->clip[1] * t.invW[k] + 1.0f) * 0.5f * viewport_.height;
        // Snapped to 1/256 pixel, as a driver's rasteriser does: the doubled vertices of the texture's
        // seam, a rounding error apart, become one point, and no sample falls between their triangles.
        x[k] = std::nearbyint(x[k] * 256.0f) * (1.0f / 256.0f);
        y[k] = std::nearbyint(y[k] * 256.0f) * (1.0f / 256.0f);
        for (int r = 0; r < kAttributes; ++r)
            t.attr[k][r] = v[k]->attr[r];
    }
    // Counter-clockwise in window coordinates is the front, which the renderer culls.
    const float area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
    if (!(area < 0.0f))
        return;
    for (int k = 0; k < 3; ++k) {
        // The edge facing vertex k, always computed from the same end (the lower in x, then in y, then
        // in vertex number) so that the triangles on either side of an edge get exactly opposite
        // values: no sample falls between them, also where the two sides are different vertices at
        // one place (the texture's seam, whose vertices are doubled).
        int i = (k + 1) % 3, j = (k + 2) % 3;
        bool flip = true; // inside a clockwise triangle the edge functions are negative
        if (x[i] > x[j] || (x[i] == x[j] && (y[i] > y[j] || (y[i] == y[j] && v[i]->id > v[j]->id)))) {
            std::swap(i, j);
            flip = !flip;
        }
        float a = y[i] - y[j];
        float b = x[j] - x[i];
        float c = -(a * x[i] + b * y[i]);
        if (flip) {
            a = -a;
            b = -b;
            c = -c;
        }
        t.a[k] = a;
        t.b[k] = b;
        t.c[k] = c;
        // The same edge seen from the other side has a, b and c negated: the same crossing.
        t.alpha[k] = a != 0.0f ? -b / a : 0.0f;
        t.beta[k] = a != 0.0f ? -c / a : 0.0f;
    }
    t.xMin = std::min({x[0], x[1], x[2]});
    t.xMax = std::max({x[0], x[1], x[2]});
    t.yMin = std::min({y[0], y[1], y[2]});
    t.yMax = std::max({y[0], y[1], y[2]});
    triangles_.push_back(t);
}

namespace {

// Grid rows [first, last] that a window y range can touch (one row of margin on each side).
void RowsOf(const RasterGrid& grid, float yMin, float yMax, int& first, int& last) {
    const float j1 = (yMin - grid.y0) / grid.dy;
    const float j2 = (yMax - grid.y0) / grid.dy;
    const float lo = std::min(j1, j2), hi = std::max(j1, j2);
    const float rows = static_cast<float>(grid.rows);
    // Far-off or unbounded ranges (a point close to the eye's plane) are cut to the grid before
    // becoming integers; an empty or undefined one gives first > last.
    if (!(lo <= hi) || lo >= rows || hi < 0.0f) {
        first = 1;
        last = 0;
        return;
    }
    first = lo < 0.0f ? 0 : static_cast<int>(lo) - 1;
    last = hi >= rows ? grid.rows - 1 : static_cast<int>(hi) + 1;
    first = std::max(first, 0);
    last = std::min(last, grid.rows - 1);
}

} // namespace

void MeshRaster::Bin(const RasterGrid& grid, int bandRows, Bins& bins) const {
    bins.bandRows = std::max(bandRows, 1);
    const int bands = (grid.rows + bins.bandRows - 1) / bins.bandRows;
    bins.start.assign(static_cast<size_t>(bands) + 1, 0);
    for (const Triangle& t : triangles_) {
        int first, last;
        RowsOf(grid, t.yMin, t.yMax, first, last);
        for (int b = first / bins.bandRows; first <= last && b <= last / bins.bandRows; ++b)
            ++bins.start[static_cast<size_t>(b) + 1];
    }
    for (int b = 0; b < bands; ++b)
        bins.start[static_cast<size_t>(b) + 1] += bins.start[static_cast<size_t>(b)];
    bins.list.resize(bins.start[static_cast<size_t>(bands)]);
    std::vector<uint32_t> fill(bins.start.begin(), bins.start.end() - 1);
    for (size_t n = 0; n < triangles_.size(); ++n) {
        int first, last;
        RowsOf(grid, triangles_[n].yMin, triangles_[n].yMax, first, last);
        for (int b = first / bins.bandRows; first <= last && b <= last / bins.bandRows; ++b)
            bins.list[fill[static_cast<size_t>(b)]++] = static_cast<uint32_t>(n);
    }
}

template <int N>
void MeshRaster::Span(const Triangle& t, const RasterGrid& grid, float a0, float a1, float a2, float r0,
                      float r1, float r2, int c0, int c1, float* const* dest, size_t row) {
    // Each value is written through its own pointer in a loop of its own, which the compiler turns
    // into vector code (the weights are recomputed per value: cheaper than a scalar loop).
    for (int a = 0; a < N; ++a) {
        float* __restrict d = dest[a] + row;
        const float v0 = t.attr[0][a], v1 = t.attr[1][a], v2 = t.attr[2][a];
        const float x0 = grid.x0, dx = grid.dx;
        for (int i = c0; i <= c1; ++i) {
            const float x = x0 + dx * static_cast<float>(i);
            // Perspective-correct weights: the edge functions over each vertex's w.
            const float q0 = a0 * x + r0, q1 = a1 * x + r1, q2 = a2 * x + r2;
            d[i] = (q0 * v0 + q1 * v1 + q2 * v2) / (q0 + q1 + q2);
        }
    }
}

void MeshRaster::Draw(const RasterGrid& grid, const Bins& bins, int rowBegin, int rowEnd, Band& out) const {
    const size_t samples =
        static_cast<size_t>(grid.cols) * static_cast<size_t>(std::max(rowEnd - rowBegin, 0));
    out.cols = grid.cols;
    out.rowBegin = rowBegin;
    out.rows = rowEnd - rowBegin;
    for (std::vector<float>* a : {&out.u, &out.v, &out.ub, &out.vb, &out.x}) {
        if (a->size() < samples)
            a->resize(samples);
    }
    if (out.hit.size() < samples)
        out.hit.resize(samples);
    std::fill_n(out.hit.begin(), samples, uint8_t{0});
    if (samples == 0 || bins.bandRows <= 0)
        return;
    const int attributes = withB_ ? kAttributes : 2;
    float* dest[kAttributes] = {out.u.data(), out.v.data(), out.ub.data(), out.vb.data(), out.x.data()};
    const int lastBand = std::min((rowEnd - 1) / bins.bandRows, static_cast<int>(bins.start.size()) - 2);
    for (int band = rowBegin / bins.bandRows; band <= lastBand; ++band) {
        const int bandFirst = std::max(band * bins.bandRows, rowBegin);
        const int bandLast = std::min((band + 1) * bins.bandRows, rowEnd) - 1;
        for (uint32_t e = bins.start[static_cast<size_t>(band)];
             e < bins.start[static_cast<size_t>(band) + 1]; ++e) {
            const Triangle& t = triangles_[bins.list[e]];
            int first, last;
            RowsOf(grid, t.yMin, t.yMax, first, last);
            first = std::max(first, bandFirst);
            last = std::min(last, bandLast);
            for (int j = first; j <= last; ++j) {
                const float y = grid.y0 + grid.dy * static_cast<float>(j);
                // The samples of the row between the edges' crossings. A crossing is computed the same
                // way for both triangles sharing the edge, and one takes the samples at or right of
                // it, the other those at or left of it: no sample falls between two triangles.
                float lo = t.xMin - 1.0f, hi = t.xMax + 1.0f;
                bool empty = false;
                float r[3];
                for (int k = 0; k < 3; ++k) {
                    r[k] = t.b[k] * y + t.c[k];
                    if (t.a[k] > 0.0f)
                        lo = std::max(lo, t.alpha[k] * y + t.beta[k]);
                    else if (t.a[k] < 0.0f)
                        hi = std::min(hi, t.alpha[k] * y + t.beta[k]);
                    else if (r[k] < 0.0f)
                        empty = true;
                }
                if (empty || !(lo <= hi))
                    continue;
                float f0 = std::ceil((lo - grid.x0) / grid.dx);
                float f1 = std::floor((hi - grid.x0) / grid.dx);
                if (grid.dx < 0.0f)
                    std::swap(f0, f1);
                f0 = std::max(f0, 0.0f);
                f1 = std::min(f1, static_cast<float>(grid.cols - 1));
                if (f0 > f1)
                    continue;
                const int c0 = static_cast<int>(f0), c1 = static_cast<int>(f1);
                const size_t row = static_cast<size_t>(j - rowBegin) * static_cast<size_t>(grid.cols);
                const float a0 = t.a[0] * t.invW[0], a1 = t.a[1] * t.invW[1], a2 = t.a[2] * t.invW[2];
                const float r0 = r[0] * t.invW[0], r1 = r[1] * t.invW[1], r2 = r[2] * t.invW[2];
                if (attributes == 2)
                    Span<2>(t, grid, a0, a1, a2, r0, r1, r2, c0, c1, dest, row);
                else
                    Span<kAttributes>(t, grid, a0, a1, a2, r0, r1, r2, c0, c1, dest, row);
                std::fill(out.hit.begin() + static_cast<ptrdiff_t>(row) + c0,
                          out.hit.begin() + static_cast<ptrdiff_t>(row) + c1 + 1, uint8_t{1});
            }
        }
    }
}
