#pragma once
// Baseline JPEG encoder from planar YCbCr 4:2:0 (libjpeg-turbo raw-data interface, no colour
// conversion), writing the stitched-photo segment layout:
//   SOI;
//   JFIF APP0 (version 1.1, density unit 0, density 1x1, no thumbnail) when no APP1 payload is
//   attached, otherwise APP1 = "Exif" + the attached payload;
//   the panorama XMP APP1 (the picture's real sizes, see PanoramaXmp.h) unless switched off;
//   then quantisation tables, SOF0, Huffman tables, SOS, data, EOI as libjpeg writes them.
// Output goes to memory; the caller writes the file (so a failed encode never leaves one).
//
// Usage: Begin(w, h) -> optional setters -> Encode(view) -> Finish() -> Output().
// One encoder per image; not thread-safe; move-only. Errors are codec codes (JpegCodes.h).

#include "stitching/jpeg/JpegCodes.h"
#include "stitching/jpeg/PanoramaXmp.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orbi {

struct ConstPlanarView;

constexpr int kJpegDefaultQuality = 85;

class JpegEncoder {
public:
    JpegEncoder();
    ~JpegEncoder();
    JpegEncoder(JpegEncoder&&) noexcept;
    JpegEncoder& operator=(JpegEncoder&&) noexcept;
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    // width, height >= 1 and <= 65500.
    [[nodiscard]] int Begin(int width, int height);
    // 1..100; 0 keeps the default (85).
    [[nodiscard]] int SetQuality(int quality);
    // true (default): libjpeg's fast integer forward DCT; false: the accurate integer DCT.
    void SetFastDct(bool fast);
    // The payload written after "Exif" in the first APP1 (replaces the JFIF APP0); at most
    // 65529 bytes. Copied.
    [[nodiscard]] int SetExifPayload(const uint8_t* data, size_t size);
    // The panorama XMP segment is written by default; camera-photo writers switch it off.
    void SetWritePanoramaXmp(bool write);
    // The panorama's largest valid rectangle for that segment (default: the whole picture).
    void SetPanoramaValidRect(const PanoramaValidRect& valid);
    // Encode into `buffer` (capacity bytes, owned by the caller, alive until the output has been
    // used) instead of memory the encoder grows step by step; a stream that outgrows it continues in
    // the encoder's own memory. Call before Encode.
    void SetOutputBuffer(uint8_t* buffer, size_t capacity);

    // Encodes all rows of the image (view size must equal the Begin size).
    [[nodiscard]] int Encode(const ConstPlanarView& image);
    // The same for an image still being made: before each strip of sixteen rows, ready(n) is called
    // with the number of rows from the top that the strip needs (n <= height) and returns once they
    // are final, true, or false to give up (the encode then fails with kJpegInvalidArgument).
    [[nodiscard]] int Encode(const ConstPlanarView& image, const std::function<bool(int rows)>& ready);
    [[nodiscard]] int Finish();

    // The finished file (valid after Finish()).
    const uint8_t* OutputData() const;
    size_t OutputSize() const;

    std::string LastErrorText() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace orbi
