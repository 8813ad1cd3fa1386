#pragma once
// The XMP packet every stitched photo carries in an APP1 segment: the XMP signature, a NUL, then a
// Photo Sphere (GPano) packet describing the equirectangular panorama as it really is: its pixel
// sizes (the whole picture is the cropped area and the full panorama; the largest valid rectangle is
// what the lens covered), this program as the stitching software, one source photo. Nothing is claimed that
// the program does not know: no compass heading and no capture dates. The packet is wrapped in the
// <?xpacket?> processing instructions and holds no NUL, so XML parsers read it as it is.

#include <cstdint>
#include <string>
#include <vector>

namespace orbi {

// The part of a panorama that holds picture everywhere (a one-lens camera sees only part of the
// sphere; the rest is black). A negative width or height: the whole picture.
struct PanoramaValidRect {
    int left = 0, top = 0, width = -1, height = -1;
};

// The APP1 payload (signature, NUL, packet) for a panorama of width x height pixels whose largest
// valid rectangle is `valid`.
[[nodiscard]] std::vector<uint8_t> PanoramaXmpPayload(int width, int height,
                                                      const PanoramaValidRect& valid = {});

// The XMP namespace signature that starts the payload (without its NUL).
extern const char kXmpNamespaceSignature[];

} // namespace orbi
