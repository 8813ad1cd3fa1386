#pragma once

#include "render/CShapeModel.h"

// The full sphere of the Sphere, Tile and Planet modes. Equirectangular layout: radius 0.9, polar axis
// y, 92 x 181 vertices. Double-fisheye layout: radius 1, polar axis x (x is the cosine of the angle
// from lens A's axis, used by the blending shader), 91 x 181 vertices textured from both lens tables.
class CBallModel final : public CShapeModel {
public:
    explicit CBallModel(float diagonal);

    void Build(const float* lensA, int count, int frameWidth, int frameHeight, const float* lensB) override;
    void NormalizeYaw() override;
    void NormalizePitch() override;
    bool Reset() override;
    void SetEyeDistance(float z) override { eyeZ = z; }

    float defaultPitch = 0.0f;
    RelaxedValue<bool> upsideDown{false};
    bool pitchLimit = false; // Tile: pitch within [-90, 90] ([90, 270] upside down)
    bool planet = false;     // Planet: the reset pitch is lowered by 90
};
