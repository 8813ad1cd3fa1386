#include "converter/StitchArguments.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace orbi::converter {

StitchSpan StitchArguments::SpanOf(int startPercent, int endPercent, int64_t durationMs) {
    StitchSpan span;
    if (durationMs <= 0) {
        return span;
    }
    const int64_t start = std::clamp(startPercent, 0, 100);
    const int64_t end = std::clamp(endPercent, static_cast<int>(start), 100);
    const int64_t startMs = start * durationMs / 100;
    const int64_t endMs = (end * durationMs + 99) / 100;
    span.startMs = startMs / 1000 * 1000;
    span.spanMs = (endMs - span.startMs + 999) / 1000 * 1000;
    return span;
}

std::string StitchArguments::ClockText(int64_t ms) {
    if (ms < 0) {
        ms = 0;
    }
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02" PRId64 ":%02" PRId64 ":%02" PRId64, ms / 3600000, ms / 60000 % 60,
                  ms / 1000 % 60);
    return buf;
}

std::vector<std::string> StitchArguments::Build(int quality, const std::string& input,
                                                const std::string& output, const StitchSpan& span) {
    std::vector<std::string> args = {"ffmpeg", "-d"};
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
