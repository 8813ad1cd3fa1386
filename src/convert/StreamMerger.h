#pragma once
// Joins the MP4 files named by a concat list into one MP4 by stream copy (no re-encoding), in list
// order. The output keeps the first input's spherical side data (so the muxer writes the
// st3d/sv3d boxes) and, when the first input is a stitched panorama, the version-1 spherical box.
// Progress goes to JobControl; a stop request ends the job within a packet.

#include "convert/ConvertArguments.h"

#include <string>

namespace orbi::convert {

class StreamMerger {
public:
    // Returns a ConvertResult code; `diagnostic` receives the reason of a failure.
    [[nodiscard]] int Run(const MergeOptions& options, std::string& diagnostic);
};

} // namespace orbi::convert
