/*
 * Unrolls the single-fisheye lens table onto a flat panel of two stacked strips and turns the view
 * by shifting the table, not the camera. Build copies the table into base, lays out the vertex
 * grid and computes uvA. NormalizeYaw passes each yaw step to Rotate, which shifts every ring of
 * base in place, mirrors it when flipped and recomputes uvA. Because base accumulates every turn,
 * each step is relative to the one before it.
 */
#include "render/CLayerModel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
constexpr int kLayerCols = 90;
constexpr int kLayerRows = 79;
constexpr int kRingPoints = 180; // a table row is a closed ring of 180 points plus the first again
constexpr int kRowFloats = CShapeModel::kLensTableRowPairs * 2;
} // namespace

CLayerModel::CLayerModel(float diagonal) : CShapeModel(diagonal, kLayerCols, kLayerRows) {
    nearPlane = 0.1f;
    eyeZ = -1.0f;
}

void CLayerModel::Build(const float* lensA, int count, int frameWidth_, int frameHeight_, const float*) {
    fov = 80.0f;
    frameWidth = frameWidth_;
    frameHeight = frameHeight_;
    tableCount = count;
    if (!lensA || count <= 0)
        return;

    base.assign(lensA, lensA + count);
    if (static_cast<int>(workA.size()) != count) {
        workA.assign(count, 0.0f);
        workB.assign(count, 0.0f);
        mirrored.assign(count, 0.0f);
    }
    const int stride = cols + 1;
    for (int k = 0; k <= kLayerRows; ++k) {
        // Rows 0..39 run y from -39/80 up to 0 and rows 40..79 from 0 up to 39/80. Rows 39 and 40
        // both lie at y = 0, where the strips meet.
        const float y = k < 40 ? static_cast<float>(k - 39) / 80.0f : static_cast<float>(k - 40) / 80.0f;
        for (int l = 0; l <= kLayerCols; ++l) {
            const size_t v = static_cast<size_t>(k * stride + l);
            // Column 0 sits at x = 0.465 and column 90 at x = -0.465, so the table's column order
            // runs right to left on the panel.
            positions[v * 3 + 0] = -static_cast<float>(l - 45) / 90.0f * 0.93f;
            positions[v * 3 + 1] = y;
            positions[v * 3 + 2] = 0.0f;
        }
    }
    ComputeUv(base.data());
    BuildIndexList(kLayerRows);
}

void CLayerModel::ComputeUv(const float* table) {
    const float invW = frameWidth > 0 ? 1.0f / static_cast<float>(frameWidth) : 0.0f;
    const float invH = frameHeight > 0 ? 1.0f / static_cast<float>(frameHeight) : 0.0f;
    const int stride = cols + 1;
    for (int k = 0; k <= kLayerRows; ++k) {
        // Upper strip: rings 9..48 from the left half of the table; lower strip: the right half.
        const int tableRow = k < 40 ? k + 9 : k - 31;
        // Upper rows read table points 0..90 and lower rows read points 90..180, so the two strips
        // together cover the whole ring of each table row.
        const int firstCol = k < 40 ? 0 : 90;
        for (int l = 0; l <= kLayerCols; ++l) {
            const int at = tableRow * kRowFloats + (firstCol + l) * 2;
            const size_t v = static_cast<size_t>(k * stride + l);
            if (at + 1 < tableCount) {
                uvA[v * 2 + 0] = table[at] * invW;
                uvA[v * 2 + 1] = table[at + 1] * invH;
            }
        }
    }
}

void CLayerModel::NormalizeYaw() {
    const float y = yaw;
    // After a step, yaw is 0 on the next call, which differs from the stored step. That call runs
    // Rotate(0), which recomputes uvA without shifting. Only later zero calls do nothing. Example:
    // yaw 3 gives Rotate(3), then Rotate(0).
    if (y != lastYawStep) {
        uvDirty = true;
        lastYawStep = y;
        Rotate(static_cast<int>(y));
    }
    yaw = 0.0f;
}

bool CLayerModel::Reset() {
    const float f = fov;
    float next = f;
    // Moves fov one degree per call toward defaultFov, for example 88, 87, 86, 85. resetPending
    // clears on the call that lands within one degree of the default.
    if (f > defaultFov)
        next = f - 1.0f;
    else if (f < defaultFov)
        next = f + 1.0f;
    fov = next;
    if (std::fabs(next - defaultFov) < 1.0f)
        resetPending = false;
    return false;
}

void CLayerModel::Update(bool upsideDown) {
    CShapeModel::Update(upsideDown);
    if (upsideDown != flip) {
        flip = upsideDown;
        uvDirty = true;
        Rotate(static_cast<int>(lastYawStep));
    }
}

void CLayerModel::Rotate(int n) {
    if (base.empty() || tableCount < kRingRows * kRowFloats)
        return;
    if (flip)
        n = -n;
    // Turns of 181 or more wrap around. A step of exactly 180 stays 180, and the modulo by
    // kRingPoints below reduces it to no shift.
    n %= 181;
    std::vector<float>& out = nextIsB ? workB : workA;
    nextIsB = !nextIsB;
    for (int r = 0; r < kRingRows; ++r) {
        const float* in = base.data() + r * kRowFloats;
        float* o = out.data() + r * kRowFloats;
        for (int j = 0; j < kRingPoints; ++j) {
            // Output point j takes input point j + n, wrapped into 0..179. So n = 3 moves point 3
            // to 0, and n = -3 moves point 177 to 0.
            int src = (j + n) % kRingPoints;
            if (src < 0)
                src += kRingPoints;
            o[j * 2] = in[src * 2];
            o[j * 2 + 1] = in[src * 2 + 1];
        }
        // Point 180 repeats point 0, so each row stays a closed ring after the shift.
        o[kRingPoints * 2] = o[0];
        o[kRingPoints * 2 + 1] = o[1];
    }
    std::copy(out.begin(), out.begin() + kRingRows * kRowFloats, base.begin());

    if (flip) {
        for (int r = 0; r < kRingRows; ++r) {
            for (int c = 0; c <= kRingPoints; ++c) {
                // Mirroring reverses both the row order and the point order: mirrored row 0, point
                // 0 comes from base row 48, point 180.
                const int from = (kRingRows - 1 - r) * kRowFloats + (kRingPoints - c) * 2;
                mirrored[r * kRowFloats + c * 2] = base[from];
                mirrored[r * kRowFloats + c * 2 + 1] = base[from + 1];
            }
        }
        ComputeUv(mirrored.data());
    } else {
        ComputeUv(base.data());
    }
}
