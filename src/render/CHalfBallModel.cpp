/*
 * Builds the unit-radius cap that the single-fisheye modes draw on and keeps its view angles in
 * whole degrees. Build fills positions row by row, starting at the pole. For texture coordinates
 * it takes one pair per vertex, in vertex order, straight from the lens table; BuildIndexList then
 * makes the triangles.
 */
#include "render/CHalfBallModel.h"

#include <cmath>

namespace {
constexpr int kCapRows = 48; // 49 vertex rows of 2 degrees: the cap reaches 96 degrees
}

CHalfBallModel::CHalfBallModel(float diagonal) : CShapeModel(diagonal, 180, kCapRows) {
    nearPlane = 0.1f;
    eyeZ = -1.3f;
    pitch = defaultPitch;
}

void CHalfBallModel::Build(const float* lensA, int count, int frameWidth, int frameHeight, const float*) {
    const int stride = cols + 1;
    const float invW = frameWidth > 0 ? 1.0f / static_cast<float>(frameWidth) : 0.0f;
    const float invH = frameHeight > 0 ? 1.0f / static_cast<float>(frameHeight) : 0.0f;
    int used = 0;
    for (int k = 0; k <= kCapRows; ++k) {
        // Row k lies k x 2 degrees from the pole, so k = 48 gives 96 degrees. Column l runs phi
        // from -90 to 270 degrees in 2-degree steps, so column 180 repeats column 0's position and
        // closes the seam.
        const double theta = static_cast<double>(k) / 90.0 * kPi;
        for (int l = 0; l <= 180; ++l) {
            const double phi = static_cast<double>(l) / 180.0 * k2Pi - kHalfPi;
            const size_t v = static_cast<size_t>(k * stride + l);
            positions[v * 3 + 0] = static_cast<float>(std::cos(phi) * std::sin(theta));
            positions[v * 3 + 1] = static_cast<float>(std::cos(theta));
            positions[v * 3 + 2] = static_cast<float>(std::sin(phi) * std::sin(theta));
            // When the table is shorter than the grid, the remaining uvA entries keep their
            // earlier values.
            if (lensA && used + 1 < count) {
                uvA[v * 2 + 0] = lensA[used] * invW;
                uvA[v * 2 + 1] = lensA[used + 1] * invH;
                used += 2;
            }
        }
    }
    BuildIndexList(kCapRows);
}

void CHalfBallModel::NormalizeYaw() {
    yaw = WholeDegreesMod360(yaw);
}

void CHalfBallModel::NormalizePitch() {
    pitch = WholeDegreesMod360(pitch);
}

bool CHalfBallModel::Reset() {
    fov = defaultFov;
    yaw = 0.0f;
    // Upside down starts half a turn on, at 90 + 180 = 270.
    pitch = upsideDown ? defaultPitch + 180.0f : defaultPitch;
    resetPending = false;
    return false;
}
