#pragma once

#include "render/CShapeModel.h"

// The single-fisheye ring unrolled into two stacked strips (80 x 91 vertices, a flat panel at z = 0).
// Turning is done on the texture coordinates: each yaw step rotates the ring by that many table columns
// (2 degrees each); the direction toggle mirrors it. GetYaw is always 0, GetPitch always 180. When the
// coordinates change, uvDirty is set and the drawing thread re-feeds them and clears it.
class CLayerModel final : public CShapeModel {
public:
    explicit CLayerModel(float diagonal);

    float GetYaw() const override { return 0.0f; }
    float GetPitch() const override { return 180.0f; }
    void Build(const float* lensA, int count, int frameWidth, int frameHeight, const float* lensB) override;
    void NormalizeYaw() override;
    void NormalizePitch() override { pitch = 180.0f; }
    bool Reset() override;
    void Update(bool upsideDown) override;

    // Turns the ring by n columns (accumulating) and recomputes uvA.
    void Rotate(int n);

    int frameWidth = 0;
    int frameHeight = 0;
    bool flip = false;
    bool uvDirty = false;
    float lastYawStep = 0.0f;
    std::vector<float> base; // working copy of the lens table, rotations accumulated
    std::vector<float> workA;
    std::vector<float> workB;
    std::vector<float> mirrored;
    bool nextIsB = false;
    int tableCount = 0;

    static constexpr int kRingRows = 49;

private:
    void ComputeUv(const float* table);
};
