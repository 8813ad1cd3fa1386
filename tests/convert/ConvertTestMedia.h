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

// Decodes the first sound stream of `path` as a player does (the demuxer's edit list applied: priming
// and other samples outside the edits are decoded but dropped), as float samples, channels
// interleaved. `channels` receives the channel count. Empty when there is no sound.
std::vector<float> DecodeSound(const std::string& path, int* channels = nullptr);

// Compares `count` samples of `a` from `fromA` with those of `b` from `fromB`; an empty string when
// none differs by more than `tolerance`, else where and by how much. Decoding from another packet
// than the stream's first leaves the last bits of noise-filled bands different (the decoder draws
// them from a running generator), hence the default; a frame decoded without the one before it is
// off by the signal's size.
std::string SoundDifference(const std::vector<float>& a, size_t fromA, const std::vector<float>& b,
                            size_t fromB, size_t count, float tolerance = 1e-3f);

// True when moov/trak[0] holds the spherical v1 uuid box; `xml` receives its payload.
bool FirstTrackHasSphericalUuid(const std::string& path, std::string* xml = nullptr);

// Luma PSNR over the pixels whose mask is non-zero (mask may be empty: all pixels).
double LumaPsnr(const Frame& a, const Frame& b, const std::vector<uint8_t>& mask = {});

bool FileExists(const std::string& path);
std::vector<std::string> ListDir(const std::string& dir);

} // namespace convert_test
