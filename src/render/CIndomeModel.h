#pragma once

#include "render/CHalfBallModel.h"

// The cap seen from inside: pitch within [5, 65] ([115, 175] upside down), reset to 0 (180).
class CIndomeModel final : public CHalfBallModel {
public:
    explicit CIndomeModel(float diagonal);

    void NormalizePitch() override;
    bool Reset() override;
};
