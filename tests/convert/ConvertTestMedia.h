#pragma once
// Test media and inspection helpers of the converter tests: camera videos made with the ffmpeg
// command and a calibration record embedded by the record writer, ffprobe queries, decoded frames,
// a box walker, and PSNR.

#include "support/Process.h"
#include "support/TempFolder.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace convert_test {

// A fresh private folder for one test (removed with its files by the destructor).
using ScratchDir = orbi::test::TempFolder;

// Runs a program (no shell) and returns its exit status; stdout goes to *out when given.
inline int Run(const std::vector<std::string>& args, std::string* out = nullptr) {
    return orbi::test::RunProcess(args, out);
}

struct CameraVideo {
    int cameraType = 2;
    int width = 640;
    int height = 320;
    double seconds = 1.0;
    int fps = 30;
    bool audio = true;
};
// Writes a camera video (moving test pattern, 440 Hz sine) carrying a calibration record for the
// given camera type (the record writer's default double-fisheye lens, or a centred single-fisheye
// circle). Returns an empty string on success, else what failed.
std::string MakeCameraVideo(const std::string& path, const CameraVideo& video);
// A camera video whose frames are projected by the projector tool from the moving test panorama
// (phase = frame / frames) of panoWidth x panoWidth/2; the camera frame is video.width x video.height
// (double fisheye: 2:1; single fisheye: e.g. 4:3). Uses the projector's default lenses.
std::string MakeProjectedCameraVideo(const std::string& path, const CameraVideo& video, int panoWidth);
// The panorama of frame `index` of such a video.
struct Frame;
Frame TestPanoramaFrame(int panoWidth, int index, int frames);

// A plain (not camera) video of the same kind.
std::string MakePlainVideo(const std::string& path, const CameraVideo& video);

// ffprobe: the key=value lines of -show_entries for one stream selector ("v:0", "a:0") or "format".
std::map<std::string, std::string> ProbeEntries(const std::string& path, const std::string& selector,
                                                const std::string& entries, bool countPackets = false);
// The raw ffprobe -show_streams output of the first video stream, side data included.
std::string ProbeVideoStreamText(const std::string& path);

struct Frame {
    int width = 0, height = 0;
    int64_t ptsMs = 0;
    std::vector<uint8_t> y, cb, cr; // packed planes
};
// Decodes every video frame of `path` to packed YCbCr 4:2:0 (converted when the stream is not).
std::vector<Frame> DecodeFrames(const std::string& path);

// True when moov/trak[0] holds the spherical v1 uuid box; `xml` receives its payload.
bool FirstTrackHasSphericalUuid(const std::string& path, std::string* xml = nullptr);

// Luma PSNR over the pixels whose mask is non-zero (mask may be empty: all pixels).
double LumaPsnr(const Frame& a, const Frame& b, const std::vector<uint8_t>& mask = {});

bool FileExists(const std::string& path);
std::vector<std::string> ListDir(const std::string& dir);

} // namespace convert_test
