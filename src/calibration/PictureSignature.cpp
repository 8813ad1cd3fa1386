/*
 * Classifies a picture by its leading bytes. OfFile opens the path through RegularFile, so
 * anything that is not a regular file yields None, reads at most 18 bytes and passes whatever it
 * got to OfBytes. OfBytes checks for JPEG, then PNG, then BMP.
 */
#include "calibration/PictureSignature.h"

#include "calibration/RegularFile.h"

#include <cstring>
#include <unistd.h>

namespace orbi {

PictureSignature::Kind PictureSignature::OfBytes(const unsigned char* data, std::size_t size) {
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (data == nullptr)
        return Kind::None;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return Kind::Jpeg;
    if (size >= sizeof kPng && std::memcmp(data, kPng, sizeof kPng) == 0)
        return Kind::Png;
    // "BM", then a file size and two reserved words, then the pixel offset, then a header size that
    // only bitmap headers use (12, 40, 52, 56, 64, 108 or 124).
    if (size >= 18 && data[0] == 'B' && data[1] == 'M') {
        // This is a little-endian 32-bit field at offset 14: the bytes 28 00 00 00 give 40.
        const unsigned header = data[14] | (data[15] << 8) | (data[16] << 16) | (unsigned(data[17]) << 24);
        if (header == 12 || header == 40 || header == 52 || header == 56 || header == 64 || header == 108 ||
            header == 124)
            return Kind::Bmp;
    }
    return Kind::None;
}

PictureSignature::Kind PictureSignature::OfFile(const std::string& path) {
    RegularFile file;
    if (file.Open(path) != RegularFile::Status::Ok)
        return Kind::None;
    unsigned char head[18] = {};
    ssize_t got = 0;
    // A read may return fewer bytes than asked. A file shorter than 18 bytes stops at end of file,
    // and then only the shorter JPEG and PNG checks can match.
    while (got < static_cast<ssize_t>(sizeof head)) {
        const ssize_t n = ::read(file.Fd(), head + got, sizeof head - static_cast<std::size_t>(got));
        if (n <= 0)
            break;
        got += n;
    }
    return OfBytes(head, static_cast<std::size_t>(got));
}

} // namespace orbi
