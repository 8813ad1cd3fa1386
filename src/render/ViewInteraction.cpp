/*
 * Turns mouse positions, press-to-release times and wheel notches into camera changes on a
 * CShapeModel. DragStep and FlingSpeed give a step or a per-second speed in window pixels.
 * ApplyDrag and ApplyFling scale those by the window diagonal from Diagonal. Each Apply call
 * stores diag and halfDiag on the mesh before anything else, even when it then returns early.
 */
#include "render/ViewInteraction.h"

#include "render/CShapeModel.h"

#include <cmath>

namespace view {

Vec2 DragStep(float lastX, float lastY, float x, float y) {
    return {(lastX - x) * kDragFactor, (y - lastY) * kDragFactor};
}

std::optional<Vec2> FlingSpeed(float pressX, float pressY, float x, float y, int64_t elapsedMs) {
    if (elapsedMs <= 0)
        return std::nullopt;
    const float t = static_cast<float>(elapsedMs);
    // Example: a release 200 px left of the press, 250 ms after it, gives x = 200 * 1000 / 250 =
    // 800 px/s.
    return Vec2{(pressX - x) * 1000.0f / t, (y - pressY) * 1000.0f / t};
}

float ZoomTarget(const CShapeModel* current, float defaultFov, int wheelValue) {
    const float fov = current ? static_cast<float>(current->fov) : defaultFov;
    return wheelValue < 0 ? fov - kZoomStepDeg : fov + kZoomStepDeg;
}

float Diagonal(int width, int height) {
    return std::sqrt(static_cast<float>(width) * static_cast<float>(width) +
                     static_cast<float>(height) * static_cast<float>(height));
}

void ApplyDrag(CShapeModel& mesh, Vec2 step, float diagonal) {
    mesh.diag = diagonal;
    mesh.halfDiag = diagonal * 0.5f;
    if (diagonal <= 0.0f)
        return; // a window of no size gives no meaningful turn
    mesh.resetPending = false;
    const float half = mesh.halfDiag;
    // Example: with diagonal 1000 (half 500), a 10 px move gives step.x 50, so yaw grows by 50 *
    // 60 / 500 = 6 degrees.
    mesh.yaw = mesh.yaw + step.x * 60.0f / half;
    mesh.pitch = mesh.pitch + step.y * 60.0f / half;
}

void ApplyFling(CShapeModel& mesh, Vec2 speed, float diagonal, int appliedMode) {
    mesh.diag = diagonal;
    mesh.halfDiag = diagonal * 0.5f;
    if (diagonal <= 0.0f || !std::isfinite(speed.x) || !std::isfinite(speed.y))
        return;
    mesh.resetPending = false;
    mesh.velYaw = speed.x / diagonal;
    // In mode 4, velPitch keeps whatever value it had; it is not zeroed.
    if (appliedMode != 4)
        mesh.velPitch = speed.y / diagonal;
}

float RequestReset(CShapeModel& mesh) {
    mesh.velYaw = 0.0f;
    mesh.velPitch = 0.0f;
    mesh.resetPending = true;
    // The fov is returned so the caller can make it the zoom target.
    return mesh.fov;
}

} // namespace view
