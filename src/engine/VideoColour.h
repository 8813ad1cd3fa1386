#pragma once

#include <string>

#include "render/YuvColour.h"

// The Y'CbCr matrix and range of a video from what MediaInfo reports ("BT.709", "BT.601",
// "BT.2020 non-constant", ...; "Limited" / "Full") and the chroma libVLC offers ("J420" is full
// range by definition). Undeclared matrices follow the usual rule of players: BT.709 above 576 lines,
// BT.601 up to it; an undeclared range is limited.
[[nodiscard]] YuvColour VideoColourFromInfo(const std::string& matrixCoefficients,
                                            const std::string& colourRange, int height,
                                            const std::string& chroma = {});
