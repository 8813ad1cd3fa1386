#pragma once
// Parses the ffmpeg-style argument vectors handed to synth_trans into a job description.
// Pure function of its input: no file is touched, nothing is kept.

#include <cstdint>
#include <string>

namespace orbi::convert {

enum class JobKind { Stitch, Merge };

struct StitchOptions {
    std::string input;
    std::string output;
    int64_t startUs = 0;     // "-ss": where the requested span begins, microseconds
    int64_t durationUs = -1; // "-t": length of the span, microseconds; -1 = to the end of the input
    int64_t bitRate = 0;     // "-b:v": bits per second; 0 = encoder default
    int frameRateNum = 0;    // "-r": output frame rate as a fraction; 0 = keep the input's timing
    int frameRateDen = 1;
    std::string profile; // "-profile:v"; empty = encoder default
    std::string preset;  // "-preset"; empty = encoder default
    int refs = -1;       // "-refs"; -1 = encoder default
    int bFrames = -1;    // "-bf"; -1 = encoder default
};

struct MergeOptions {
    std::string list; // concat list file
    std::string output;
};

struct ParsedJob {
    JobKind kind = JobKind::Stitch;
    StitchOptions stitch;
    MergeOptions merge;
};

// Result of parsing: ok, or the reason in words (for diagnostics; callers map !ok to the
// bad-arguments code).
struct ParseResult {
    bool ok = false;
    std::string error;
};

// argv[0] is the program name; its text is not looked at, but it must be there. The output path is the
// last element. Unknown options, options without their value, null or empty entries, malformed values and
// a vector that is neither form fail.
[[nodiscard]] ParseResult ParseConvertArguments(int argc, const char* const* argv, ParsedJob& job);

// "HH:MM:SS", "HH:MM:SS.fff", "MM:SS" or plain seconds "12.5" → microseconds; false when malformed
// or negative.
[[nodiscard]] bool ParseTimeText(const std::string& text, int64_t& microseconds);

// "4096k", "10000k", "20M", "800000" → bits per second (k = 1000, M = 1000000); false when malformed.
[[nodiscard]] bool ParseBitRateText(const std::string& text, int64_t& bitsPerSecond);

// "15", "29.97", "30000/1001" → positive fraction; false when malformed.
[[nodiscard]] bool ParseFrameRateText(const std::string& text, int& num, int& den);

} // namespace orbi::convert
