/*
 * Inverts the stitching geometry for two lens layouts. A Build function first validates the sizes
 * and lens, then fills every cell of a ProjectionTable with -1 (black). FillTable then overwrites
 * each camera luma pixel, and each chroma sample on even rows, with the panorama position it sees,
 * using a per-layout position function. That function inverts the lens curve through an
 * InverseCurve lookup table. ProjectFrame reads only that table and the panorama. It bilinearly
 * samples luma and chroma, or writes black with neutral chroma where the stored x is negative. The
 * helpers at the end convert RGB to planar 4:2:0 and draw a synthetic panorama for tests.
 */
#include "Projector.h"

#include "stitching/ParallelRows.h"
#include "stitching/SeamWarp.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace orbi {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Monotonic lens curve sampled densely and inverted by bisection over the samples.
class InverseCurve {
public:
    // The curve is sampled at samples + 1 evenly spaced angles from 0 to maxAngle inclusive.
    // AngleOf relies on the radii rising with the angle, because it searches them with
    // upper_bound.
    template <typename F> InverseCurve(F radiusOf, double maxAngle, int samples = 8192) {
        angle_.resize(samples + 1);
        radius_.resize(samples + 1);
        for (int i = 0; i <= samples; ++i) {
            angle_[i] = maxAngle * i / samples;
            radius_[i] = radiusOf(angle_[i]);
        }
    }
    // Angle whose radius is r; linear extrapolation beyond the sampled range.
    double AngleOf(double r) const {
        const size_t n = radius_.size();
        // upper_bound finds the first sampled radius greater than r. Clamping that index to [1,
        // n-1] always leaves a valid bracketing pair. For r below the first radius the index is 0
        // and becomes 1, so the first segment is extended; for r above the last radius the last
        // segment is extended.
        size_t hi = std::upper_bound(radius_.begin(), radius_.end(), r) - radius_.begin();
        hi = std::clamp<size_t>(hi, 1, n - 1);
        const size_t lo = hi - 1;
        const double t = (r - radius_[lo]) / (radius_[hi] - radius_[lo]);
        return angle_[lo] + t * (angle_[hi] - angle_[lo]);
    }

private:
    std::vector<double> angle_;
    std::vector<double> radius_;
};

// Brings any angle into [-pi, pi). For example, 3pi/2 becomes -pi/2, and pi itself maps to -pi.
double WrapPi(double a) {
    while (a >= kPi) {
        a -= 2 * kPi;
    }
    while (a < -kPi) {
        a += 2 * kPi;
    }
    return a;
}

// Every position starts at -1, and only pixels that the position function accepts are overwritten,
// so an untouched entry reads as black. Each position is an (x, y) float pair. For a 1024x768
// camera this means 1,572,864 luma floats and 512*384*2 = 393,216 chroma floats. On allocation
// failure the table's sizes are left unchanged.
bool AllocTable(ProjectionTable* t, int w, int h, int pw, int ph) {
    if (t == nullptr) {
        return false;
    }
    try {
        t->luma.assign(static_cast<size_t>(w) * h * 2, -1.0f);
        t->chroma.assign(static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2) * 2, -1.0f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    t->cameraWidth = w;
    t->cameraHeight = h;
    t->panoWidth = pw;
    t->panoHeight = ph;
    return true;
}

// Fills both position arrays from a function of a camera position (in luma pixels) that returns
// false for "sees nothing".
template <typename F> void FillTable(ProjectionTable* t, int threads, F position) {
    // Chroma is half width, rounded up, so an odd luma width still gets a chroma sample for its
    // last column.
    const int w = t->cameraWidth, h = t->cameraHeight;
    const int cw = (w + 1) / 2;
    detail::ParallelRows(h, threads, 2, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            for (int x = 0; x < w; ++x) {
                double px, py;
                float* out = t->luma.data() + 2 * (static_cast<size_t>(y) * w + x);
                if (position(x, y, &px, &py)) {
                    out[0] = static_cast<float>(px);
                    out[1] = static_cast<float>(py);
                }
            }
            // Only even luma rows also fill a chroma row, so each chroma row y/2 is written
            // exactly once. The row is sampled at the centre of its 2x2 luma block, in luma units:
            // (2cx + 0.5, y + 0.5).
            if ((y & 1) == 0) {
                for (int cx = 0; cx < cw; ++cx) {
                    double px, py;
                    float* out = t->chroma.data() + 2 * (static_cast<size_t>(y / 2) * cw + cx);
                    if (position(2 * cx + 0.5, y + 0.5, &px, &py)) {
                        out[0] = static_cast<float>(px);
                        out[1] = static_cast<float>(py);
                    }
                }
            }
        }
    });
}

