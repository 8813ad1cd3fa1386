#pragma once

#include <cstdint>
#include <optional>

class CShapeModel;

// The rules that turn mouse input into camera changes of the current mesh. Pure functions on plain
// values so they are tested headless; the engine keeps the pending values and calls the Apply*
// functions from its render tick on the user-interface thread.
namespace view {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
};

inline constexpr float kZoomStepDeg = 10.0f;
inline constexpr float kDragFactor = 5.0f;

// Drag step of a mouse move (window pixels): left motion gives positive x, downward positive y.
Vec2 DragStep(float lastX, float lastY, float x, float y);

// Fling speed of a release, in window pixels per second. A release in the same millisecond as the
// press (or a clock that went backwards) has no defined speed: no fling.
std::optional<Vec2> FlingSpeed(float pressX, float pressY, float x, float y, int64_t elapsedMs);

// Zoom target of one wheel notch: the current field of view (defaultFov without a mesh) minus 10 for a
// negative wheel value, plus 10 otherwise. The mesh's SetFov clamps it to the mode's limits.
float ZoomTarget(const CShapeModel* current, float defaultFov, int wheelValue);

// Window diagonal in pixels.
float Diagonal(int width, int height);

// A drag of (dx, dy): yaw and pitch move by 60 degrees per half diagonal; cancels a pending reset.
void ApplyDrag(CShapeModel& mesh, Vec2 step, float diagonal);
// A fling of (vx, vy) px/s: speeds become v / diagonal degrees per frame; in the in-dome mode
// (appliedMode 4) only the horizontal speed is taken.
void ApplyFling(CShapeModel& mesh, Vec2 speed, float diagonal, int appliedMode);
// Reset request: speeds stop, the mesh restores its defaults at its next Update. Returns the new zoom
// target (the mesh's current field of view).
float RequestReset(CShapeModel& mesh);

} // namespace view
