/*
 * The base projection mesh: the constructor sizes the vertex and index storage for a grid of cols
 * x rows cells, Build fills nothing, and BuildIndexList and GridIndices write the grid's triangle
 * list in full or thinned with the same winding. The camera side is a per-frame step: SetFov
 * clamps and cancels a pending reset, and Update runs the pending reset, decays the inertia and
 * advances yaw and pitch through the normalisation hooks.
 */
#include "render/CShapeModel.h"

#include <algorithm>
#include <cmath>

CShapeModel::CShapeModel(float diagonal, int cols_, int rows_)
    : diag(diagonal), halfDiag(diagonal * 0.5f), cols(static_cast<int16_t>(cols_)),
      rows(static_cast<int16_t>(rows_)) {
    // A grid of cols x rows cells has (cols + 1) x (rows + 1) vertices: cols 4, rows 2 gives 15
    // vertices, 45 position floats, 30 uvA floats and 48 indices, all zero until a Build fills
    // them.
    const size_t vertices = static_cast<size_t>(rows + 1) * static_cast<size_t>(cols + 1);
    positions.assign(vertices * 3, 0.0f);
    uvA.assign(vertices * 2, 0.0f);
    indices.assign(static_cast<size_t>(rows) * static_cast<size_t>(cols) * 6, 0);
}

CShapeModel::~CShapeModel() = default;

// The base mesh builds nothing, so its indexCount stays 0 and it draws no triangles.
void CShapeModel::Build(const float*, int, int, int, const float*) {}

void CShapeModel::SetFov(float value) {
    // Cleared first, so a reset asked for earlier does not run at the next Update and undo this
    // field of view.
    resetPending = false;
    float f = value;
    // With minFov 60 and maxFov 120, a value of 130 is stored as 120 and 40 as 60.
    if (f < minFov)
        f = minFov;
    if (f > maxFov)
        f = maxFov;
    fov = f;
}

void CShapeModel::Update(bool) {
    if (resetPending)
        Reset();
    for (RelaxedValue<float>* vel : {&velYaw, &velPitch}) {
        // Read once into a local because the user-interface thread may write the velocity at the
        // same time.
        const float v = *vel;
        // Under 0.1 degree per frame either way it stops; otherwise it keeps 98 % a frame, so 1.0
        // becomes 0.98, then 0.9604, and reaches the stop after about 114 frames.
        if (v > -0.1f && v < 0.1f)
            *vel = 0.0f;
        else
            *vel = v * 0.98f;
    }
    // The angles move by the already decayed velocity; the hooks then normalise them, and they do
    // nothing in the base mesh.
    yaw = yaw + velYaw;
    NormalizeYaw();
    pitch = pitch + velPitch;
    NormalizePitch();
}

void CShapeModel::BuildIndexList(int gridRows) {
    // The list only grows, never shrinks; indexCount alone says how much of it is in use.
    const size_t needed = static_cast<size_t>(gridRows) * static_cast<size_t>(cols) * 6;
    if (indices.size() < needed)
        indices.resize(needed);
    size_t n = 0;
    for (int j = 0; j < gridRows; ++j) {
        for (int k = 0; k < cols; ++k) {
            // Row j starts at vertex j * (cols + 1): with cols 4, the cell at j 1, k 2 has b 7 and
            // next 12 and gives the triangles (7, 8, 12) and (12, 8, 13).
            const uint16_t b = static_cast<uint16_t>(j * (cols + 1) + k);
            const uint16_t next = static_cast<uint16_t>(b + cols + 1);
            indices[n++] = b;
            indices[n++] = static_cast<uint16_t>(b + 1);
            indices[n++] = next;
            indices[n++] = next;
            indices[n++] = static_cast<uint16_t>(b + 1);
            indices[n++] = static_cast<uint16_t>(next + 1);
        }
    }
    indexCount = static_cast<int>(n);
}

void CShapeModel::GridIndices(int gridRows, int cols, int step, std::vector<uint16_t>& out) {
    out.clear();
    // A non-positive size or a step under 1 leaves the list empty.
    if (gridRows <= 0 || cols <= 0 || step < 1)
        return;
    const int stride = cols + 1;
    for (int j = 0; j < gridRows; j += step) {
        // The last band is clamped to the grid's edge: with gridRows 5, cols 4 and step 2, the
        // rows start at 0, 2, 4 and end at 2, 4, 5, and the columns run 0 to 2 and 2 to 4, giving
        // 6 cells and 36 indices where the full list has 120.
        const int j2 = std::min(j + step, gridRows);
        for (int k = 0; k < cols; k += step) {
            const int k2 = std::min(k + step, cols);
            const auto b = static_cast<uint16_t>(j * stride + k);
            const auto right = static_cast<uint16_t>(j * stride + k2);
            const auto below = static_cast<uint16_t>(j2 * stride + k);
            const auto diagonal = static_cast<uint16_t>(j2 * stride + k2);
            // The winding of BuildIndexList, so face culling keeps the same side.
            out.insert(out.end(), {b, right, below, below, right, diagonal});
        }
    }
}

float WholeDegreesMod360(float v) {
    // The integer part fits comfortably: camera angles stay within a few turns of zero.
    return std::fmod(std::trunc(v), 360.0f);
}
