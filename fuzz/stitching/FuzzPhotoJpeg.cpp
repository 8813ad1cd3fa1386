// The photo stitcher on arbitrary JPEG bytes: the decoder's marker handling and APP1 capture, and a
// whole stitch through files. Pictures declaring more than kMaxPixels are only opened (so each input
// runs in milliseconds); the seeds are small camera photos.
//
// Input: a flag byte (bits 0-1: rotation in quarter turns; bit 2: tables built for this photo
// alone instead of through the camera's table cache), then the JPEG.
//
// Properties: the captured APP1 payload follows the photo rule for the last APP1 before the scan
// (checked wherever the header is laid out plainly, segment after segment); a decode delivers every
// row; a stitch either leaves a W x W/2 panorama carrying the input's captured payload, or nothing
// at all beside the input.
#include "stitching/PhotoStitcher.h"
#include "stitching/jpeg/JpegCodes.h"
#include "stitching/jpeg/JpegDecoder.h"

#include "support/FuzzCheck.h"
#include "support/ScratchFolder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using orbi::fuzz::Require;
using Bytes = std::vector<std::uint8_t>;

constexpr long kMaxPixels = 96 * 96;

struct Segment {
    std::uint8_t marker;
    const std::uint8_t* data;
    std::size_t size; // payload bytes (segment length - 2)
};

// The header's segments up to the first scan, when they follow each other without fill bytes or
// stray markers; false for anything less plain.
bool PlainSegments(const std::uint8_t* data, std::size_t size, std::vector<Segment>& out) {
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    for (std::size_t pos = 2; pos + 4 <= size;) {
        const std::uint8_t m = data[pos + 1];
        if (data[pos] != 0xFF || m == 0xFF || m == 0x00 || m == 0x01 || m == 0xD8 || m == 0xD9 ||
            (m >= 0xD0 && m <= 0xD7))
            return false;
        if (m == 0xDA)
            return true;
        const std::size_t len = (std::size_t(data[pos + 2]) << 8) | data[pos + 3];
        if (len < 2 || pos + 2 + len > size)
            return false;
        out.push_back({m, data + pos + 4, len - 2});
        pos += 2 + len;
    }
    return false;
}

// The photo rule: of the last APP1 with at least its 4-byte signature, P = n - 4 bytes, the first
// 736 copied and the rest zero.
bool ExpectedCapture(const std::vector<Segment>& segments, Bytes& payload) {
    bool found = false;
    for (const Segment& s : segments) {
        if (s.marker != 0xE1 || s.size < 4)
            continue;
        payload.assign(s.size - 4, 0);
        std::copy_n(s.data + 4, std::min(payload.size(), orbi::kApp1CapturedBytes), payload.begin());
        found = true;
    }
    return found;
}

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void CheckStitch(const std::uint8_t* data, std::size_t size, const orbi::StitchPhotoOptions& options,
                 const orbi::JpegDecoder* header) {
    const std::string dir = orbi::fuzz::ScratchFolder::Path();
    const std::string input = dir + "/camera.jpg", output = dir + "/camera_pano.jpg";
    {
        std::ofstream f(input, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        Require(bool(f), "the scratch file can be written");
    }
    std::string reason;
    const int rc = orbi::StitchPhoto(input, output, options, &reason);
    const std::vector<std::string> entries = orbi::fuzz::ScratchFolder::Entries();
    if (rc != orbi::kStitchOk) {
        Require(entries == std::vector<std::string>{"camera.jpg"}, "a failed stitch leaves nothing behind",
                [&] { return reason; });
        Require(!reason.empty(), "a failed stitch says why");
    } else {
        Require(header != nullptr, "only a photo whose header opens is stitched");
        Require(entries == std::vector<std::string>{"camera.jpg", "camera_pano.jpg"},
                "a stitch leaves exactly the panorama beside the input");
        const Bytes pano = ReadAll(output);
        orbi::JpegDecoder check;
        Require(check.Open(pano.data(), pano.size()) == orbi::kJpegOk, "the panorama opens");
        const int W = (header->ImageWidth() + 1) & ~1;
        Require(check.ImageWidth() == W && check.ImageHeight() == W / 2, "the panorama is W x W/2", [&] {
            return std::to_string(check.ImageWidth()) + "x" + std::to_string(check.ImageHeight()) +
                   " for W " + std::to_string(W);
        });
        // Its first APP1 is "Exif" and the input's captured payload (the panorama XMP follows).
        std::vector<Segment> segments;
        Require(PlainSegments(pano.data(), pano.size(), segments), "the panorama's header is plain");
        const auto app1 =
            std::find_if(segments.begin(), segments.end(), [](const Segment& s) { return s.marker == 0xE1; });
        if (header->HasApp1()) {
            const Bytes& want = header->App1Payload();
            Require(app1 != segments.end() && app1->size == want.size() + 4 &&
                        std::memcmp(app1->data, "Exif", 4) == 0 &&
                        std::equal(want.begin(), want.end(), app1->data + 4),
                    "the panorama carries the photo's captured APP1 payload");
        }
    }
    orbi::fuzz::ScratchFolder::Clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    orbi::StitchPhotoOptions options;
    options.rotation = 90 * (data[0] & 3);
    options.reuseTables = (data[0] & 4) == 0;
    options.threads = 1;
    ++data;
    --size;

    orbi::JpegDecoder decoder;
    const int rc = decoder.Open(data, size);
    if (rc != orbi::kJpegOk) {
        CheckStitch(data, size, options, nullptr);
        return 0;
    }
    std::vector<Segment> segments;
    if (PlainSegments(data, size, segments)) {
        Bytes want;
        const bool has = ExpectedCapture(segments, want);
        Require(decoder.HasApp1() == has && (!has || decoder.App1Payload() == want),
                "the APP1 capture follows the photo rule", [&] {
                    return "captured " + std::to_string(decoder.HasApp1()) + "/" +
                           std::to_string(decoder.App1Payload().size()) + " bytes, expected " +
                           std::to_string(has) + "/" + std::to_string(want.size());
                });
    }
    const int w = decoder.ImageWidth(), h = decoder.ImageHeight();
    if (w <= 0 || h <= 0 || long(w) * h > kMaxPixels)
        return 0;

    // Decode the header's own copy of the bytes; the stitch opens the file again.
    const int cw = (w + 1) / 2;
    Bytes y(std::size_t(w) * std::size_t(h + 1)), cb(std::size_t(cw) * std::size_t(h / 2 + 1)), cr(cb.size());
    int row = 0;
    bool decoded = true;
    while (row < h) {
        int n = std::min(16, h - row);
        if (decoder.DecodeRows(y.data() + std::size_t(row) * w, cb.data() + std::size_t(row / 2) * cw,
                               cr.data() + std::size_t(row / 2) * cw, w, cw, cw, &n) != orbi::kJpegOk) {
            decoded = false;
            break;
        }
        Require(n > 0, "a decode step that succeeds delivers rows");
        row += n;
    }
    Require(!decoded || decoder.RowsLeft() == 0, "a finished decode has no rows left");

    orbi::JpegDecoder header;
    Require(header.Open(data, size) == orbi::kJpegOk, "a header that opened once opens again");
    CheckStitch(data, size, options, &header);
    return 0;
}