// Bilinear sample of a plane of w x h at (x, y), wrapping x and clamping y.
inline int Sample(const uint8_t* plane, int stride, int w, int h, double x, double y) {
    // x wraps modulo the width, and a negative remainder is shifted up. For w = 100, x = -0.5
    // becomes 99.5, so i = 99, the right neighbour i1 wraps to column 0, and fx = 0.5. y is
    // clamped instead, so the top and bottom rows are repeated.
    x = std::fmod(x, static_cast<double>(w));
    if (x < 0) {
        x += w;
    }
    y = std::clamp(y, 0.0, static_cast<double>(h - 1));
    // The min guards against fmod rounding x up to exactly w.
    const int i = std::min(static_cast<int>(x), w - 1), j = static_cast<int>(y);
    const int i1 = i + 1 < w ? i + 1 : 0;
    const int j1 = std::min(j + 1, h - 1);
    const double fx = x - i, fy = y - j;
    const uint8_t* r0 = plane + static_cast<ptrdiff_t>(j) * stride;
    const uint8_t* r1 = plane + static_cast<ptrdiff_t>(j1) * stride;
    const double v = (r0[i] * (1 - fx) + r0[i1] * fx) * (1 - fy) + (r1[i] * (1 - fx) + r1[i1] * fx) * fy;
    // The blend is rounded and clamped to 0..255 before it is narrowed.
    return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0)));
}

} // namespace

RemapStatus BuildSingleFisheyeProjection(const SingleFisheyeLens& lens, int cameraWidth, int cameraHeight,
                                         int panoWidth, int panoHeight, ProjectionTable* table, int threads) {
    // The size checks run before the allocation, so a rejected call leaves the table as it was.
    if (cameraWidth < 2 || cameraHeight < 2 || panoWidth < 2 || panoHeight < 2) {
        return RemapStatus::BadSize;
    }
    if (!(lens.radius > 0)) {
        return RemapStatus::BadLens;
    }
    if (!AllocTable(table, cameraWidth, cameraHeight, panoWidth, panoHeight)) {
        return RemapStatus::NoMemory;
    }
    // The stitcher's constants for this frame (sizes rounded up to even, as it decodes them).
    const int W = (cameraWidth + 1) & ~1, H = (cameraHeight + 1) & ~1;
    // The output panorama is W x W/2. Later, s scales the lens values from their 1080-high
    // reference to this frame. For example, a 1024x768 camera has s = 768/1080, which gives a
    // truncated centre of about (512, 384) and a radius of 376.
    const int outW = W, outH = W / 2;
    const float s = static_cast<float>(H) / 1080.0f;
    const int cx = static_cast<int>((lens.centreX - 240.0f) * s);
    const int cy = static_cast<int>(lens.centreY * s);
    const int radius = static_cast<int>(lens.radius * s);
    const float scale = static_cast<float>(radius) / kSingleFisheyeLastRadius;
    // The lens curve is sampled from 0 to kSingleFisheyeMaxAngle, then inverted, so that each
    // radius can be turned back into an angle from the lens axis.
    const InverseCurve curve(
        [scale](double a) { return SingleFisheyeLensRadius(static_cast<float>(a), scale); },
        kSingleFisheyeMaxAngle);
    // A column is delta radians of azimuth wide. sx and sy rescale positions from the W x W/2
    // stitcher output to the requested panorama size.
    const double delta = 2 * kPi / outW;
    const double sx = static_cast<double>(panoWidth) / outW, sy = static_cast<double>(panoHeight) / outH;
    FillTable(table, threads, [&](double x, double y, double* px, double* py) {
        const double dx = x - cx, dy = y - cy;
        const double r = std::hypot(dx, dy);
        // Camera pixels more than 2 px outside the lens circle are left black.
        if (r > radius + 2.0) {
            return false;
        }
        const double theta = curve.AngleOf(r);
        // The azimuth is reversed, and fmod maps it into [0, outW). For example, with outW = 1024,
        // a pixel straight to the right of the centre has atan2 = 0, giving 2pi/delta = 1024,
        // which wraps to column 0. Likewise theta = pi/2 gives row 256 in output units.
        double col = (2 * kPi - std::atan2(dy, dx)) / delta;
        col = std::fmod(col, static_cast<double>(outW));
        *px = col * sx;
        *py = theta / delta * sy;
        return true;
    });
    return RemapStatus::Ok;
}

