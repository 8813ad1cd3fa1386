// Generated media in a private temporary folder that goes away with the object: the clips and photos
// of one test or suite, named by the caller.
#pragma once

#include "support/TempFolder.h"

#include <string>

namespace orbi::test {

class MediaFolder {
public:
    const std::string& Dir() const { return dir_.Path(); }
    std::string Path(const std::string& name) const { return dir_.File(name); }

    // H.264 MP4 of `seconds` at `fps` (a key frame every second) from a lavfi source (default: a
    // moving test pattern); returns its path, or "" when it could not be made.
    std::string Video(const std::string& name, int width, int height, double seconds, int fps = 25,
                      const std::string& source = "testsrc2");
    // Baseline JPEG of the test pattern; its path, or "".
    std::string Jpeg(const std::string& name, int width, int height);

private:
    TempFolder dir_{"orbi-media"};
};

} // namespace orbi::test
