/*
 * Keeps the cap's camera inside the dome by clamping pitch before wrapping, and clears the turning
 * velocities on reset.
 */
#include "render/CIndomeModel.h"

CIndomeModel::CIndomeModel(float diagonal) : CHalfBallModel(diagonal) {
    pitch = 0.0f;
}

void CIndomeModel::NormalizePitch() {
    float p = pitch;
    // For example, pitch 70 becomes 65 and pitch 100 upside down becomes 115.
    if (upsideDown) {
        if (p > 175.0f)
            p = 175.0f;
        if (p <= 115.0f)
            p = 115.0f;
    } else {
        if (p < 5.0f)
            p = 5.0f;
        if (p > 65.0f)
            p = 65.0f;
    }
    pitch = WholeDegreesMod360(p);
}

bool CIndomeModel::Reset() {
    fov = defaultFov;
    yaw = 0.0f;
    pitch = upsideDown ? 180.0f : 0.0f;
    resetPending = false;
    velYaw = 0.0f;
    velPitch = 0.0f;
    return false;
}
