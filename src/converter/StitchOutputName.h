// The name of a stitched file: the input's file name with its final extension replaced by
// "_orbivanta_<n>.mp4" (video) or "_orbivanta_<n>.jpg" (photo), n the first number from 0 whose file
// does not exist yet in the output folder. Only the final extension is replaced, whatever its case,
// so "clip.mp4.mp4" gives "clip.mp4_orbivanta_0.mp4" and "CLIP.MP4" gives "CLIP_orbivanta_0.mp4".
// A name without an extension (or a dot file such as ".mp4") keeps its whole text as the stem.
//
// Pure function of its input and the file system; no Qt. Paths are UTF-8.
#pragma once

#include <functional>
#include <string>

namespace orbi::converter {

class StitchOutputName {
public:
    using ExistsFn = std::function<bool(const std::string& path)>;

    // `folder` is used as given ("" or ending with '/'); `inputPath` may be a full path (only the
    // part after the last '/' counts). `exists` defaults to a check of the file system that also
    // counts dangling links and other non-regular entries as taken.
    [[nodiscard]] static std::string Pick(const std::string& folder, const std::string& inputPath, bool photo,
                                          const ExistsFn& exists = {});
    // The file-name part of a path (after the last '/').
    [[nodiscard]] static std::string FileNameOf(const std::string& path);
};

} // namespace orbi::converter
