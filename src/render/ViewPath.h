#pragma once
// A camera path over time for exporting a view of a video: keyframes (time, yaw, pitch, field of view)
// with smooth motion between them. Each channel follows a monotone cubic through its keyframes
// (Fritsch-Carlson tangents, zero tangents at the first and last keyframe): the path passes through
// every keyframe at its time, its speed has no jump there, and it never overshoots a keyframe's value
// between two keyframes. Yaw turns the short way: each keyframe's yaw is taken within 180 degrees of
// the one before it. Before the first keyframe and after the last the view holds still.
// Plain data; no threads.

#include <string>
#include <vector>

struct ViewKey {
    double time = 0;  // seconds
    double yaw = 0;   // degrees
    double pitch = 0; // degrees
    double fov = 0;   // degrees
};

class ViewPath {
public:
    // keys: at least one, times strictly increasing (Parse guarantees it).
    explicit ViewPath(std::vector<ViewKey> keys);

    // Reads "time,yaw,pitch,fov" lines (seconds and degrees; fov may be left out, giving
    // `defaultFov`). Blank lines and lines starting with '#' are skipped, and so is a first line that
    // names the columns. False with "line N: reason" in `error` for anything else, for times that do not
    // increase, a field of view outside (0, 180) and a text without keyframes.
    [[nodiscard]] static bool Parse(const std::string& text, double defaultFov, std::vector<ViewKey>& keys,
                                    std::string& error);

    // The view at `time`: yaw in (-180, 180], pitch and fov as eased.
    [[nodiscard]] ViewKey At(double time) const;

    const std::vector<ViewKey>& Keys() const { return keys_; }

private:
    std::vector<ViewKey> keys_; // yaw unwrapped
    // Tangents (units per second) of yaw, pitch and fov at each keyframe.
    std::vector<double> slopeYaw_, slopePitch_, slopeFov_;
};
