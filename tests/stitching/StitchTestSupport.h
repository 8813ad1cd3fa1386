#pragma once
// Shared helpers of the stitching tests: owned planar images, a private scratch folder, file
// reading, JPEG decoding and PSNR.

#include "support/TempFolder.h"

#include "stitching/RemapGeometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orbi::test {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;

    Image() = default;
    Image(int w, int h, uint8_t fill = 0);
    int CW() const { return (width + 1) / 2; }
    int CH() const { return (height + 1) / 2; }
    uint8_t* Y() { return bytes.data(); }
    uint8_t* Cb() { return bytes.data() + static_cast<size_t>(width) * height; }
    uint8_t* Cr() { return Cb() + static_cast<size_t>(CW()) * CH(); }
    const uint8_t* Y() const { return bytes.data(); }
    const uint8_t* Cb() const { return bytes.data() + static_cast<size_t>(width) * height; }
    const uint8_t* Cr() const { return Cb() + static_cast<size_t>(CW()) * CH(); }
    PlanarView View();
    ConstPlanarView ConstView() const;
    uint8_t YAt(int x, int y) const { return Y()[static_cast<size_t>(y) * width + x]; }
    uint8_t CbAt(int x, int y) const { return Cb()[static_cast<size_t>(y) * CW() + x]; }
    uint8_t CrAt(int x, int y) const { return Cr()[static_cast<size_t>(y) * CW() + x]; }
};

// A fresh private folder (0700) under the test temp dir; removed with its files by the destructor.
using ScratchDir = orbi::test::TempFolder;

std::vector<uint8_t> ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::string& path);

// Decodes a whole JPEG; returns the codec code (0 on success).
int DecodeJpeg(const std::vector<uint8_t>& jpeg, Image* out);

// Luma PSNR (dB) over rows [rowBegin, rowEnd) of two images of the same size.
double LumaPsnr(const Image& a, const Image& b, int rowBegin, int rowEnd);

} // namespace orbi::test
