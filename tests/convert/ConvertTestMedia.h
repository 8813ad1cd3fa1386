#pragma once
// Checks of the converter tests on the files a job wrote: decoded frames against the test panorama,
// the spherical box, PSNR, folder listings. The media themselves come from tests/support.

#include "support/CameraVideo.h"
#include "support/MediaProbe.h"
#include "support/Process.h"
#include "support/TempFolder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace convert_test {

// The command-line suite still reaches the support helpers through this namespace, under their
// earlier names; it moves to them directly next.
using namespace orbi::test;
using ScratchDir = orbi::test::TempFolder;
inline int Run(const std::vector<std::string>& args, std::string* out = nullptr) {
    return orbi::test::RunProcess(args, out);
}

struct Frame {
    int width = 0, height = 0;
    int64_t ptsMs = 0;
    std::vector<uint8_t> y, cb, cr; // packed planes
};

// The panorama of frame `index` of a projected camera video (support/CameraVideo.h) of `frames`.
Frame TestPanoramaFrame(int panoWidth, int index, int frames);

// Decodes every video frame of `path` to packed YCbCr 4:2:0 (converted when the stream is not).
std::vector<Frame> DecodeFrames(const std::string& path);

// True when moov/trak[0] holds the spherical v1 uuid box; `xml` receives its payload.
bool FirstTrackHasSphericalUuid(const std::string& path, std::string* xml = nullptr);

// Luma PSNR over the pixels whose mask is non-zero (mask may be empty: all pixels).
double LumaPsnr(const Frame& a, const Frame& b, const std::vector<uint8_t>& mask = {});

bool FileExists(const std::string& path);
std::vector<std::string> ListDir(const std::string& dir);

} // namespace convert_test
