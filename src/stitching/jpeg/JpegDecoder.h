#pragma once
// Baseline/progressive JPEG decoder to planar YCbCr 4:2:0, on libjpeg-turbo's raw-data interface:
// no colour conversion and no upsampling anywhere.
//
// Input sampling: 4:2:0 is copied as it is. Other YCbCr samplings whose chroma factors divide the
// luma factors (4:4:4, 4:2:2, 4:4:0, 4:1:1, ...) are converted in the raw domain: each output
// chroma sample is the mean of the chroma under its 2x2 luma block. Greyscale gives neutral chroma
// (128). RGB, CMYK/YCCK and samplings where luma is not the densest component are refused with
// kJpegUnsupported.
//
// While the header is read, every APP1 segment is captured by the photo rule: of its payload
// (segment length - 2 = n bytes) the first four (the signature, normally "Exif") are dropped and
// P = n - 4 bytes are kept, of which only the first 736 are copied and the rest are zero. The last
// APP1 of the file wins. A segment shorter than its 4-byte signature is ignored.
//
// One decoder per image; not thread-safe; move-only. Errors are codec codes (JpegCodes.h); after
// an error the decoder can only be destroyed.

#include "stitching/jpeg/JpegCodes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orbi {

constexpr size_t kApp1CapturedBytes = 736;

class JpegDecoder {
public:
    JpegDecoder();
    ~JpegDecoder();
    JpegDecoder(JpegDecoder&&) noexcept;
    JpegDecoder& operator=(JpegDecoder&&) noexcept;
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // Reads the headers from an in-memory file (kept alive by the caller until the decoder is
    // destroyed) and prepares raw decoding.
    [[nodiscard]] int Open(const uint8_t* data, size_t size);

    // Frame-header size, and the output size (equal: the decoder does not scale).
    int ImageWidth() const;
    int ImageHeight() const;
    int OutputWidth() const { return ImageWidth(); }
    int OutputHeight() const { return ImageHeight(); }
    int Components() const;
    bool Progressive() const;

    // Decodes up to *rows further luma rows (and the chroma rows that go with them) into the
    // planes; *rows is reduced to the rows left in the image. Row counts other than the last
    // strip must be even. Luma rows are ImageWidth() bytes, chroma rows ceil(ImageWidth()/2);
    // a chroma row is written for every even luma row.
    [[nodiscard]] int DecodeRows(uint8_t* y, uint8_t* cb, uint8_t* cr, int yStride, int cbStride,
                                 int crStride, int* rows);
    int RowsLeft() const;

    // The captured APP1 payload (P bytes) and whether one was captured.
    bool HasApp1() const;
    const std::vector<uint8_t>& App1Payload() const;

    // libjpeg's text of the last error, or "".
    std::string LastErrorText() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace orbi
