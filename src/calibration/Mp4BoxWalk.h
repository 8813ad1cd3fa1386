#pragma once
// The MP4 box walk shared by the user-data capture and the stitched-file check. Internal.
//
// Top level: box after box; a 64-bit "mdat" (size field 1) is skipped by its large size; "moov"
// and "trak" are containers (children cut to the bytes left in the parent; the walk of a
// container ends right after a user-data child). A seek past the end, a size that cannot hold
// a box header, or containers nested deeper than kMaxContainerDepth fail the walk.

#include "calibration/ByteSource.h"

#include <cstdint>
#include <vector>

namespace orbi {

enum class Mp4WalkMode {
    UserData,  // capture every "udta"/"udat" met (the last one read wins); stop at top level once captured
    Spherical, // skip user data; capture the payload of the spherical-video "uuid" box and stop
};

constexpr int kMaxContainerDepth = 16;

// True when something was captured into `captured`; false on a failed walk or nothing found.
[[nodiscard]] bool WalkMp4(ByteSource& source, Mp4WalkMode mode, std::vector<std::uint8_t>& captured);

} // namespace orbi
