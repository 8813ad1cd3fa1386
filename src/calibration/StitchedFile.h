#pragma once
// Recognising files that are already equirectangular panoramas.

#include <cstddef>
#include <cstdint>
#include <string>

namespace orbi {

// 1 when the MP4 at `path` carries the spherical-video "uuid" box
// (ffcc8263-f855-4a93-8814-587a02521fdd) whose XML root has a direct child element
// "GSpherical:Spherical" with the text "true" (any case); 0 otherwise, including a missing or
// unreadable file and unparsable XML.
[[nodiscard]] int IsStitchedFile(const std::string& path);
[[nodiscard]] int IsStitchedBuffer(const std::uint8_t* data, std::size_t size);

// True when the JPEG at `path` has an XMP APP1 segment ("http://ns.adobe.com/xap/1.0/") whose
// packet says GPano:ProjectionType is "equirectangular", written as an attribute or as an
// element. Segments are walked up to the start of scan. A stitched photo keeps its camera's
// Exif record, so callers check this before trusting the camera type.
[[nodiscard]] bool IsEquirectangularPanoramaJpeg(const std::string& path);
[[nodiscard]] bool IsEquirectangularPanoramaJpegBuffer(const std::uint8_t* data, std::size_t size);

} // namespace orbi
