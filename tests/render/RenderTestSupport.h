#pragma once
// Analytic reference for the GL tests: camera matrices built from the documented camera rule, a
// ray through any window pixel, and pattern frames whose colour tells where a pixel was sampled.

#include "render/Mat4.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace rt {

struct Camera {
    float fov = 90.0f;
    float nearZ = 0.5f;
    float farZ = 100.0f;
    float eyeZ = -1.3f;
    float pitch = 0.0f;
    float yaw = 0.0f;
    bool direction = false;
};

// Projection and view as the renderer documents them: perspective (aspect 1), look-at from
// (0, 0, eyeZ) to the origin, then pitch about x and yaw about y (negated when upside down).
inline void BuildMatrices(const Camera& c, Mat4& proj, Mat4& view) {
    IdentityM(proj);
    PostPerspectiveM(proj, c.fov, 1.0f, c.nearZ, c.farZ);
    IdentityM(view);
    PostLookAtM(view, 0, 0, c.eyeZ, 0, 0, 0, 0, 1, 0);
    Mat4 r;
    Mat4 tmp;
    RotateM(r, c.pitch, 1, 0, 0);
    MultiplyM(tmp, view, r);
    RotateM(r, c.direction ? -c.yaw : c.yaw, 0, 1, 0);
    MultiplyM(view, tmp, r);
}

struct Viewport {
    int x, y, w, h;
};

inline Viewport SquareViewport(int w, int h) {
    return h <= w ? Viewport{0, (h - w) / 2, w, w} : Viewport{(w - h) / 2, 0, h, h};
}

using Vec3 = std::array<double, 3>;

struct Ray {
    Vec3 origin;
    Vec3 dir; // unit
};

// Inverse of a column-major 4x4 (Gauss-Jordan, double).
inline std::array<double, 16> Invert(const std::array<double, 16>& m) {
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = m[c * 4 + r];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                pivot = r;
        for (int k = 0; k < 8; ++k)
            std::swap(a[c][k], a[pivot][k]);
        const double p = a[c][c];
        for (int k = 0; k < 8; ++k)
            a[c][k] /= p;
        for (int r = 0; r < 4; ++r)
            if (r != c) {
                const double f = a[r][c];
                for (int k = 0; k < 8; ++k)
                    a[r][k] -= f * a[c][k];
            }
    }
    std::array<double, 16> out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[c * 4 + r] = a[r][c + 4];
    return out;
}

// The model-space ray through the centre of window pixel (px, py), py counted from the bottom row.
inline Ray PixelRay(const Mat4& proj, const Mat4& view, Viewport vp, int px, int py) {
    std::array<double, 16> pv{};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += static_cast<double>(proj[4 * k + i]) * view[4 * j + k];
            pv[4 * j + i] = s;
        }
    const std::array<double, 16> inv = Invert(pv);
    const double nx = 2.0 * (px + 0.5 - vp.x) / vp.w - 1.0;
    const double ny = 2.0 * (py + 0.5 - vp.y) / vp.h - 1.0;
    auto unproject = [&](double nz) {
        double v[4] = {nx, ny, nz, 1.0};
        double o[4] = {};
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 4; ++k)
                o[i] += inv[4 * k + i] * v[k];
        return Vec3{o[0] / o[3], o[1] / o[3], o[2] / o[3]};
    };
    // The far plane may sit at (numerically) infinite depth: take the second point mid-range.
    const Vec3 a = unproject(-1.0);
    const Vec3 b = unproject(0.0);
    Vec3 d{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (double& x : d)
        x /= len;
    return {a, d};
}

struct SphereHit {
    Vec3 point;     // the far intersection: front faces are culled, the inside wall shows
    Vec3 nearPoint; // the near one
    double chord;   // distance between the two (small near the silhouette)
};

inline std::optional<SphereHit> HitSphere(const Ray& ray, double radius) {
    const Vec3& o = ray.origin;
    const Vec3& d = ray.dir;
    const double b = o[0] * d[0] + o[1] * d[1] + o[2] * d[2];
    const double c = o[0] * o[0] + o[1] * o[1] + o[2] * o[2] - radius * radius;
    const double disc = b * b - c;
    if (disc < 0)
        return std::nullopt;
    const double s = std::sqrt(disc);
    const double t2 = -b + s;
    const double t1 = -b - s;
    if (t2 <= 0)
        return std::nullopt;
    return SphereHit{Vec3{o[0] + t2 * d[0], o[1] + t2 * d[1], o[2] + t2 * d[2]},
                     Vec3{o[0] + t1 * d[0], o[1] + t1 * d[1], o[2] + t1 * d[2]}, 2 * s};
}

