#pragma once

#include "render/RelaxedValue.h"

#include <cstdint>
#include <vector>

// A projection mesh with its own virtual camera. Geometry: positions (3 floats per vertex, model
// space), uvA/uvB (2 floats per vertex, texture space 0..1 with v = 0 at the picture's top row) and a
// 16-bit triangle list of 6 indices per grid cell. Camera: vertical field of view, yaw about y and
// pitch about x in degrees, the eye at (0, 0, eyeZ) looking at the origin, inertia in degrees per frame.
//
// Threads: Build runs on the user-interface thread while nothing draws. The camera values are written
// by the user-interface thread (interaction) and read/normalised by the drawing thread (Update) with
// no lock; each is an independent relaxed value.
//
// Lens tables: 181 (x, y) source-pixel pairs per row, row after row (18,824 floats for the full table);
// pairs are divided by the frame size to become texture coordinates.
class CShapeModel {
public:
    static constexpr int kLensTableRowPairs = 181;
    static constexpr int kLensTableFloats = 18824;

    CShapeModel(float diagonal, int cols, int rows);
    virtual ~CShapeModel();
    CShapeModel(const CShapeModel&) = delete;
    CShapeModel& operator=(const CShapeModel&) = delete;

    virtual float GetYaw() const { return yaw; }
    virtual float GetPitch() const { return pitch; }
    // Fills positions and texture coordinates and rebuilds the index list. lensA/lensB may be null.
    virtual void Build(const float* lensA, int count, int frameWidth, int frameHeight, const float* lensB);
    virtual void NormalizeYaw() {}
    virtual void NormalizePitch() {}
    virtual bool Reset() { return false; }
    // Sets the field of view, clamped into [minFov, maxFov]; cancels a pending reset.
    virtual void SetFov(float value);
    // The per-frame camera step: pending reset, inertia decay, normalisation.
    virtual void Update(bool upsideDown);
    virtual void SetEyeDistance(float) {}

    int VertexCount() const { return (rows + 1) * (cols + 1); }
    // Rows of cells covered by the built index list.
    int GridRows() const { return cols > 0 ? indexCount / (cols * 6) : 0; }

    // The triangle list of the same grid over every step-th vertex row and column (the last row and
    // column always included): the same surface with about step x step fewer triangles, for views
    // whose cells would otherwise be only a few pixels wide. step 1 gives the full list.
    static void GridIndices(int gridRows, int cols, int step, std::vector<uint16_t>& out);

    std::vector<uint16_t> indices;
    int indexCount = 0; // 0 until built: an unbuilt mesh draws nothing
    std::vector<float> uvA;
    std::vector<float> uvB; // only the sphere allocates it
    std::vector<float> positions;

    RelaxedValue<float> fov{90.0f};
    RelaxedValue<float> yaw{0.0f};
    RelaxedValue<float> pitch{0.0f};
    float eyeZ = -1.3f;
    RelaxedValue<float> diag{0.0f};
    RelaxedValue<float> velYaw{0.0f};
    RelaxedValue<float> velPitch{0.0f};
    RelaxedValue<float> halfDiag{0.0f};
    float nearPlane = 0.1f;
    RelaxedValue<bool> resetPending{false};

    float maxFov = 120.0f;
    float minFov = 60.0f;
    float defaultFov = 90.0f;
    int16_t cols;
    int16_t rows;

protected:
    // The shared triangle list over R grid rows of `cols` cells.
    void BuildIndexList(int gridRows);
    // Angles of the mesh formulas.
    static constexpr double kPi = 3.1415926;
    static constexpr double k2Pi = 6.2831852;
    static constexpr double kHalfPi = 1.5707963;
};

// Integer part (toward zero) modulo 360, keeping the sign: the whole-degree normalisation.
float WholeDegreesMod360(float v);
