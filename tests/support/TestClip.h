// Clips and photos made from ffmpeg's generated sources (lavfi) for the tests and the benchmarks.
#pragma once

#include <string>
#include <utility>

namespace orbi::test {

// What MakeTestClip writes: `seconds` of the lavfi `source` at width x height and `fps`, 4:2:0.
struct TestClip {
    TestClip() = default;
    TestClip(int width_, int height_, double seconds_, int fps_, std::string source_ = "testsrc2")
        : width(width_), height(height_), seconds(seconds_), fps(fps_), source(std::move(source_)) {}

    int width = 320;
    int height = 240;
    double seconds = 1.0;
    int fps = 25;
    std::string source = "testsrc2"; // a lavfi video source taking size, rate and duration
    bool audio = false;              // a 440 Hz sine at 48 kHz, AAC
    int audioChannels = 1;           // the sine on every channel
    int keyInterval = 0;             // frames between key frames; 0: the encoder's default
    std::string codec = "libx264";   // libx264 runs with the ultrafast preset
    std::string bitrate;             // "-b:v" value, e.g. "40M"; empty: the encoder's default
    bool faststart = false;          // moov before mdat
    std::string filter;              // lavfi filters after the source, e.g. "geq=lum=16+2*N"
    bool lossless = false;           // libx264 at quantiser 0: every sample value kept
};

// Writes `clip` to `path` (the container follows the extension), replacing a file there. Returns an
// empty string on success, else what failed.
[[nodiscard]] std::string MakeTestClip(const std::string& path, const TestClip& clip);

// Writes one frame of the lavfi `source` at width x height as a baseline 4:2:0 JPEG; "" on success.
[[nodiscard]] std::string MakeTestPhoto(const std::string& path, int width, int height,
                                        const std::string& source = "testsrc2");

} // namespace orbi::test