// Distance of the ray from the origin sphere's surface when it misses (how clearly it misses).
inline double MissMargin(const Ray& ray, double radius) {
    const Vec3& o = ray.origin;
    const Vec3& d = ray.dir;
    const double b = o[0] * d[0] + o[1] * d[1] + o[2] * d[2];
    const Vec3 closest{o[0] - b * d[0], o[1] - b * d[1], o[2] - b * d[2]};
    return std::sqrt(closest[0] * closest[0] + closest[1] * closest[1] + closest[2] * closest[2]) - radius;
}

// Equirectangular texture coordinates of a point on the y-polar sphere (u from longitude, v = 0 at +y).
inline void EquirectUv(const Vec3& p, double& u, double& v) {
    const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    v = std::acos(std::clamp(p[1] / r, -1.0, 1.0)) / M_PI;
    u = (std::atan2(p[2], p[0]) + M_PI / 2) / (2 * M_PI);
    if (u < 0)
        u += 1.0;
    if (u >= 1)
        u -= 1.0;
}

struct Rgb {
    int r, g, b;
};

// "RV32" frame whose red encodes u and green v of each pixel's centre.
inline std::vector<uint8_t> UvCodedFrame(int w, int h) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = 64;                                                       // blue
            p[1] = static_cast<uint8_t>(std::lround((y + 0.5) / h * 255.0)); // green: v
            p[2] = static_cast<uint8_t>(std::lround((x + 0.5) / w * 255.0)); // red: u
            p[3] = 255;
        }
    return px;
}

// A smooth scene colour for every direction (unit vector).
inline Rgb SceneColour(const Vec3& d) {
    return {static_cast<int>(std::lround(128 + 100 * d[1])), static_cast<int>(std::lround(128 + 100 * d[2])),
            static_cast<int>(std::lround(128 + 100 * d[0]))};
}

} // namespace rt

namespace rt {

// Paints a fisheye frame from a lens table: every table cell is sampled densely, its pixel position
// interpolated bilinearly (as the mesh interpolates texture coordinates) and given the scene colour of
// the direction that the mesh vertex grid assigns to it. rowBegin/rowEnd bound the table rows painted;
// direction(R, C) gives the direction of fractional table row R and column C.
template <typename DirectionFn>
void PaintFromTable(const float* table, double rowBegin, double rowEnd, int frameWidth, int frameHeight,
                    std::vector<uint8_t>& bgra, DirectionFn direction, double step = 0.04) {
    auto at = [&](int r, int c, int k) { return static_cast<double>(table[(r * 181 + c) * 2 + k]); };
    for (double R = rowBegin; R <= rowEnd; R += step) {
        const int r0 = std::min(static_cast<int>(R), 50);
        const double fr = R - r0;
        for (double C = 0; C < 180.0; C += step / 2) {
            const int c0 = static_cast<int>(C);
            const double fc = C - c0;
            double xy[2];
            for (int k = 0; k < 2; ++k)
                xy[k] = (1 - fr) * ((1 - fc) * at(r0, c0, k) + fc * at(r0, c0 + 1, k)) +
                        fr * ((1 - fc) * at(r0 + 1, c0, k) + fc * at(r0 + 1, c0 + 1, k));
            const int x = static_cast<int>(xy[0]);
            const int y = static_cast<int>(xy[1]);
            if (x < 0 || y < 0 || x >= frameWidth || y >= frameHeight)
                continue;
            const Rgb c = SceneColour(direction(R, C));
            uint8_t* p = &bgra[(static_cast<size_t>(y) * frameWidth + x) * 4];
            p[0] = static_cast<uint8_t>(c.b);
            p[1] = static_cast<uint8_t>(c.g);
            p[2] = static_cast<uint8_t>(c.r);
            p[3] = 255;
        }
    }
}

// Directions of the double-fisheye sphere grid: mesh row R at 2R degrees from +x, column C at 2C
// degrees of azimuth.
inline Vec3 SphereGridDirection(double R, double C) {
    const double t = R * 2 * M_PI / 180;
    const double p = C * 2 * M_PI / 180;
    return {std::cos(t), std::sin(t) * std::sin(p), std::sin(t) * std::cos(p)};
}

// Directions of the cap grid: row R at 2R degrees from +y, column C at 2C - 90 degrees of azimuth.
inline Vec3 CapGridDirection(double R, double C) {
    const double t = R * 2 * M_PI / 180;
    const double p = C * 2 * M_PI / 180 - M_PI / 2;
    return {std::cos(p) * std::sin(t), std::cos(t), std::sin(p) * std::sin(t)};
}

inline Vec3 Normalised(const Vec3& v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / l, v[1] / l, v[2] / l};
}

} // namespace rt
