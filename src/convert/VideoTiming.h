#pragma once
// How long one picture of a video lasts, read from its container (the average frame rate, else the
// stream's base rate). For stepping a range by single frames.

#include <cstdint>
#include <string>

namespace orbi::convert {

class VideoTiming {
public:
    // Microseconds per frame of the first video stream of `path`; 0 when the file cannot be read or
    // names no frame rate.
    [[nodiscard]] static int64_t FrameDurationUs(const std::string& path);
};

} // namespace orbi::convert
