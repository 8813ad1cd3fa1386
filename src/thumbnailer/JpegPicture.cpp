/*
 * Reads a JPEG's size, decodes it scaled down by libjpeg itself, and finds its Exif orientation.
 * ReadSize and Decode each build a Decompressor on the stack and call Open first; it installs the
 * error manager, creates the libjpeg state and reads the header, and the destructor releases that
 * state on every return path. Every libjpeg call runs inside Guard, and a nonzero result becomes a
 * message built by Failure. ExifOrientation does not use libjpeg: it walks the raw markers and
 * passes the Exif TIFF block to TiffOrientation.
 */
#include "thumbnailer/JpegPicture.h"

#include "stitching/jpeg/JpegErrorManager.h"

#include <cstring>

namespace orbi::thumbnailer {
namespace {

// The decompressor with its error manager, destroyed on every path.
struct Decompressor {
    jpeg_decompress_struct cinfo{};
    orbi::detail::JpegErrorManager err;
    // Set inside the guarded block right after jpeg_create_decompress, so the destructor destroys
    // only a decompressor that was actually created.
    bool created = false;
    Decompressor() = default;
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
    ~Decompressor() {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
    // Creates the decompressor on `data` and reads the header; libjpeg's message on failure.
    std::string Open(const uint8_t* data, size_t size) {
        // libjpeg reports errors through cinfo.err, so the manager must be in place before
        // jpeg_create_decompress runs.
        cinfo.err = err.Install();
        const int code = orbi::detail::Guard(err, [&] {
            jpeg_create_decompress(&cinfo);
            created = true;
            jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
            // TRUE makes a tables-only stream with no image an error, not a success with no size.
            jpeg_read_header(&cinfo, TRUE);
        });
        return code == 0 ? std::string() : Failure("reading the JPEG header");
    }
    std::string Failure(const char* step) const {
        // The error manager may have recorded no text; a generic reason is given then.
        return std::string(step) + ": " + (err.message[0] ? err.message : "the picture data is damaged");
    }
};

uint16_t Read16(const uint8_t* p, bool little) {
    return little ? static_cast<uint16_t>(p[0] | p[1] << 8) : static_cast<uint16_t>(p[0] << 8 | p[1]);
}
uint32_t Read32(const uint8_t* p, bool little) {
    return little ? (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24)
                  : (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]));
}

// Orientation tag (0x0112) of IFD0 in a TIFF block, 1 when absent or unreadable.
int TiffOrientation(const uint8_t* tiff, size_t size) {
    // Eight bytes hold the byte-order mark, the number 42 and the offset of IFD0.
    if (size < 8)
        return 1;
    bool little;
    if (!std::memcmp(tiff, "II*\0", 4))
        little = true;
    else if (!std::memcmp(tiff, "MM\0*", 4))
        little = false;
    else
        return 1;
    const uint32_t ifd = Read32(tiff + 4, little);
    // The IFD must leave room for its 2-byte entry count, and an offset below 8 would point into
    // the header.
    if (ifd > size - 2 || ifd < 8)
        return 1;
    const unsigned count = Read16(tiff + ifd, little);
    for (unsigned i = 0; i < count; ++i) {
        // Each entry is 12 bytes: tag, type, count and a 4-byte value field; entries that run past
        // the block end the search.
        const size_t entry = ifd + 2 + size_t(i) * 12;
        if (entry + 12 > size)
            break;
        // Type 3 is SHORT, whose value sits in the first two bytes of the value field in either
        // byte order.
        if (Read16(tiff + entry, little) == 0x0112 && Read16(tiff + entry + 2, little) == 3) {
            const int value = Read16(tiff + entry + 8, little);
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

} // namespace

std::string JpegPicture::ReadSize(const uint8_t* data, size_t size, int& width, int& height) {
    Decompressor d;
    std::string error = d.Open(data, size);
    if (!error.empty())
        return error;
    width = static_cast<int>(d.cinfo.image_width);
    height = static_cast<int>(d.cinfo.image_height);
    return {};
}

std::string JpegPicture::Decode(const uint8_t* data, size_t size, int minWidth, int minHeight,
                                RgbaImage& out) {
    Decompressor d;
    std::string error = d.Open(data, size);
    if (!error.empty())
        return error;
    jpeg_decompress_struct& c = d.cinfo;
    unsigned denom = 8;
    // Picks the strongest reduction that still meets both minimums. Example: 4000 x 3000 with 512
    // x 256 asked: 4000/8 = 500 is below 512, so denom becomes 4, giving 1000 x 750. A picture
    // smaller than asked ends at denom 1.
    while (denom > 1 && (long(c.image_width) / denom < minWidth || long(c.image_height) / denom < minHeight))
        denom /= 2;
    c.scale_num = 1;
    c.scale_denom = denom;
    // Four bytes per pixel, the same packed layout as an RgbaImage row, so scanlines are decoded
    // straight into it.
    c.out_color_space = JCS_EXT_RGBA;
    c.dct_method = JDCT_ISLOW;
    int code = orbi::detail::Guard(d.err, [&] { jpeg_start_decompress(&c); });
    if (code != 0)
        return d.Failure("starting to decode the JPEG");
    // output_width and output_height are valid only after jpeg_start_decompress and are already
    // the scaled size.
    if (!out.Allocate(static_cast<int>(c.output_width), static_cast<int>(c.output_height)))
        return "the JPEG is too large for a thumbnail";
    // One scanline per call, each into its own row of `out`; the first error stops decoding.
    while (c.output_scanline < c.output_height) {
        JSAMPROW row = out.Row(static_cast<int>(c.output_scanline));
        code = orbi::detail::Guard(d.err, [&] { jpeg_read_scanlines(&c, &row, 1); });
        if (code != 0)
            return d.Failure("decoding the JPEG");
    }
    code = orbi::detail::Guard(d.err, [&] { jpeg_finish_decompress(&c); });
    if (code != 0)
        return d.Failure("finishing the JPEG");
    return {};
}

int JpegPicture::ExifOrientation(const uint8_t* data, size_t size) {
    // Markers after SOI up to the first frame header; APP1 "Exif\0\0" holds the TIFF block.
    size_t pos = 2;
    // A JPEG starts with the SOI marker FF D8.
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return 1;
    while (pos + 4 <= size && data[pos] == 0xFF) {
        const uint8_t marker = data[pos + 1];
        // Stops at start of scan or at any start-of-frame marker (C0 to CF except C4, DHT, and CC,
        // DAC), since APP segments come before those.
        if (marker == 0xDA || (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xCC))
            break;
        // The big-endian segment length counts its own two bytes, so the payload is length - 2
        // bytes.
        const size_t length = static_cast<size_t>(data[pos + 2]) << 8 | data[pos + 3];
        // A length that is too short or runs past the data ends the walk with the default.
        if (length < 2 || pos + 2 + length > size)
            break;
        const uint8_t* payload = data + pos + 4;
        const size_t payloadSize = length - 2;
        // More than the six bytes of "Exif\0\0" are needed for a TIFF block to follow.
        if (marker == 0xE1 && payloadSize > 6 && !std::memcmp(payload, "Exif\0\0", 6))
            return TiffOrientation(payload + 6, payloadSize - 6);
        pos += 2 + length;
    }
    return 1;
}

} // namespace orbi::thumbnailer
