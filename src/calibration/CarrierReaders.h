#pragma once
// Capture of the carrier payload (`specInfo`) that holds the calibration record:
//  - MP4: the payload of the user-data box ("udta", also spelled "udat") found by walking the
//    top level and the "moov" and "trak" containers;
//  - JPEG: the bytes after "Exif" of the APP1 segment that starts the file (after an optional
//    APP0).
// File readers open the file themselves (binary, UTF-8 / narrow path) and close it before they
// return. Memory variants read the same formats from a caller-owned buffer (used by tests and
// fuzzers). Nothing here keeps state; every function may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orbi {

// Captured payload. lSize is the number of bytes captured, -1 after a failed capture from an
// MP4 or JPEG file; 0 or less means nothing was captured. bytes.size() == lSize when lSize > 0.
struct SpecInfo {
    std::vector<std::uint8_t> bytes;
    std::int64_t lSize = 0;
};

enum class Carrier { Mp4, Jpeg };

// Results of the carrier readers.
constexpr int kCarrierOk = 0;
constexpr int kCarrierFailed = -1;

[[nodiscard]] int ReadMp4UserData(const std::string& path, SpecInfo& specInfo);
[[nodiscard]] int ReadJpegExif(const std::string& path, SpecInfo& specInfo);
[[nodiscard]] int ReadCarrier(Carrier carrier, const std::string& path, SpecInfo& specInfo);

[[nodiscard]] int ReadMp4UserDataFromMemory(const std::uint8_t* data, std::size_t size, SpecInfo& specInfo);
[[nodiscard]] int ReadJpegExifFromMemory(const std::uint8_t* data, std::size_t size, SpecInfo& specInfo);

} // namespace orbi
