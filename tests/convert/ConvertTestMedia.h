#pragma once
// Checks of the converter tests on the files a job wrote: decoded frames against the test panorama,
// the spherical box, PSNR, folder listings. The media themselves come from tests/support.

#include <cstdint>
#include <string>
#include <vector>

namespace convert_test {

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
