/*
 * Test helpers for stitching. An Image holds one 4:2:0 picture in a single byte vector: luma
 * first, then Cb, then Cr, each chroma plane being ceil(w/2) by ceil(h/2). Image hands out planar
 * views over that vector, DecodeJpeg fills it strip by strip, and LumaPsnr compares two such
 * images over a band of rows.
 */
#include "StitchTestSupport.h"

#include "stitching/jpeg/JpegDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbi::test {

Image::Image(int w, int h, uint8_t fill) : width(w), height(h) {
    // The size is w*h luma bytes plus two chroma planes of ceil(w/2)*ceil(h/2) each; for example,
    // 5x3 gives 15 + 2*3*2 = 27 bytes, matching the offsets that Cb() and Cr() compute.
    bytes.assign(static_cast<size_t>(w) * h + 2 * static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2), fill);
}

PlanarView Image::View() {
    // The luma stride is the width and both chroma strides are CW(), because the planes are packed
    // back to back with no padding.
    return PlanarView{Y(), Cb(), Cr(), width, CW(), CW(), width, height};
}

ConstPlanarView Image::ConstView() const {
    return ConstPlanarView{Y(), Cb(), Cr(), width, CW(), CW(), width, height};
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Replaces *out with a new image of the decoder's size, then asks for up to 16 rows per call; the
// chroma pointers advance by row/2 because chroma has half as many rows.
int DecodeJpeg(const std::vector<uint8_t>& jpeg, Image* out) {
    JpegDecoder decoder;
    int rc = decoder.Open(jpeg.data(), jpeg.size());
    if (rc != 0) {
        return rc;
    }
    *out = Image(decoder.ImageWidth(), decoder.ImageHeight());
    for (int row = 0; row < out->height;) {
        int n = 16;
        rc = decoder.DecodeRows(out->Y() + static_cast<size_t>(row) * out->width,
                                out->Cb() + static_cast<size_t>(row / 2) * out->CW(),
                                out->Cr() + static_cast<size_t>(row / 2) * out->CW(), out->width, out->CW(),
                                out->CW(), &n);
        if (rc != 0) {
            return rc;
        }
        // A successful call that yields no rows would loop forever, so it counts as a failure.
        if (n == 0) {
            return -1;
        }
        row += n;
    }
    return 0;
}

double LumaPsnr(const Image& a, const Image& b, int rowBegin, int rowEnd) {
    double sum = 0;
    size_t n = 0;
    for (int y = rowBegin; y < rowEnd; ++y) {
        // Both images are read with a's width, so b must be at least as wide.
        for (int x = 0; x < a.width; ++x) {
            const double d = static_cast<double>(a.YAt(x, y)) - b.YAt(x, y);
            sum += d * d;
            ++n;
        }
    }
    // An empty band (rowEnd <= rowBegin) returns 0 instead of dividing by zero.
    if (n == 0) {
        return 0;
    }
    const double mse = sum / n;
    // Identical bands give an mse of 0, reported as 99 dB instead of infinity; an mse of 1 gives
    // 10*log10(65025), about 48.1 dB.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

} // namespace orbi::test
