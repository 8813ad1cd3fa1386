#pragma once
// Stitches a fisheye camera video into an equirectangular H.264 MP4: calibration from the input's
// MP4 user data, libavcodec decoding (frame threads), per-frame remap in YCbCr 4:2:0, libx264
// encoding with the requested rate control, audio stream copy, the requested time span, and the
// spherical metadata (st3d/sv3d from side data, the version-1 uuid box inserted afterwards).
// Progress and stop go through JobControl.

#include "ConvertArguments.h"

#include <string>

namespace orbi::convert {

class VideoStitcher {
public:
    // Returns a ConvertResult code; `diagnostic` receives the reason of a failure.
    [[nodiscard]] int Run(const StitchOptions& options, int rotation, bool highQuality, std::string& diagnostic);
};

} // namespace orbi::convert
