// Single-fisheye (camera type 1) remap: 24.8 fixed-point table and the 2x2 block resampler.
#include "RemapGeometry.h"

#include "LensAngles.h"
#include "ParallelRows.h"

#include <cmath>
#include <new>

namespace orbi {

namespace {

constexpr float kPi = 3.14159265358979323846f;
using detail::AwayFromZero;

bool ValidRotation(int rotation) {
    return rotation == 0 || rotation == 90 || rotation == 180 || rotation == 270;
}

} // namespace

RemapStatus BuildSingleFisheyeTable(const SingleFisheyeLens& lens, int srcWidth, int srcHeight, int outWidth,
                                    int outHeight, int rotation, FixedRemapTable* table, int threads) {
    if (table == nullptr) {
        return RemapStatus::BadSize;
    }
    if (!ValidRotation(rotation)) {
        return RemapStatus::BadRotation;
    }
    if (srcWidth < 2 || srcHeight < 2 || outWidth < 2 || outHeight < 2 || srcWidth > (1 << 22) / 1 ||
        srcHeight > (1 << 22) || outWidth > 100000 || outHeight > 100000) {
        return RemapStatus::BadSize;
    }
    if (!(lens.radius > 0) || !std::isfinite(lens.centreX) || !std::isfinite(lens.centreY)) {
        return RemapStatus::BadLens;
    }
    const size_t entries = static_cast<size_t>(outWidth) * static_cast<size_t>(outHeight);
    std::vector<float> rowAngle, colA, colB;
    try {
        table->xy.assign(entries * 2, -1);
        rowAngle.resize(outHeight);
        colA.resize(outWidth);
        colB.resize(outWidth);
    } catch (const std::bad_alloc&) {
        table->xy.clear();
        return RemapStatus::NoMemory;
    }
    table->width = outWidth;
    table->height = outHeight;
    table->srcWidth = srcWidth;
    table->srcHeight = srcHeight;

    // The lens circle is measured on a 1920x1080 frame whose lens image sits 240 pixels in from
    // the left; other frame sizes scale it by their height.
    const float s = static_cast<float>(srcHeight) / 1080.0f;
    const int cx = static_cast<int>((lens.centreX - 240.0f) * s);
    const int cy = static_cast<int>(lens.centreY * s);
    const int radius = static_cast<int>(lens.radius * s);
    const float scale = static_cast<float>(radius) / kSingleFisheyeLastRadius;
    const float delta = 2.0f * kPi / static_cast<float>(outWidth);
    const int32_t maxX = (srcWidth - 1) * 256;
    const int32_t maxY = (srcHeight - 1) * 256;
    int32_t* xy = table->xy.data();

    auto store = [&](size_t k, float x, float y) {
        // Anything not strictly inside (including NaN) stays marked outside.
        if (!(x >= 0.0f) || !(y >= 0.0f) || !(x <= static_cast<float>(srcWidth)) ||
            !(y <= static_cast<float>(srcHeight))) {
            return;
        }
        const int32_t fx = static_cast<int32_t>(x * 256.0f);
        const int32_t fy = static_cast<int32_t>(y * 256.0f);
        if (fx < 0 || fx > maxX || fy < 0 || fy > maxY) {
            return;
        }
        xy[2 * k] = fx;
        xy[2 * k + 1] = fy;
    };

    if (rotation == 0 || rotation == 180) {
        // Polar layout: each output row is one polar angle, each column one azimuth. Angles are
        // accumulated in single precision, as the table has always been built.
        float theta = rotation == 0 ? 0.0f : kPi;
        for (int r = 0; r < outHeight; ++r) {
            rowAngle[r] = theta;
            theta = rotation == 0 ? theta + delta : theta - delta;
        }
        float phi = rotation == 0 ? 2.0f * kPi : 0.0f;
        for (int c = 0; c < outWidth; ++c) {
            colA[c] = std::cos(phi);
            colB[c] = std::sin(phi);
            phi = rotation == 0 ? phi - delta : phi + delta;
        }
        detail::ParallelRows(outHeight, threads, 1, [&](int begin, int end) {
            for (int r = begin; r < end; ++r) {
                const float rad = SingleFisheyeLensRadius(rowAngle[r], scale);
                if (static_cast<float>(radius) <= rad) {
                    continue;
                }
                const size_t base = static_cast<size_t>(r) * outWidth;
                for (int c = 0; c < outWidth; ++c) {
                    store(base + c, colA[c] * rad + static_cast<float>(cx), colB[c] * rad + static_cast<float>(cy));
                }
            }
        });
        return RemapStatus::Ok;
    }

    // Lens axis horizontal: the azimuth of each column and the polar angle of each row are turned
    // into an angle off the lens axis and a direction around it.
    float lambda = rotation == 90 ? -kPi : kPi;
    for (int c = 0; c < outWidth; ++c) {
        colA[c] = static_cast<float>(AwayFromZero(std::sin(static_cast<double>(lambda))));
        colB[c] = static_cast<float>(AwayFromZero(std::cos(static_cast<double>(lambda))));
        lambda = rotation == 90 ? lambda + delta : lambda - delta;
    }
    float theta = rotation == 90 ? kPi : 0.0f;
    for (int r = 0; r < outHeight; ++r) {
        rowAngle[r] = theta;
        theta = rotation == 90 ? theta - delta : theta + delta;
    }
    detail::ParallelRows(outHeight, threads, 1, [&](int begin, int end) {
        for (int r = begin; r < end; ++r) {
            const double th = rowAngle[r];
            const double sn = detail::ClampedSinTheta(th);
            const double cs = std::cos(th);
            const size_t base = static_cast<size_t>(r) * outWidth;
            for (int c = 0; c < outWidth; ++c) {
                double alpha, phi;
                detail::AxisAngles(sn, cs, colA[c], colB[c], &alpha, &phi);
                const double rad = SingleFisheyeLensRadius(static_cast<float>(alpha), scale);
                const float x = static_cast<float>(cx + rad * std::cos(phi));
                const float y = static_cast<float>(cy + rad * std::sin(phi));
                if (!(x >= 0.0f) || !(y >= 0.0f) || x > static_cast<float>(srcWidth - 1) ||
                    y > static_cast<float>(srcHeight - 1)) {
                    continue;
                }
                store(base + c, x, y);
            }
        }
    });
    return RemapStatus::Ok;
}

namespace {

bool Matches(const FixedRemapTable& table, const ConstPlanarView& src, const PlanarView& dst) {
    if (table.width <= 0 || table.height <= 0 ||
        table.xy.size() != static_cast<size_t>(table.width) * table.height * 2) {
        return false;
    }
    if (src.y == nullptr || src.cb == nullptr || src.cr == nullptr || dst.y == nullptr || dst.cb == nullptr ||
        dst.cr == nullptr) {
        return false;
    }
    return src.width == table.srcWidth && src.height == table.srcHeight && dst.width == table.width &&
           dst.height == table.height && src.yStride >= src.width && src.cbStride >= (src.width + 1) / 2 &&
           src.crStride >= (src.width + 1) / 2 && dst.yStride >= dst.width &&
           dst.cbStride >= (dst.width + 1) / 2 && dst.crStride >= (dst.width + 1) / 2;
}

// Bilinear luma at a 24.8 position; the right/lower neighbour is only read with a non-zero weight
// so a position on the last column or row never reads past the plane.
inline uint8_t SampleLuma(const ConstPlanarView& src, int32_t X, int32_t Y) {
    const int i = X >> 8, fx = X & 255;
    const int j = Y >> 8, fy = Y & 255;
    const uint8_t* row0 = src.y + static_cast<ptrdiff_t>(j) * src.yStride;
    const uint8_t* row1 = fy != 0 ? row0 + src.yStride : row0;
    const int i1 = fx != 0 ? i + 1 : i;
    const uint32_t top = row0[i] * (256u - fx) + row0[i1] * static_cast<uint32_t>(fx);
    const uint32_t bottom = row1[i] * (256u - fx) + row1[i1] * static_cast<uint32_t>(fx);
    return static_cast<uint8_t>((top * (256u - fy) + bottom * static_cast<uint32_t>(fy) + 32768u) >> 16);
}

} // namespace

RemapStatus RemapSingleFisheyeScalar(const FixedRemapTable& table, const ConstPlanarView& src,
                                     const PlanarView& dst) {
    if (!Matches(table, src, dst)) {
        return RemapStatus::BadSize;
    }
    for (int r = 0; r < dst.height; ++r) {
        for (int c = 0; c < dst.width; ++c) {
            const size_t k = static_cast<size_t>(r) * table.width + c;
            const int32_t X = table.xy[2 * k], Y = table.xy[2 * k + 1];
            const bool inside = X >= 0 && Y >= 0;
            dst.y[static_cast<ptrdiff_t>(r) * dst.yStride + c] = inside ? SampleLuma(src, X, Y) : 0;
            if ((r & 1) == 0 && (c & 1) == 0) {
                uint8_t cb = 128, cr = 128;
                if (inside) {
                    const int ci = (X >> 8) / 2, cj = (Y >> 8) / 2;
                    cb = src.cb[static_cast<ptrdiff_t>(cj) * src.cbStride + ci];
                    cr = src.cr[static_cast<ptrdiff_t>(cj) * src.crStride + ci];
                }
                dst.cb[static_cast<ptrdiff_t>(r / 2) * dst.cbStride + c / 2] = cb;
                dst.cr[static_cast<ptrdiff_t>(r / 2) * dst.crStride + c / 2] = cr;
            }
        }
    }
    return RemapStatus::Ok;
}

RemapStatus RemapSingleFisheye(const FixedRemapTable& table, const ConstPlanarView& src, const PlanarView& dst,
                               int threads) {
    if (!Matches(table, src, dst)) {
        return RemapStatus::BadSize;
    }
    const int32_t* xy = table.xy.data();
    const int w = dst.width;
    detail::ParallelRows(dst.height, threads, 2, [&](int begin, int end) {
        for (int r = begin; r < end; r += 2) {
            const bool pair = r + 1 < dst.height;
            const int32_t* e0 = xy + 2 * static_cast<size_t>(r) * w;
            const int32_t* e1 = pair ? e0 + 2 * static_cast<size_t>(w) : nullptr;
            uint8_t* y0 = dst.y + static_cast<ptrdiff_t>(r) * dst.yStride;
            uint8_t* y1 = y0 + dst.yStride;
            uint8_t* cbOut = dst.cb + static_cast<ptrdiff_t>(r / 2) * dst.cbStride;
            uint8_t* crOut = dst.cr + static_cast<ptrdiff_t>(r / 2) * dst.crStride;
            for (int c = 0; c < w; c += 2) {
                const bool two = c + 1 < w;
                // One chroma fetch per 2x2 block, from the sample under the top-left pixel.
                const int32_t X = e0[2 * c], Y = e0[2 * c + 1];
                if (X >= 0) {
                    const ptrdiff_t ci = (X >> 8) >> 1, cj = (Y >> 8) >> 1;
                    cbOut[c >> 1] = src.cb[cj * src.cbStride + ci];
                    crOut[c >> 1] = src.cr[cj * src.crStride + ci];
                    y0[c] = SampleLuma(src, X, Y);
                } else {
                    cbOut[c >> 1] = 128;
                    crOut[c >> 1] = 128;
                    y0[c] = 0;
                }
                if (two) {
                    y0[c + 1] = e0[2 * c + 2] >= 0 ? SampleLuma(src, e0[2 * c + 2], e0[2 * c + 3]) : 0;
                }
                if (pair) {
                    y1[c] = e1[2 * c] >= 0 ? SampleLuma(src, e1[2 * c], e1[2 * c + 1]) : 0;
                    if (two) {
                        y1[c + 1] = e1[2 * c + 2] >= 0 ? SampleLuma(src, e1[2 * c + 2], e1[2 * c + 3]) : 0;
                    }
                }
            }
        }
    });
    return RemapStatus::Ok;
}

} // namespace orbi
