// What ffprobe says about a media file, for tests that check written files.
#pragma once

#include <map>
#include <string>

namespace orbi::test {

// The key=value lines of -show_entries for one stream selector ("v:0", "a:0") or "format"; the
// first value of each key. Empty when ffprobe fails.
std::map<std::string, std::string> ProbeEntries(const std::string& path, const std::string& selector,
                                                const std::string& entries, bool countPackets = false);

// The raw -show_streams output of the first video stream, side data included.
std::string ProbeVideoStreamText(const std::string& path);

} // namespace orbi::test
