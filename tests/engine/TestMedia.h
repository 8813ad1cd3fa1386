#pragma once
// Test media made at test time with the ffmpeg command (lavfi sources), in a private temporary
// folder that is removed with the fixture object.

#include "support/TempFolder.h"

#include <string>
#include <vector>

class TestMedia {
public:
    const std::string& Dir() const { return dir_.Path(); }
    std::string Path(const std::string& name) const { return dir_.File(name); }

    // H.264 MP4 of `seconds` at `fps` from a lavfi source (default: a moving test pattern);
    // returns "" on failure.
    std::string Video(const std::string& name, int width, int height, double seconds, int fps = 25,
                      const std::string& source = "testsrc2");
    // Baseline JPEG of the test pattern; returns "" on failure.
    std::string Jpeg(const std::string& name, int width, int height);

    // Runs argv[0] found on PATH with the given arguments, output discarded; true on exit 0.
    static bool Run(const std::vector<std::string>& argv);

private:
    orbi::test::TempFolder dir_{"orbi-engine"};
};
