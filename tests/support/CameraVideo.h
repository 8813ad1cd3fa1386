// Camera videos for the tests and the benchmarks: a generated clip carrying the calibration record
// the cameras write (record writer), or frames projected from the moving test panorama.
#pragma once

#include <string>

namespace orbi::test {

struct CameraVideo {
    int cameraType = 2; // 1: single fisheye, 2: double fisheye
    int width = 640;
    int height = 320;
    double seconds = 1.0;
    int fps = 30;
    bool audio = true;
    int audioChannels = 1;
};

// Writes a camera video (moving test pattern, 440 Hz sine, a key frame every 10 frames) carrying a
// calibration record for the camera type: the record writer's default double-fisheye lens, or a
// centred single-fisheye circle. Returns an empty string on success, else what failed.
[[nodiscard]] std::string MakeCameraVideo(const std::string& path, const CameraVideo& video);

// The same clip without a record: a plain video.
[[nodiscard]] std::string MakePlainVideo(const std::string& path, const CameraVideo& video);

// A camera video whose frames are projected by the projector from the moving test panorama
// (phase = frame / frames) of panoWidth x panoWidth/2; the camera frame is video.width x video.height
// (double fisheye: 2:1; single fisheye: e.g. 4:3). Uses the projector's default lenses.
[[nodiscard]] std::string MakeProjectedCameraVideo(const std::string& path, const CameraVideo& video,
                                                   int panoWidth);

} // namespace orbi::test
