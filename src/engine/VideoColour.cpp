/*
 * Maps MediaInfo's matrix and range strings onto YuvColour by substring matching, so spellings
 * like "BT.2020 non-constant" still match.
 */
#include "engine/VideoColour.h"

namespace {
bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}
} // namespace

YuvColour VideoColourFromInfo(const std::string& matrixCoefficients, const std::string& colourRange,
                              int height, const std::string& chroma) {
    YuvColour colour;
    const std::string& m = matrixCoefficients;
    if (Contains(m, "709")) {
        colour.matrix = YuvMatrix::Bt709;
    } else if (Contains(m, "2020")) {
        colour.matrix = YuvMatrix::Bt2020;
    } else if (Contains(m, "601") || Contains(m, "470") || Contains(m, "170M")) {
        colour.matrix = YuvMatrix::Bt601;
    } else {
        // With no recognised matrix, height decides: 1080 lines give BT.709, 576 give BT.601.
        colour.matrix = height > 576 ? YuvMatrix::Bt709 : YuvMatrix::Bt601;
    }
    colour.fullRange = colourRange == "Full" || chroma == "J420";
    return colour;
}
