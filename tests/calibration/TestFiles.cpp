/*
 * Builds the byte buffers for the calibration tests by hand and reads and writes whole files. MP4
 * boxes get 32- or 64-bit size headers, and JPEG segments get a marker and a length. Every
 * multi-byte field is written big-endian through PutBe32 or by hand. Each size or length counts
 * its own header bytes. App0Jfif and App1Exif only wrap a fixed or given payload in Segment.
 */
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace orbi::test {

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // An ASSERT in a void helper returns from WriteBytes only. The calling test goes on with the
    // failure recorded.
    ASSERT_TRUE(out.good()) << path;
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields empty bytes, not an error.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the most significant byte first: 0x0000010C gives 00 00 01 0C.
static void PutBe32(Bytes& out, std::uint32_t v) {
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Bytes Box(const char* type, const Bytes& payload) {
    Bytes out;
    // The size counts the 8-byte header, so a 20-byte payload gives 28. type must point to at
    // least four characters.
    PutBe32(out, static_cast<std::uint32_t>(payload.size() + 8));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes LargeBox(const char* type, const Bytes& payload) {
    Bytes out;
    // Size field 1 says the real size follows the type as 64 bits. That size counts all 16 header
    // bytes, so a 20-byte payload gives 36.
    PutBe32(out, 1);
    out.insert(out.end(), type, type + 4);
    const std::uint64_t size = payload.size() + 16;
    PutBe32(out, static_cast<std::uint32_t>(size >> 32));
    PutBe32(out, static_cast<std::uint32_t>(size));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes Soi() {
    return {0xFF, 0xD8};
}

Bytes Segment(std::uint8_t marker, const Bytes& payload) {
    // The length counts its own two bytes but not the marker. App0Jfif's 14-byte payload gives 16,
    // stored as 00 10.
    const std::size_t length = payload.size() + 2;
    // Sized once and filled in place: appending to a four-byte initializer list trips GCC 12's
    // array-bounds analysis, a false warning that -Werror would turn into a failed build.
    Bytes out(4 + payload.size());
    out[0] = 0xFF;
    out[1] = marker;
    out[2] = static_cast<std::uint8_t>(length >> 8);
    out[3] = static_cast<std::uint8_t>(length);
    std::copy(payload.begin(), payload.end(), out.begin() + 4);
    return out;
}

Bytes App0Jfif() {
    // A fixed 14-byte payload, so the whole segment is 18 bytes.
    return Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
}

Bytes App1Exif(const Bytes& payload) {
    // The payload follows the "Exif" text directly; no zero bytes are added between them.
    return Segment(0xE1, Concat({Text("Exif"), payload}));
}

} // namespace orbi::test
