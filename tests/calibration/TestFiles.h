#pragma once
// Helpers for the calibration tests: a private temporary folder, byte files, and hand-built
// MP4 boxes and JPEG segments.

#include "support/TempFolder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orbi::test {

using Bytes = std::vector<std::uint8_t>;

// A fresh private folder under the test temp dir, removed with its files on destruction.
using TempDir = TempFolder;

void WriteBytes(const std::string& path, const Bytes& bytes);
Bytes ReadBytes(const std::string& path);

// Big-endian box: u32 size, type, payload.
Bytes Box(const char* type, const Bytes& payload);
// 64-bit box: size field 1, type, u64 large size, payload.
Bytes LargeBox(const char* type, const Bytes& payload);
Bytes Concat(std::initializer_list<Bytes> parts);
Bytes Text(const std::string& s);

// JPEG pieces.
Bytes Soi();
Bytes Segment(std::uint8_t marker, const Bytes& payload); // 0xFF marker, length, payload
Bytes App0Jfif();
Bytes App1Exif(const Bytes& payload);

} // namespace orbi::test
