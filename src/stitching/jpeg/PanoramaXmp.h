#pragma once
// The fixed XMP packet every stitched photo carries in an APP1 segment: the XMP signature, a NUL,
// the Photo Sphere (GPano) packet describing an equirectangular panorama, and a NUL. The packet
// is constant: it does not change with the picture (its sizes and dates are fixed).

#include <cstddef>
#include <cstdint>

namespace orbi {

constexpr size_t kPanoramaXmpPayloadSize = 1057;
// Points to kPanoramaXmpPayloadSize static bytes.
[[nodiscard]] const uint8_t* PanoramaXmpPayload();

} // namespace orbi
