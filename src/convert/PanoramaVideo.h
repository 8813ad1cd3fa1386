#pragma once
// Whether a video says of itself that it is an equirectangular panorama: the version-1 spherical
// "uuid" box (this program's stitched files, and other tools that write it) or version-2 spherical
// metadata (st3d/sv3d) with an equirectangular projection. Such files can be joined by the merge
// whoever made them; a plain 2:1 video without either mark is not taken for a panorama.

#include <string>

struct AVStream;

namespace orbi::convert {

class PanoramaVideo {
public:
    // True when the file at `path` carries either mark (the version-2 one on its first video stream).
    // A missing or unreadable file is not marked.
    [[nodiscard]] static bool IsMarked(const std::string& path);
    // True when an open stream carries version-2 equirectangular spherical metadata.
    [[nodiscard]] static bool HasSphericalMetadata(const AVStream* stream);
};

} // namespace orbi::convert
