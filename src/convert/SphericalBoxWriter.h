#pragma once
// Adds the version-1 spherical-video marker to a finished MP4: a "uuid" box with the spherical UUID
// ffcc8263-f855-4a93-8814-587a02521fdd whose payload is the equirectangular XML document, placed in
// the first track ("moov"/"trak"[0]) after its media box and before its user data, if any. Box sizes of
// "moov" and that "trak" grow by the inserted size; when "moov" precedes the media data, every "stco"/"co64"
// chunk offset pointing past it is moved by the same amount. Every spherical header box ("svhd") of the
// sample descriptions is rewritten to name this program as the metadata source (the muxer names
// itself there).
//
// The file is edited in place when "moov" is the last top-level box (the muxer's default layout), or
// rewritten through a sibling temporary file otherwise. Files that already carry the box are left as
// they are.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orbi::convert {

class SphericalBoxWriter {
public:
    // The program named as the stitching software and as the source of the spherical metadata.
    static const std::string& SoftwareName();
    // The XML payload written after the UUID.
    static const std::string& XmlPayload();
    // The complete box (header, UUID, payload).
    static std::vector<uint8_t> BuildBox();

    // Inserts the box into `path`. Returns an empty string on success, else what failed.
    [[nodiscard]] static std::string InsertInto(const std::string& path);
    // The same, with a further change of the movie box made in the same rewrite: `edit` gets the moov
    // box (conventions of InsertIntoMoov) and returns an empty string or what failed.
    using MoovEdit =
        std::function<std::string(std::vector<uint8_t>& moov, uint64_t moovOffset, bool shiftChunkOffsets)>;
    [[nodiscard]] static std::string InsertInto(const std::string& path, const MoovEdit& edit);

    // Moves every "stco"/"co64" chunk offset of `moov` that points at or past `after` by `delta`
    // (modulo 2^64, so a shrinking box passes a negative delta as its two's complement).
    [[nodiscard]] static std::string MoveChunkOffsets(std::vector<uint8_t>& moov, uint64_t after,
                                                      uint64_t delta);

    // Pure in-memory form for tests and for the rewrite path: `moov` is the whole moov box (header
    // included) located at file offset `moovOffset`; `shiftChunkOffsets` tells whether media data
    // follows the box. Returns an empty string on success, with `moov` updated (or untouched when it
    // already carries the box, then `alreadyPresent` is set).
    [[nodiscard]] static std::string InsertIntoMoov(std::vector<uint8_t>& moov, uint64_t moovOffset,
                                                    bool shiftChunkOffsets, bool& alreadyPresent);

    // Rewrites every spherical header box ("svhd") of the sample descriptions in `moov` (same
    // conventions as above) to name this program as the metadata source, fixing the sizes of the
    // boxes around it and, when media data follows, the chunk offsets. Empty string on success.
    [[nodiscard]] static std::string NameSphericalSource(std::vector<uint8_t>& moov, uint64_t moovOffset,
                                                         bool shiftChunkOffsets);
};

} // namespace orbi::convert