RemapStatus BuildDoubleFisheyeProjection(const DoubleFisheyeLens& lens, int cameraWidth, int panoWidth,
                                         int panoHeight, ProjectionTable* table, int threads) {
    // The frame is two square halves of W/2 side by side, and its height is W/2. The width must be
    // a multiple of 4, so each half is even wide, and at least 8.
    if (cameraWidth < 8 || (cameraWidth & 3) != 0 || panoWidth < 2 || panoHeight < 2) {
        return RemapStatus::BadSize;
    }
    const int W = cameraWidth, half = W / 2;
    const int outW = W, outH = W / 2;
    DoubleFisheyeConstants k;
    // The constants (circle centres and scales, the gain table, mapHeight and the lens model) come
    // from the same routine with the same W, half and outW/outH arguments. This keeps the inverse
    // in step with those constants.
    const RemapStatus st = ComputeDoubleFisheyeConstants(lens, W, half, outW, outH, 0, &k);
    if (st != RemapStatus::Ok) {
        return st;
    }
    if (!AllocTable(table, W, half, panoWidth, panoHeight)) {
        return RemapStatus::NoMemory;
    }
    const double halfFov = lens.fieldOfView / 2.0 * kPi / 180.0;
    // The curve is sampled 0.1 rad past half the field of view, so that radii slightly beyond the
    // rim still invert within the table. For the default 190 degree lens, halfFov is about 1.658
    // rad.
    const InverseCurve curve([&k](double a) { return DoubleFisheyeLensRadius(a, k.model, 1.0); },
                             halfFov + 0.1);
    const SeamWarp warp(lens);
    const int mapH = k.mapHeight;
    const double delta = kPi / mapH;
    const double sx = static_cast<double>(panoWidth) / outW, sy = static_cast<double>(panoHeight) / outH;
    FillTable(table, threads, [&](double x, double y, double* px, double* py) {
        // Pixels in the left half belong to lens 1 (index 0), and the rest to lens 2. Each half is
        // measured from its own origin.
        const int which = x < half ? 0 : 1;
        const double dx = x - (which == 0 ? 0 : half) - k.centreX[which];
        const double dy = y - k.centreY[which];
        const double rho = std::hypot(dx, dy);
        const double phiW = WrapPi(std::atan2(dy, dx));
        // The gain table is indexed by azimuth at delta = pi/mapH per step, rounded to the nearest
        // step. The clamp keeps phi just below pi, which can round up to 2*mapH, inside the 2*mapH
        // entries.
        double gi = std::trunc((phiW + kPi) / delta + 0.5);
        gi = std::clamp(gi, 0.0, 2.0 * mapH - 1);
        const double gain = k.gain[static_cast<int>(gi)];
        // Dividing by gain times the lens scale turns the pixel radius back into the unit-scale
        // radius the curve was sampled with. Angles more than 0.05 rad past halfFov are left
        // black.
        const double alphaW = curve.AngleOf(rho / (gain * k.scale[which]));
        if (alphaW > halfFov + 0.05) {
            return false;
        }
        double alpha = alphaW, phi = phiW;
        if (which == 1 && warp.Count() > 0) {
            // The warp is close to the identity: a fixed-point iteration inverts it.
            for (int it = 0; it < 40; ++it) {
                double a = alpha, p = phi;
                warp.Apply(&a, &p);
                const double ea = alphaW - a, ep = WrapPi(phiW - p);
                alpha += ea;
                phi = WrapPi(phi + ep);
                if (std::fabs(ea) < 1e-7 && std::fabs(ep) < 1e-7) {
                    break;
                }
            }
        }
        // Direction in the lens frame: axis component, then the two across it.
        const double dAxis = std::cos(alpha);
        const double d1 = std::sin(alpha) * std::cos(phi);
        const double d2 = std::sin(alpha) * std::sin(phi);
        // theta is the angle from the d2 axis, and lambda is the longitude around it measured from
        // the lens axis. Lens 1's columns are shifted by outW/2, so the two lenses cover opposite
        // halves of the panorama.
        const double theta = std::acos(std::clamp(d2, -1.0, 1.0));
        const double lambda = std::atan2(d1, dAxis);
        double col = lambda / delta + (which == 0 ? outW / 2 : 0);
        // Adding outW before the fmod turns a negative column into its wrapped positive
        // equivalent.
        col = std::fmod(col + outW, static_cast<double>(outW));
        *px = col * sx;
        *py = (kPi - theta) / delta * sy;
        return true;
    });
    return RemapStatus::Ok;
}

