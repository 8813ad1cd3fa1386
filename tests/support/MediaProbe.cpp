/*
 * Runs ffprobe as a child process and turns its default-format output into key=value maps;
 * ProbeTrackSpan combines three such probes into a duration and start times, and
 * ProbeVideoStreamText returns the raw stream dump.
 */
#include "support/MediaProbe.h"

#include "support/Process.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace orbi::test {

std::map<std::string, std::string> ProbeEntries(const std::string& path, const std::string& selector,
                                                const std::string& entries, bool countPackets) {
    std::vector<std::string> args = {"ffprobe", "-v", "error"};
    if (countPackets) {
        args.push_back("-count_packets");
    }
    // "format" asks for container entries; any other selector is passed to -select_streams.
    if (selector == "format") {
        args.insert(args.end(), {"-show_entries", "format=" + entries});
    } else {
        args.insert(args.end(), {"-select_streams", selector, "-show_entries", "stream=" + entries});
    }
    args.insert(args.end(), {"-of", "default=noprint_wrappers=1", path});
    std::string out;
    std::map<std::string, std::string> result;
    if (RunProcess(args, &out) != 0) {
        return result;
    }
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        // Only the first value of a repeated key is kept, and lines without '=' are skipped.
        if (eq != std::string::npos && !result.count(line.substr(0, eq))) {
            result[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return result;
}

TrackSpan ProbeTrackSpan(const std::string& path) {
    auto seconds = [](const std::map<std::string, std::string>& entries, const char* key) {
        const auto it = entries.find(key);
        // A missing key or N/A maps to -1; text that strtod cannot parse becomes 0.
        return it == entries.end() || it->second == "N/A" ? -1.0 : std::strtod(it->second.c_str(), nullptr);
    };
    TrackSpan span;
    span.duration = seconds(ProbeEntries(path, "format", "duration"), "duration");
    span.videoStart = seconds(ProbeEntries(path, "v:0", "start_time"), "start_time");
    span.audioStart = seconds(ProbeEntries(path, "a:0", "start_time"), "start_time");
    return span;
}

std::string ProbeVideoStreamText(const std::string& path) {
    std::string out;
    (void)RunProcess({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_streams", path}, &out);
    return out;
}

} // namespace orbi::test
