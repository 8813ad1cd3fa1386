/*
 * Geometry on RgbaImage pictures. LittlePlanet maps backwards: for each output pixel it computes
 * where in the panorama to sample and interpolates there. FitWithin hands the shrinking to swscale
 * with area averaging, and Orient copies pixels through an index remap. LittlePlanet and FitWithin
 * report failure as a message; Orient instead falls back to returning its input unchanged.
 */
#include "thumbnailer/PictureOps.h"

#include "convert/LibavHandles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orbi::thumbnailer {
namespace {

constexpr double kPi = 3.14159265358979323846;
// The horizon's radius as a part of half the thumbnail: the corners then reach about 33 degrees
// below the zenith, so that the sky frames the planet.
constexpr double kHorizon = 0.42;

// Bilinear sample at (x, y) in pixel centres, x wrapping around the panorama, y clamped.
void Sample(const RgbaImage& img, double x, double y, uint8_t* out) {
    // floor rather than truncation, so the left edge's x = -0.5 becomes column -1 and wraps to the
    // last column.
    const double fx = std::floor(x), fy = std::floor(y);
    const double ax = x - fx, ay = y - fy;
    // C++ % keeps the sign of a negative operand, so a negative remainder is moved into range.
    int x0 = static_cast<int>(fx) % img.width;
    if (x0 < 0)
        x0 += img.width;
    // At the panorama's seam the right neighbour is column 0.
    const int x1 = x0 + 1 == img.width ? 0 : x0 + 1;
    // Rows are clamped, not wrapped: above the zenith and below the nadir there is nothing to
    // join.
    const int y0 = std::clamp(static_cast<int>(fy), 0, img.height - 1);
    const int y1 = std::clamp(static_cast<int>(fy) + 1, 0, img.height - 1);
    const uint8_t* p00 = img.Row(y0) + x0 * 4;
    const uint8_t* p01 = img.Row(y0) + x1 * 4;
    const uint8_t* p10 = img.Row(y1) + x0 * 4;
    const uint8_t* p11 = img.Row(y1) + x1 * 4;
    for (int c = 0; c < 4; ++c) {
        const double top = p00[c] + (p01[c] - p00[c]) * ax;
        const double bottom = p10[c] + (p11[c] - p10[c]) * ax;
        // A blend of two byte values stays within 0..255, so rounding needs no clamp.
        out[c] = static_cast<uint8_t>(std::lround(top + (bottom - top) * ay));
    }
}

} // namespace

std::string PictureOps::LittlePlanet(const RgbaImage& panorama, int size, RgbaImage& out) {
    if (panorama.Empty())
        return "no panorama to project";
    if (!out.Allocate(size, size))
        return "the thumbnail size cannot be allocated";
    const double half = size / 2.0;
    // A pixel at distance `horizon` from the centre gives atan(1), 45 degrees, so fromNadir is 90
    // degrees: the panorama's middle row.
    const double horizon = kHorizon * half;
    for (int j = 0; j < size; ++j) {
        uint8_t* row = out.Row(j);
        for (int i = 0; i < size; ++i) {
            // The +0.5 measures from pixel centres, so the picture is symmetric about its middle.
            const double dx = (i + 0.5 - half), dy = (j + 0.5 - half);
            const double r = std::sqrt(dx * dx + dy * dy);
            // Angle from the nadir; the stereographic projection from the zenith onto the ground.
            const double fromNadir = 2.0 * std::atan(r / horizon);
            // The panorama's middle column (straight ahead) at the bottom of the planet.
            const double azimuth = std::atan2(dx, dy);
            // Azimuth runs from -pi to pi, mapped over the full width; the -0.5 turns a pixel edge
            // coordinate into the centre coordinate Sample uses.
            const double x = (azimuth / (2 * kPi) + 0.5) * panorama.width - 0.5;
            // fromNadir 0 gives y = height - 0.5, the bottom row; pi gives -0.5, the top row. The
            // centre of the planet therefore shows the nadir.
            const double y = (1.0 - fromNadir / kPi) * panorama.height - 0.5;
            Sample(panorama, x, y, row + i * 4);
        }
    }
    return {};
}

std::string PictureOps::FitWithin(const RgbaImage& in, int size, RgbaImage& out) {
    if (in.Empty())
        return "no picture to scale";
    int w = in.width, h = in.height;
    // Only a side larger than `size` causes scaling. Example: 4000 x 3000 with size 256 gives w =
    // 256 and h = round(3000 * 256 / 4000) = 192; max(1, ...) keeps a very thin picture at least
    // one pixel wide.
    if (w > size || h > size) {
        if (w >= h) {
            h = std::max(1, static_cast<int>(std::lround(double(h) * size / w)));
            w = size;
        } else {
            w = std::max(1, static_cast<int>(std::lround(double(w) * size / h)));
            h = size;
        }
    }
    // Already small enough: a copy of the picture, with no scaling.
    if (w == in.width && h == in.height) {
        out = in;
        return {};
    }
    if (!out.Allocate(w, h))
        return "the thumbnail size cannot be allocated";
    convert::SwsPtr sws(sws_getContext(in.width, in.height, AV_PIX_FMT_RGBA, w, h, AV_PIX_FMT_RGBA,
                                       SWS_AREA | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!sws)
        return "the picture cannot be scaled";
    const uint8_t* src[4] = {in.pixels.data(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {in.width * 4, 0, 0, 0};
    uint8_t* dst[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {w * 4, 0, 0, 0};
    if (sws_scale(sws.get(), src, srcStride, 0, in.height, dst, dstStride) != h)
        return "the picture could not be scaled";
    return {};
}

RgbaImage PictureOps::Orient(const RgbaImage& in, int orientation) {
    // Orientation 1 or any value outside 2..8 returns the picture unchanged; so does a failed
    // allocation below.
    if (orientation <= 1 || orientation > 8 || in.Empty())
        return in;
    // 5..8 swap the axes.
    const bool transpose = orientation >= 5;
    RgbaImage out;
    // For 5..8 the output's width is the source's height and the reverse.
    if (!out.Allocate(transpose ? in.height : in.width, transpose ? in.width : in.height))
        return in;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // The source pixel shown at (x, y) for each orientation.
            int sx = x, sy = y;
            switch (orientation) {
            case 2:
                sx = in.width - 1 - x;
                break;
            case 3:
                sx = in.width - 1 - x;
                sy = in.height - 1 - y;
                break;
            case 4:
                sy = in.height - 1 - y;
                break;
            case 5:
                sx = y;
                sy = x;
                break;
            case 6:
                // Example: output (x, y) takes source (y, H - 1 - x), so the output's top row is
                // the source's left column read bottom to top, a quarter turn clockwise.
                sx = y;
                sy = in.height - 1 - x;
                break;
            case 7:
                sx = in.width - 1 - y;
                sy = in.height - 1 - x;
                break;
            case 8:
                sx = in.width - 1 - y;
                sy = x;
                break;
            default:
                break;
            }
            std::memcpy(out.Row(y) + x * 4, in.Row(sy) + sx * 4, 4);
        }
    }
    return out;
}

} // namespace orbi::thumbnailer