SingleFisheyeLens DefaultSingleFisheyeLens() {
    SingleFisheyeLens lens;
    lens.centreX = 960.0f;
    lens.centreY = 540.0f;
    lens.radius = 530.0f;
    return lens;
}

DoubleFisheyeLens DefaultDoubleFisheyeLens(bool seams) {
    DoubleFisheyeLens lens;
    lens.fieldOfView = 190.0f;
    lens.model = 0;
    lens.centre1X = lens.centre2X = 480.0f;
    lens.centre1Y = lens.centre2Y = 480.0f;
    lens.radius1 = lens.radius2 = 470.0f;
    lens.baseGain = 1.0f;
    if (seams) {
        // Vertical seam lines at four azimuths; lens 2's lines sit a few pixels off lens 1's.
        const float shift[4] = {8.0f, -6.0f, 10.0f, -4.0f};
        // The seam lines sit at x = 240, 720, 1200 and 1680 on the 1920-wide reference. For i = 0,
        // a = {240, 960, 240, 0} and b = {248, 0, 248, 960}.
        lens.segmentCount = 4;
        for (int i = 0; i < 4; ++i) {
            const float x = 1920.0f * (i + 0.5f) / 4.0f;
            const float a[4] = {x, 960.0f, x, 0.0f};
            const float b[4] = {x + shift[i], 0.0f, x + shift[i], 960.0f};
            for (int k = 0; k < 4; ++k) {
                lens.segmentsA[i][k] = a[k];
                lens.segmentsB[i][k] = b[k];
            }
        }
    }
    return lens;
}

RemapStatus ProjectFrame(const ProjectionTable& t, const ConstPlanarView& pano, const PlanarView& camera,
                         int threads) {
    // Only the luma pointers and the sizes are checked. The chroma pointers are used as given.
    if (pano.y == nullptr || camera.y == nullptr || pano.width != t.panoWidth ||
        pano.height != t.panoHeight || camera.width != t.cameraWidth || camera.height != t.cameraHeight) {
        return RemapStatus::BadSize;
    }
    const int w = t.cameraWidth, cw = (w + 1) / 2;
    const int pcw = (pano.width + 1) / 2, pch = (pano.height + 1) / 2;
    detail::ParallelRows(t.cameraHeight, threads, 2, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            uint8_t* yo = camera.y + static_cast<ptrdiff_t>(y) * camera.yStride;
            const float* e = t.luma.data() + 2 * static_cast<size_t>(y) * w;
            for (int x = 0; x < w; ++x) {
                // A negative table x marks a pixel the lens does not see, and it is written as
                // luma 0.
                yo[x] = e[2 * x] < 0 ? 0
                                     : static_cast<uint8_t>(Sample(pano.y, pano.yStride, pano.width,
                                                                   pano.height, e[2 * x], e[2 * x + 1]));
            }
            if ((y & 1) != 0) {
                continue;
            }
            uint8_t* cbo = camera.cb + static_cast<ptrdiff_t>(y / 2) * camera.cbStride;
            uint8_t* cro = camera.cr + static_cast<ptrdiff_t>(y / 2) * camera.crStride;
            const float* c = t.chroma.data() + 2 * static_cast<size_t>(y / 2) * cw;
            for (int x = 0; x < cw; ++x) {
                if (c[2 * x] < 0) {
                    // Unseen chroma is set to 128, which is neutral.
                    cbo[x] = cro[x] = 128;
                    continue;
                }
                // The table holds chroma positions in luma units. This turns them into
                // chroma-plane coordinates. For example, a sample stored at luma x = 2cx + 0.5
                // maps back to chroma x = cx.
                const double px = (c[2 * x] - 0.5) / 2.0, py = (c[2 * x + 1] - 0.5) / 2.0;
                cbo[x] = static_cast<uint8_t>(Sample(pano.cb, pano.cbStride, pcw, pch, px, py));
                cro[x] = static_cast<uint8_t>(Sample(pano.cr, pano.crStride, pcw, pch, px, py));
            }
        }
    });
    return RemapStatus::Ok;
}

