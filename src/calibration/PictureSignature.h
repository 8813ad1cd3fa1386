#pragma once
// Tells pictures from videos by their first bytes rather than by their names: a panorama saved as
// "x.JPEG", "x.png" or without an extension is still a picture, and a video named ".jpg" is not.

#include <cstddef>
#include <string>

namespace orbi {

class PictureSignature {
public:
    enum class Kind { None, Jpeg, Png, Bmp };

    // The picture format the regular file at `path` starts with; None for anything else (videos,
    // unreadable or special files, which are never opened in a way that could block).
    [[nodiscard]] static Kind OfFile(const std::string& path);
    [[nodiscard]] static Kind OfBytes(const unsigned char* data, std::size_t size);
};

} // namespace orbi
