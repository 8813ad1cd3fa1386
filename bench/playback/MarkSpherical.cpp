// playback_mark_spherical FILE.mp4: adds the equirectangular spherical-video marker to a finished MP4,
// so that players with a 360 view (the reference of the playback benchmark) project it.
#include "convert/SphericalBoxWriter.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: playback_mark_spherical FILE.mp4\n");
        return 2;
    }
    const std::string error = orbi::convert::SphericalBoxWriter::InsertInto(argv[1]);
    if (!error.empty()) {
        std::fprintf(stderr, "playback_mark_spherical: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
