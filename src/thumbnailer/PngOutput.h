#pragma once
// Writes the thumbnail as PNG to the path the file manager gave, and nowhere else: the bytes go to a
// private temporary file in the same folder that is renamed over the path once complete (the file
// manager usually hands over an empty file it made for the purpose). On any failure the temporary
// file is removed and the path is left as it was.

#include "thumbnailer/RgbaImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orbi::thumbnailer {

class PngOutput {
public:
    [[nodiscard]] static std::string Encode(const RgbaImage& image, std::vector<uint8_t>& png);
    [[nodiscard]] static std::string Replace(const std::string& path, const std::vector<uint8_t>& bytes);
};

} // namespace orbi::thumbnailer
