// The converter library's argument vector of one video stitching job, and the part of the video it
// covers.
//
// The selected range comes from the preview panel in milliseconds, cut at any frame; the converter
// takes "hh:mm:ss" with a fraction of a second where there is one, so the stitched part is exactly
// the selection.
//
// Pure functions; no Qt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orbi::converter {

struct StitchSpan {
    int64_t startMs = 0;
    int64_t spanMs = -1; // -1: to the end of the input (duration unknown)
};

class StitchArguments {
public:
    // Quality indexes of the quality box.
    static constexpr int kLow = 0;
    static constexpr int kMedium = 1;
    static constexpr int kHigh = 2;

    // The span for a selection of [startMs, endMs] of a video of durationMs, clamped into the video;
    // an end of 0 or less means the end of the video. A duration of 0 or less (the preview never
    // played the file) selects the whole input.
    [[nodiscard]] static StitchSpan SpanOf(int64_t startMs, int64_t endMs, int64_t durationMs);

    // "%02d:%02d:%02d" of a millisecond count (hours not wrapped), followed by ".%03d" when it does
    // not fall on a whole second.
    [[nodiscard]] static std::string ClockText(int64_t ms);

    // "ffmpeg" "-d" "-ss" START "-i" IN "-t" SPAN "-b:v" RATE, the quality's options, OUT.
    // Low: 4096k at 15 frames per second, main profile, veryfast, 1 reference, no B-frames;
    // Medium: 10000k, main, veryfast, 2 references, 1 B-frame; High (any other index): 20000k and
    // nothing else. Without a known span "-ss" and "-t" are left out.
    [[nodiscard]] static std::vector<std::string> Build(int quality, const std::string& input,
                                                        const std::string& output, const StitchSpan& span);
    // 1 for the High quality, else 0 (the converter's highQuality flag).
    [[nodiscard]] static int HighQuality(int quality) {
        return quality == kLow || quality == kMedium ? 0 : 1;
    }
};

} // namespace orbi::converter
