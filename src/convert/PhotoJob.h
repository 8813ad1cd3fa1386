#pragma once
// Photo stitching behind synth_image: the in-process photo stitcher, reached through the same
// argument style as the video jobs.

#include <string>

namespace orbi::convert {

class PhotoJob {
public:
    // argv = { program, IN, OUT } or { program, "-i", IN, OUT }.
    [[nodiscard]] static bool ParseArguments(int argc, const char* const* argv, std::string& input,
                                             std::string& output, std::string& error);
    // Returns CONVERT_OK, a ConvertResult, or the photo stitcher's own code.
    [[nodiscard]] static int Run(const std::string& input, const std::string& output, int rotation,
                                 int quality, std::string& diagnostic);
};

} // namespace orbi::convert
