/*
 * Copies a carrier payload from an MP4 or JPEG file, or from a memory buffer, into a SpecInfo.
 * Each public reader wraps its input in a ByteSource and passes it to a capture routine. MP4 goes
 * through WalkMp4 in user-data mode, and JPEG through a short marker scan for an APP1 Exif
 * segment. Each capture routine fills a local vector first and moves it into specInfo only on
 * success. Any failure clears bytes and sets lSize to -1, so a caller sees either a whole payload
 * or none.
 */
#include "calibration/CarrierReaders.h"

#include "calibration/ByteSource.h"
#include "calibration/Mp4BoxWalk.h"

#include <cstring>

namespace orbi {

namespace {

int CaptureMp4(ByteSource& source, SpecInfo& specInfo) {
    std::vector<std::uint8_t> captured;
    if (!WalkMp4(source, Mp4WalkMode::UserData, captured)) {
        specInfo.bytes.clear();
        specInfo.lSize = -1;
        return kCarrierFailed;
    }
    // lSize is taken from captured before the move, because the move leaves captured empty.
    specInfo.lSize = static_cast<std::int64_t>(captured.size());
    specInfo.bytes = std::move(captured);
    return kCarrierOk;
}

std::uint16_t BigEndian16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// Accepts only SOI, then an optional APP0, then APP1. Any other marker after SOI, or after the
// skipped APP0, makes it return false. On success, captured holds the segment body that follows
// the four "Exif" bytes.
bool CaptureJpegExif(ByteSource& source, std::vector<std::uint8_t>& captured) {
    std::uint8_t two[2];
    std::uint64_t pos = 0;
    if (!source.ReadAt(pos, two, 2) || two[0] != 0xFF || two[1] != 0xD8)
        return false;
    pos += 2;
    if (!source.ReadAt(pos, two, 2))
        return false;
    pos += 2;
    if (two[0] == 0xFF && two[1] == 0xE0) {
        if (!source.ReadAt(pos, two, 2))
            return false;
        // pos sits on the APP0 length field here, so adding the length lands on the next marker. A
        // length of 2 or less would not move past the field, so it is refused.
        const std::uint16_t length = BigEndian16(two);
        if (length <= 2)
            return false;
        pos += length; // the length field counts itself
        if (!source.ReadAt(pos, two, 2))
            return false;
        pos += 2;
    }
    if (two[0] != 0xFF || two[1] != 0xE1)
        return false;
    if (!source.ReadAt(pos, two, 2))
        return false;
    const std::uint16_t length = BigEndian16(two);
    pos += 2;
    // Length counts itself and "Exif"; an APP1 with nothing after "Exif" captures nothing.
    if (length <= 6)
        return false;
    std::uint8_t exif[4];
    if (!source.ReadAt(pos, exif, 4) || std::memcmp(exif, "Exif", 4) != 0)
        return false;
    pos += 4;
    // Example: an APP1 length of 16 covers its own two bytes, the four "Exif" bytes and 10
    // captured bytes (16 - 6).
    std::vector<std::uint8_t> bytes(length - 6u);
    if (!source.ReadAt(pos, bytes.data(), bytes.size()))
        return false;
    captured = std::move(bytes);
    return true;
}

int CaptureJpeg(ByteSource& source, SpecInfo& specInfo) {
    std::vector<std::uint8_t> captured;
    if (!CaptureJpegExif(source, captured)) {
        specInfo.bytes.clear();
        specInfo.lSize = -1;
        return kCarrierFailed;
    }
    specInfo.lSize = static_cast<std::int64_t>(captured.size());
    specInfo.bytes = std::move(captured);
    return kCarrierOk;
}

int Fail(SpecInfo& specInfo) {
    specInfo.bytes.clear();
    specInfo.lSize = -1;
    return kCarrierFailed;
}

} // namespace

int ReadMp4UserData(const std::string& path, SpecInfo& specInfo) {
    FileByteSource source(path);
    if (!source.Ok())
        return Fail(specInfo);
    return CaptureMp4(source, specInfo);
}

int ReadJpegExif(const std::string& path, SpecInfo& specInfo) {
    FileByteSource source(path);
    if (!source.Ok())
        return Fail(specInfo);
    return CaptureJpeg(source, specInfo);
}

int ReadCarrier(Carrier carrier, const std::string& path, SpecInfo& specInfo) {
    // Any carrier other than Mp4 is read as JPEG.
    return carrier == Carrier::Mp4 ? ReadMp4UserData(path, specInfo) : ReadJpegExif(path, specInfo);
}

int ReadMp4UserDataFromMemory(const std::uint8_t* data, std::size_t size, SpecInfo& specInfo) {
    // A null pointer is treated as an empty buffer, whatever size says.
    MemoryByteSource source(data, data ? size : 0);
    return CaptureMp4(source, specInfo);
}

int ReadJpegExifFromMemory(const std::uint8_t* data, std::size_t size, SpecInfo& specInfo) {
    MemoryByteSource source(data, data ? size : 0);
    return CaptureJpeg(source, specInfo);
}

} // namespace orbi
