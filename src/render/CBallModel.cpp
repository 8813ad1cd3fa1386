/*
 * Fills the sphere's vertex positions and texture coordinates in one of two layouts and keeps its
 * view angles in range. Without both lens tables, Build() lays out an equirectangular sphere
 * textured through uvA alone. With them it lays out a double-fisheye sphere whose vertices take
 * coordinates from lens A, lens B or both. Each layout ends by building the index list for its row
 * count. Reset() and the Normalize methods rewrite the inherited yaw, pitch and fov.
 */
#include "render/CBallModel.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kEquirectRows = 91;      // 92 vertex rows, 2 degrees apart in longitude
constexpr int kDoubleFisheyeRows = 90; // 91 vertex rows of 2 degrees from lens A's axis
constexpr int kLensRows = 52;          // rows per lens table
constexpr int kLensBFirstMeshRow = 39;
} // namespace

CBallModel::CBallModel(float diagonal) : CShapeModel(diagonal, 180, kEquirectRows) {
    // uvB matches uvA in size, so both tables address the same vertices.
    uvB.assign(uvA.size(), 0.0f);
    nearPlane = 0.5f;
    eyeZ = -1.3f;
    pitch = defaultPitch;
}

void CBallModel::Build(const float* lensA, int count, int frameWidth, int frameHeight, const float* lensB) {
    const int stride = cols + 1; // 181
    if (!lensA || !lensB || count <= 0) {
        for (int k = 0; k <= kEquirectRows; ++k) {
            // theta runs from 0 to pi down the rows and phi from -pi/2 to 3pi/2 across the
            // columns, so columns 0 and 180 meet at the seam.
            const double theta = static_cast<double>(k) / kEquirectRows * kPi;
            for (int l = 0; l <= 180; ++l) {
                const double phi = static_cast<double>(l) / 180.0 * k2Pi - kHalfPi;
                const size_t v = static_cast<size_t>(k * stride + l);
                positions[v * 3 + 0] = static_cast<float>(0.9 * std::cos(phi) * std::sin(theta));
                positions[v * 3 + 1] = static_cast<float>(0.9 * std::cos(theta));
                positions[v * 3 + 2] = static_cast<float>(0.9 * std::sin(phi) * std::sin(theta));
                uvA[v * 2 + 0] = static_cast<float>(l) / 180.0f;
                uvA[v * 2 + 1] = static_cast<float>(k) / kEquirectRows;
            }
        }
        BuildIndexList(kEquirectRows);
        return;
    }

    // A zero or negative frame size gives texture coordinates of 0 instead of a division by zero.
    const float invW = frameWidth > 0 ? 1.0f / static_cast<float>(frameWidth) : 0.0f;
    const float invH = frameHeight > 0 ? 1.0f / static_cast<float>(frameHeight) : 0.0f;
    const int rowFloats = kLensTableRowPairs * 2;
    // Rows a table does not cover get weight 0 in the blend; keep them finite.
    std::fill(uvA.begin(), uvA.end(), 0.0f);
    std::fill(uvB.begin(), uvB.end(), 0.0f);
    for (int k = 0; k <= kDoubleFisheyeRows; ++k) {
        const double theta = static_cast<double>(k) / kDoubleFisheyeRows * kPi;
        // Longitudes 45 to 225 are shifted to columns 0 to 180, which puts phi at 0 to 2pi, one
        // full turn.
        for (int l = 45; l <= 225; ++l) {
            const double phi = static_cast<double>(l) / 180.0 * k2Pi - kHalfPi;
            const int c = l - 45;
            const size_t v = static_cast<size_t>(k * stride + c);
            positions[v * 3 + 0] = static_cast<float>(std::cos(theta));
            positions[v * 3 + 1] = static_cast<float>(std::sin(theta) * std::sin(phi));
            positions[v * 3 + 2] = static_cast<float>(std::sin(theta) * std::cos(phi));
            if (k < kLensRows) {
                // A table row holds kLensTableRowPairs pixel pairs, scaled to 0..1 by the frame
                // size. Example: mesh row 2, column 10 reads floats 2*rowFloats+20 and +21.
                const int at = k * rowFloats + c * 2;
                // An entry past count leaves the zero written by the fill.
                if (at + 1 < count) {
                    uvA[v * 2 + 0] = lensA[at] * invW;
                    uvA[v * 2 + 1] = lensA[at + 1] * invH;
                }
            }
            // Lens B's table row 0 is mesh row 39, so mesh rows 39 to 51 take coordinates from
            // both lenses.
            if (k >= kLensBFirstMeshRow) {
                const int at = (k - kLensBFirstMeshRow) * rowFloats + c * 2;
                if (at + 1 < count) {
                    uvB[v * 2 + 0] = lensB[at] * invW;
                    uvB[v * 2 + 1] = lensB[at + 1] * invH;
                }
            }
        }
    }
    BuildIndexList(kDoubleFisheyeRows);
}

void CBallModel::NormalizeYaw() {
    const float y = yaw;
    // Out of range jumps to the other end: -1 becomes 360 and 361 becomes 0.
    if (y < 0.0f)
        yaw = 360.0f;
    else if (y > 360.0f)
        yaw = 0.0f;
}

void CBallModel::NormalizePitch() {
    float p = pitch;
    if (pitchLimit) {
        // Upside down, the allowed band moves by 180 degrees.
        const float lo = upsideDown ? 90.0f : -90.0f;
        const float hi = upsideDown ? 270.0f : 90.0f;
        if (p < lo)
            p = lo;
        if (p > hi)
            p = hi;
    }
    // Clamping comes before the wrap, so with the limit on a pitch of -100 first becomes -90.
    pitch = WholeDegreesMod360(p);
}

bool CBallModel::Reset() {
    fov = defaultFov;
    yaw = 0.0f;
    // Upside-down views reset to 180 instead of defaultPitch. Planet mode lowers either value by
    // 90, so 180 becomes 90.
    float p = upsideDown ? 180.0f : defaultPitch;
    resetPending = false;
    if (planet)
        p -= 90.0f;
    pitch = p;
    return false;
}
