/*
 * Turns a preview selection into a span clamped into the video, formats millisecond counts as
 * clock text, and builds the converter's argument vector. Build calls ClockText for both "-ss" and
 * "-t". SpanOf gives a spanMs of 0 or more whenever the duration is positive, so only the default
 * span of -1 leaves the range options out.
 */
#include "converter/StitchArguments.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace orbi::converter {

StitchSpan StitchArguments::SpanOf(int64_t startMs, int64_t endMs, int64_t durationMs) {
    StitchSpan span;
    if (durationMs <= 0) {
        return span;
    }
    span.startMs = std::clamp<int64_t>(startMs, 0, durationMs);
    // Example: start 5000, end 0, duration 60000 gives end 60000 and span 55000; an end of 3000
    // below that start is raised to 5000, giving span 0.
    const int64_t end = endMs <= 0 ? durationMs : std::clamp<int64_t>(endMs, span.startMs, durationMs);
    span.spanMs = end - span.startMs;
    return span;
}

std::string StitchArguments::ClockText(int64_t ms) {
    if (ms < 0) {
        ms = 0;
    }
    char buf[48];
    const int n = std::snprintf(buf, sizeof buf, "%02" PRId64 ":%02" PRId64 ":%02" PRId64, ms / 3600000,
                                ms / 60000 % 60, ms / 1000 % 60);
    // Example: 3723450 gives "01:02:03" then ".450", while 3723000 stays "01:02:03"; n > 0 keeps
    // the offset into buf valid.
    if (ms % 1000 != 0 && n > 0) {
        std::snprintf(buf + n, sizeof buf - size_t(n), ".%03" PRId64, ms % 1000);
    }
    return buf;
}

std::vector<std::string> StitchArguments::Build(int quality, const std::string& input,
                                                const std::string& output, const StitchSpan& span) {
    std::vector<std::string> args = {"ffmpeg", "-d"};
    // A span of 0 still counts as ranged and passes "-t 00:00:00".
    const bool ranged = span.spanMs >= 0;
    if (ranged) {
        args.insert(args.end(), {"-ss", ClockText(span.startMs)});
    }
    args.insert(args.end(), {"-i", input});
    if (ranged) {
        args.insert(args.end(), {"-t", ClockText(span.spanMs)});
    }
    args.push_back("-b:v");
    if (quality == kLow) {
        args.insert(args.end(), {"4096k", "-r", "15", "-profile:v", "main", "-preset", "veryfast", "-refs",
                                 "1", "-bf", "0"});
    } else if (quality == kMedium) {
        args.insert(args.end(),
                    {"10000k", "-profile:v", "main", "-preset", "veryfast", "-refs", "2", "-bf", "1"});
    } else {
        args.push_back("20000k");
    }
    args.push_back(output);
    return args;
}

} // namespace orbi::converter
