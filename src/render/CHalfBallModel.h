#pragma once

#include "render/CShapeModel.h"

// The 96-degree cap (49 x 181 vertices, radius 1, polar axis y) textured from a single-fisheye lens
// table. CIndomeModel shares the geometry with a camera confined inside the dome.
class CHalfBallModel : public CShapeModel {
public:
    explicit CHalfBallModel(float diagonal);

    void Build(const float* lensA, int count, int frameWidth, int frameHeight, const float* lensB) override;
    void NormalizeYaw() override;
    void NormalizePitch() override;
    bool Reset() override;

    float defaultPitch = 90.0f;
    RelaxedValue<bool> upsideDown{false};
};