void RgbToPlanar420(const uint8_t* rgb, int rgbStride, const PlanarView& out) {
    const int w = out.width, h = out.height;
    // These are full-range BT.601 weights. Chroma is computed per pixel from that pixel's own
    // luma, then averaged.
    auto luma = [](int r, int g, int b) { return 0.299 * r + 0.587 * g + 0.114 * b; };
    for (int y = 0; y < h; ++y) {
        const uint8_t* p = rgb + static_cast<ptrdiff_t>(y) * rgbStride;
        for (int x = 0; x < w; ++x) {
            out.y[static_cast<ptrdiff_t>(y) * out.yStride + x] =
                static_cast<uint8_t>(std::lround(luma(p[3 * x], p[3 * x + 1], p[3 * x + 2])));
        }
    }
    for (int cy = 0; cy < (h + 1) / 2; ++cy) {
        for (int cx = 0; cx < (w + 1) / 2; ++cx) {
            double cb = 0, cr = 0;
            int n = 0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    // At an odd right or bottom edge, the missing neighbour is replaced by the
                    // last column or row, which is then counted twice. For example, with w = 5 and
                    // cx = 2, both x values are 4.
                    const int x = std::min(2 * cx + dx, w - 1), y = std::min(2 * cy + dy, h - 1);
                    const uint8_t* p = rgb + static_cast<ptrdiff_t>(y) * rgbStride + 3 * x;
                    const double l = luma(p[0], p[1], p[2]);
                    cb += 128 + (p[2] - l) * 0.564;
                    // For pure red (255, 0, 0), l = 76.245, so Cr = 128 + 178.755 * 0.713 =
                    // 255.45, which is clamped to 255. Cb = 128 - 76.245 * 0.564, or about 85.
                    cr += 128 + (p[0] - l) * 0.713;
                    ++n;
                }
            }
            out.cb[static_cast<ptrdiff_t>(cy) * out.cbStride + cx] =
                static_cast<uint8_t>(std::lround(std::clamp(cb / n, 0.0, 255.0)));
            out.cr[static_cast<ptrdiff_t>(cy) * out.crStride + cx] =
                static_cast<uint8_t>(std::lround(std::clamp(cr / n, 0.0, 255.0)));
        }
    }
}

void DrawTestPanorama(const PlanarView& out, double phase) {
    const int w = out.width, h = out.height;
    auto value = [&](double u, double v, int plane) {
        // u: longitude 0..1 (wraps), v: latitude 0..1.
        const double lon = 2 * kPi * (u + phase), lat = kPi * v;
        // The blob stays at longitude u = 0.25 and moves between latitudes 0.2 and 0.8 as phase
        // goes around. The remainder wraps its horizontal distance across the seam. Phase shifts
        // only the lon terms horizontally.
        const double blobV = 0.5 + 0.3 * std::sin(2 * kPi * phase);
        const double du = std::remainder(u - 0.25, 1.0), dv = v - blobV;
        const double blob = std::exp(-(du * du + dv * dv) / 0.004);
        switch (plane) {
        case 0:
            return 128 + 60 * std::sin(6 * lon) * std::sin(5 * lat) + 30 * std::cos(2 * lon + 3 * lat) +
                   35 * blob;
        case 1:
            return 128 + 50 * std::sin(3 * lon + 1.0) * std::sin(lat) - 40 * blob;
        default:
            return 128 + 50 * std::cos(2 * lon) * std::cos(2 * lat) + 40 * blob;
        }
    };
    auto put = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Luma is evaluated at the left edge of each column and the vertical centre of each
            // row. Chroma is evaluated at its 2x2 block's position: (2x + 0.5)/w and (2y + 1)/h.
            out.y[static_cast<ptrdiff_t>(y) * out.yStride + x] = put(value((x + 0.0) / w, (y + 0.5) / h, 0));
        }
    }
    for (int y = 0; y < (h + 1) / 2; ++y) {
        for (int x = 0; x < (w + 1) / 2; ++x) {
            const double u = (2 * x + 0.5) / w, v = (2 * y + 1.0) / h;
            out.cb[static_cast<ptrdiff_t>(y) * out.cbStride + x] = put(value(u, v, 1));
            out.cr[static_cast<ptrdiff_t>(y) * out.crStride + x] = put(value(u, v, 2));
        }
    }
}

} // namespace orbi
