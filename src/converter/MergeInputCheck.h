// Whether stitched files can be joined by stream copy: every file must be a stitched panorama and its
// video stream must match the first file's in codec, picture size and frame rate (and its audio, when
// present, in codec, channels and sampling rate); a stream copy of anything else would give one
// track holding two codecs or two sizes. Read with MediaInfo, so nothing is decoded.
//
// Blocking (reads the files' headers); any thread, one call at a time per object.
#pragma once

#include <string>
#include <vector>

#include "engine/MediaInfoObject.h"

namespace orbi::converter {

class MergeInputCheck {
public:
    explicit MergeInputCheck(MediaInfoLibrary& library = MediaInfoLibrary::Process()) : info_(library) {}

    // Empty when the files can be joined, else a sentence for the user naming the file and what
    // differs.
    [[nodiscard]] std::string Check(const std::vector<std::string>& paths);

private:
    struct Streams {
        std::string video[4]; // format, width, height, frame rate
        std::string audio[3]; // format, channels, sampling rate
    };
    [[nodiscard]] bool Read(const std::string& path, Streams& streams);

    MediaInfoObject info_;
};

} // namespace orbi::converter
