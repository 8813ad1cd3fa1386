// What ffprobe says about a media file, for tests that check written files.
#pragma once

#include <map>
#include <string>

namespace orbi::test {

// The key=value lines of -show_entries for one stream selector ("v:0", "a:0") or "format"; the
// first value of each key. Empty when ffprobe fails.
std::map<std::string, std::string> ProbeEntries(const std::string& path, const std::string& selector,
                                                const std::string& entries, bool countPackets = false);

// Where a file's tracks start and how long it lasts, in seconds; -1 where ffprobe names none (no
// such stream, or a start it cannot tell).
struct TrackSpan {
    double duration = -1;   // the container's
    double videoStart = -1; // first picture track
    double audioStart = -1; // first sound track
};
TrackSpan ProbeTrackSpan(const std::string& path);

// The raw -show_streams output of the first video stream, side data included.
std::string ProbeVideoStreamText(const std::string& path);

} // namespace orbi::test
