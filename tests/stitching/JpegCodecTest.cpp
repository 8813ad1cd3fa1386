// The codec layer: output segment layout, APP1 capture, input samplings, error codes.
#include "StitchTestSupport.h"
#include "calibration/StitchedFile.h"
#include "stitching/jpeg/JpegCodes.h"
#include "stitching/jpeg/JpegDecoder.h"
#include "stitching/jpeg/JpegEncoder.h"
#include "stitching/jpeg/PanoramaXmp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <jpeglib.h>

namespace orbi::test {
namespace {

// Luma stays in 40..209 and the chroma planes vary along x and y. CW and CH give the chroma plane
// size, so the chroma loops cover only those planes.
Image Gradient(int w, int h) {
    Image img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            img.Y()[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(40 + (x * 3 + y * 2) % 170);
        }
    }
    for (int y = 0; y < img.CH(); ++y) {
        for (int x = 0; x < img.CW(); ++x) {
            img.Cb()[static_cast<size_t>(y) * img.CW() + x] = static_cast<uint8_t>(100 + x % 50);
            img.Cr()[static_cast<size_t>(y) * img.CW() + x] = static_cast<uint8_t>(90 + y % 60);
        }
    }
    return img;
}

// Calls the encoder in the order it needs: Begin, then the options, one Encode of the whole image,
// then Finish. The bytes are copied out because enc and its output go away on return. EXPECT is
// used instead of ASSERT because the helper returns a value.
std::vector<uint8_t> Encode(const Image& img, const std::vector<uint8_t>* exif = nullptr, int quality = 90,
                            bool xmp = true) {
    JpegEncoder enc;
    EXPECT_EQ(enc.Begin(img.width, img.height), 0);
    enc.SetWritePanoramaXmp(xmp);
    EXPECT_EQ(enc.SetQuality(quality), 0);
    if (exif != nullptr) {
        EXPECT_EQ(enc.SetExifPayload(exif->data(), exif->size()), 0);
    }
    EXPECT_EQ(enc.Encode(img.ConstView()), 0);
    EXPECT_EQ(enc.Finish(), 0);
    return std::vector<uint8_t>(enc.OutputData(), enc.OutputData() + enc.OutputSize());
}

// A plain JPEG without any APP1, as input for the capture tests.
std::vector<uint8_t> PlainInput(int w, int h) {
    return Encode(Gradient(w, h), nullptr, 90, false);
}

// Inserts a segment right after SOI.
std::vector<uint8_t> InsertSegment(std::vector<uint8_t> jpeg, uint8_t marker,
                                   const std::vector<uint8_t>& payload, size_t at = 2) {
    // The length field counts its own two bytes but not the marker, so it is payload + 2, written
    // big-endian.
    const size_t len = payload.size() + 2;
    std::vector<uint8_t> seg = {0xFF, marker, static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len)};
    seg.insert(seg.end(), payload.begin(), payload.end());
    // at must fall on a segment boundary: either 2, right after SOI, or the end of a segment
    // inserted earlier.
    jpeg.insert(jpeg.begin() + static_cast<ptrdiff_t>(at), seg.begin(), seg.end());
    return jpeg;
}

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        // Values run from 1 to 251 and are never zero, so copied bytes can be told apart from a
        // zero-filled tail.
        v[i] = static_cast<uint8_t>((i * 7 + seed) % 251 + 1);
    }
    return v;
}

TEST(PanoramaXmp, PacketTellsTheTruthAndIsWellFormed) {
    struct Case {
        int width, height;
    };
    for (const Case c : {Case{70, 38}, Case{3008, 1504}, Case{8192, 4096}}) {
        const std::vector<uint8_t> payload = PanoramaXmpPayload(c.width, c.height);
        const std::string all(payload.begin(), payload.end());
        // The first 29 bytes are the namespace signature, including its terminating NUL, and the
        // packet follows.
        ASSERT_EQ(all.substr(0, 29), std::string("http://ns.adobe.com/xap/1.0/\0", 29));
        const std::string packet = all.substr(29);
        EXPECT_EQ(packet.find('\0'), std::string::npos) << "no NUL inside what XML parsers read";
        EXPECT_EQ(packet.rfind("<?xpacket begin=", 0), 0u) << packet;
        // 19 is the length of the closing processing instruction.
        EXPECT_EQ(packet.substr(packet.size() - 19), "<?xpacket end=\"w\"?>") << packet;
        const std::string w = std::to_string(c.width), h = std::to_string(c.height);
        for (const std::string& attribute :
             {"CroppedAreaImageWidthPixels=\"" + w + "\"", "CroppedAreaImageHeightPixels=\"" + h + "\"",
              "FullPanoWidthPixels=\"" + w + "\"", "FullPanoHeightPixels=\"" + h + "\"",
              "LargestValidInteriorRectWidth=\"" + w + "\"", "LargestValidInteriorRectHeight=\"" + h + "\"",
              std::string("StitchingSoftware=\"Orbivanta Player\"")}) {
            EXPECT_NE(packet.find("GPano:" + attribute), std::string::npos) << attribute;
        }
        // These fields must be left out of the packet.
        for (const char* absent : {"PoseHeadingDegrees", "PhotoDate", "Paloverde"}) {
            EXPECT_EQ(packet.find(absent), std::string::npos) << absent;
        }
    }
    // A panorama that holds picture only in part says which part.
    const std::vector<uint8_t> part = PanoramaXmpPayload(1024, 512, {0, 242, 1024, 270});
    const std::string packet(part.begin(), part.end());
    for (const char* attribute : {"LargestValidInteriorRectLeft=\"0\"", "LargestValidInteriorRectTop=\"242\"",
                                  "LargestValidInteriorRectWidth=\"1024\"",
                                  "LargestValidInteriorRectHeight=\"270\"", "FullPanoHeightPixels=\"512\""}) {
        EXPECT_NE(packet.find(std::string("GPano:") + attribute), std::string::npos) << attribute;
    }
}

TEST(JpegEncoder, WithoutApp1WritesSoiJfifXmpThenTables) {
    const std::vector<uint8_t> out = Encode(Gradient(70, 38));
    const std::vector<uint8_t> xmp = PanoramaXmpPayload(70, 38);
    // SOI, a 16-byte JFIF APP0, then the APP1 marker and its big-endian length (the XMP payload
    // plus 2).
    const uint8_t head[] = {0xFF,
                            0xD8,
                            0xFF,
                            0xE0,
                            0x00,
                            0x10,
                            'J',
                            'F',
                            'I',
                            'F',
                            0x00,
                            0x01,
                            0x01,
                            0x00,
                            0x00,
                            0x01,
                            0x00,
                            0x01,
                            0x00,
                            0x00,
                            0xFF,
                            0xE1,
                            static_cast<uint8_t>((xmp.size() + 2) >> 8),
                            static_cast<uint8_t>(xmp.size() + 2)};
    ASSERT_GT(out.size(), sizeof head + xmp.size() + 2);
    EXPECT_EQ(std::memcmp(out.data(), head, sizeof head), 0);
    EXPECT_EQ(std::memcmp(out.data() + sizeof head, xmp.data(), xmp.size()), 0);
    const size_t next = sizeof head + xmp.size();
    EXPECT_EQ(out[next], 0xFF);
    // DQT right after the XMP means no other segment sits between them, and the file must end with
    // EOI.
    EXPECT_EQ(out[next + 1], 0xDB) << "quantisation tables follow the XMP segment";
    EXPECT_EQ(out[out.size() - 2], 0xFF);
    EXPECT_EQ(out[out.size() - 1], 0xD9);
    // An XML parser reads the packet and finds the panorama.
    EXPECT_TRUE(IsEquirectangularPanoramaJpegBuffer(out.data(), out.size()));
}

TEST(JpegCodec, CapturedApp1IsCarriedTruncatedTo736BytesAndZeroFilled) {
    // One EXIF APP1 of 6000 payload bytes.
    std::vector<uint8_t> payload = {'E', 'x', 'i', 'f'};
    // The 4-byte signature plus this 5996-byte body make a payload of 6000 bytes.
    const std::vector<uint8_t> body = Pattern(5996, 3);
    payload.insert(payload.end(), body.begin(), body.end());
    const std::vector<uint8_t> input = InsertSegment(PlainInput(64, 32), 0xE1, payload);

    JpegDecoder dec;
    ASSERT_EQ(dec.Open(input.data(), input.size()), 0);
    ASSERT_TRUE(dec.HasApp1());
    const std::vector<uint8_t>& captured = dec.App1Payload();
    // The signature is dropped but the length is kept. Only the first 736 body bytes survive and
    // the rest read as zero.
    ASSERT_EQ(captured.size(), 5996u);
    EXPECT_TRUE(std::equal(captured.begin(), captured.begin() + 736, body.begin()));
    EXPECT_TRUE(std::all_of(captured.begin() + 736, captured.end(), [](uint8_t b) { return b == 0; }));

    const std::vector<uint8_t> out = Encode(Gradient(64, 32), &captured);
    ASSERT_EQ(out[2], 0xFF);
    ASSERT_EQ(out[3], 0xE1) << "the Exif APP1 replaces the JFIF APP0";
    // 6002 = 4 signature bytes + 5996 payload bytes + 2 length bytes. The payload starts at offset
    // 10: SOI (2), marker (2), length (2) and signature (4).
    EXPECT_EQ((out[4] << 8) | out[5], 6000 + 2);
    EXPECT_EQ(std::string(out.begin() + 6, out.begin() + 10), "Exif");
    EXPECT_TRUE(std::equal(out.begin() + 10, out.begin() + 10 + 736, body.begin()));
    EXPECT_TRUE(
        std::all_of(out.begin() + 10 + 736, out.begin() + 10 + 5996, [](uint8_t b) { return b == 0; }));
    // The XMP APP1 follows the Exif segment directly, at 10 + 5996.
    const size_t xmp = 10 + 5996;
    EXPECT_EQ(out[xmp], 0xFF);
    EXPECT_EQ(out[xmp + 1], 0xE1);
    const std::vector<uint8_t> packet = PanoramaXmpPayload(64, 32);
    EXPECT_EQ(size_t((out[xmp + 2] << 8) | out[xmp + 3]), packet.size() + 2);
    EXPECT_EQ(std::memcmp(out.data() + xmp + 4, packet.data(), packet.size()), 0);
}

struct CaptureCase {
    const char* name;
    // Each payload includes its own signature bytes. expected is what remains after the decoder
    // drops the signature.
    std::vector<std::vector<uint8_t>> app1s; // payloads, in file order
    bool captured;
    std::vector<uint8_t> expected;
};

TEST(JpegDecoder, App1CaptureRules) {
    // Only the first four bytes count as the signature, so the case below expects the remaining
    // five.
    const std::vector<uint8_t> xmp = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's'};
    // A later APP1 replaces an earlier one. A 2-byte segment, shorter than the 4-byte signature,
    // does not, so {9} from the first segment stays. A bare signature still counts as captured,
    // with an empty payload.
    const CaptureCase cases[] = {
        {"none", {}, false, {}},
        {"last APP1 wins, signature dropped",
         {{'E', 'x', 'i', 'f', 1, 2, 3}, xmp},
         true,
         {':', '/', '/', 'n', 's'}},
        {"segment shorter than its signature is ignored", {{'E', 'x', 'i', 'f', 9}, {'E', 'x'}}, true, {9}},
        {"signature only gives an empty payload", {{'E', 'x', 'i', 'f'}}, true, {}},
    };
    for (const CaptureCase& c : cases) {
        std::vector<uint8_t> jpeg = PlainInput(32, 16);
        size_t at = 2;
        for (const std::vector<uint8_t>& p : c.app1s) {
            jpeg = InsertSegment(jpeg, 0xE1, p, at);
            // Each segment takes 4 header bytes plus its payload, so the next one goes after it
            // and file order is kept.
            at += p.size() + 4;
        }
        JpegDecoder dec;
        ASSERT_EQ(dec.Open(jpeg.data(), jpeg.size()), 0) << c.name;
        EXPECT_EQ(dec.HasApp1(), c.captured) << c.name;
        EXPECT_EQ(dec.App1Payload(), c.expected) << c.name;
    }
}

// Writes a JPEG with libjpeg directly, with the given colour space and sampling of component 0
// (other components chromaHs x chromaVs); pixels are YCbCr (or RGB/CMYK values) from simple gradients.
std::vector<uint8_t> WriteWithLibjpeg(int w, int h, J_COLOR_SPACE space, int comps, int hs, int vs,
                                      int chromaHs = 1, int chromaVs = 1, bool progressive = false) {
    jpeg_compress_struct ci;
    jpeg_error_mgr err;
    ci.err = jpeg_std_error(&err);
    jpeg_create_compress(&ci);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&ci, &buf, &size);
    ci.image_width = w;
    ci.image_height = h;
    ci.input_components = comps;
    ci.in_color_space = space;
    // jpeg_set_defaults needs in_color_space already set, and it resets the sampling factors, so
    // those are written after it.
    jpeg_set_defaults(&ci);
    jpeg_set_colorspace(&ci, space);
    jpeg_set_quality(&ci, 98, TRUE);
    ci.comp_info[0].h_samp_factor = hs;
    ci.comp_info[0].v_samp_factor = vs;
    for (int c = 1; c < comps; ++c) {
        ci.comp_info[c].h_samp_factor = chromaHs;
        ci.comp_info[c].v_samp_factor = chromaVs;
    }
    if (progressive) {
        jpeg_simple_progression(&ci);
    }
    jpeg_start_compress(&ci, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(w) * comps);
    while (ci.next_scanline < ci.image_height) {
        const int y = static_cast<int>(ci.next_scanline);
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < comps; ++c) {
                // Component 0 is 50 + x + y, component 1 is 60 + 2x and the rest are 200 - 2y. For
                // 64x64, the largest size used here, this stays within 50..186, so the uint8_t
                // cast never wraps.
                const int v = c == 0 ? 50 + x + y : (c == 1 ? 60 + 2 * x : 200 - 2 * y);
                row[static_cast<size_t>(x) * comps + c] = static_cast<uint8_t>(v);
            }
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&ci, &r, 1);
    }
    jpeg_finish_compress(&ci);
    jpeg_destroy_compress(&ci);
    // jpeg_mem_dest allocated buf with malloc, so it is copied into the vector and then released
    // with free.
    std::vector<uint8_t> out(buf, buf + size);
    std::free(buf);
    return out;
}

TEST(JpegDecoder, OtherSamplingsAreConvertedToYuv420InTheRawDomain) {
    struct Case {
        const char* name;
        int comps, hs, vs;
        J_COLOR_SPACE space;
        bool progressive;
    };
    const Case cases[] = {{"4:4:4", 3, 1, 1, JCS_YCbCr, false},
                          {"4:2:2", 3, 2, 1, JCS_YCbCr, false},
                          {"4:4:0", 3, 1, 2, JCS_YCbCr, false},
                          {"4:2:0", 3, 2, 2, JCS_YCbCr, false},
                          {"4:2:0 progressive", 3, 2, 2, JCS_YCbCr, true},
                          {"greyscale", 1, 1, 1, JCS_GRAYSCALE, false}};
    const int w = 61, h = 45; // odd sizes: partial blocks and a last chroma row of one luma row
    for (const Case& c : cases) {
        Image img;
        ASSERT_EQ(DecodeJpeg(WriteWithLibjpeg(w, h, c.space, c.comps, c.hs, c.vs, 1, 1, c.progressive), &img),
                  0)
            << c.name;
        ASSERT_EQ(img.width, w);
        ASSERT_EQ(img.height, h);
        for (int y = 0; y < h; y += 7) {
            for (int x = 0; x < w; x += 5) {
                // Luma must match the source within 3 levels for every sampling.
                EXPECT_NEAR(img.YAt(x, y), 50 + x + y, 3) << c.name << " at " << x << "," << y;
            }
        }
        // Chroma sample (x, y) covers luma columns 2x and 2x+1 and rows 2y and 2y+1. For example x
        // = 3 gives Cb = 60 + 2 * 6.5 = 73. The last chroma column and any row without a second
        // luma row are left unchecked.
        for (int y = 0; y < img.CH(); y += 3) {
            for (int x = 0; x < img.CW() - 1; x += 3) {
                // Mean over the 2x2 luma block (the source chroma is linear, so the mean sits at
                // the block centre); the last row/column may be a single sample.
                const double cb = c.comps == 1 ? 128 : 60 + 2 * (2 * x + 0.5);
                const double cr = c.comps == 1 ? 128 : 200 - 2 * (2 * y + 0.5);
                // Greyscale must decode to neutral chroma 128 exactly. The 4:2:0 sources get one
                // level more tolerance than the other samplings.
                const double tol = c.comps == 1 ? 0 : (c.hs == 2 && c.vs == 2 ? 4 : 3);
                if (2 * y + 1 < h) {
                    EXPECT_NEAR(img.CbAt(x, y), cb, tol) << c.name << " at " << x << "," << y;
                    EXPECT_NEAR(img.CrAt(x, y), cr, tol) << c.name << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(JpegDecoder, ErrorCodes) {
    const std::vector<uint8_t> good = Encode(Gradient(96, 64), nullptr, 95);
    std::vector<uint8_t> badPrecision = good;
    for (size_t i = 2; i + 4 < badPrecision.size(); ++i) {
        // At the first baseline SOF marker, the precision byte sits after the 2-byte length, at i
        // + 4.
        if (badPrecision[i] == 0xFF && badPrecision[i + 1] == 0xC0) {
            badPrecision[i + 4] = 12; // sample precision of the frame header
            break;
        }
    }
    std::vector<uint8_t> secondSoi = good;
    secondSoi.insert(secondSoi.begin() + 2, {0xFF, 0xD8});
    // Two thirds of the file keeps all the headers but cuts the entropy-coded data.
    const std::vector<uint8_t> truncated(good.begin(),
                                         good.begin() + static_cast<ptrdiff_t>(good.size() * 2 / 3));
    // The first 40 bytes stop inside the segments that come before the frame header.
    const std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 40);
    // A small progressive stream whose frame header declares 60000x60000.
    std::vector<uint8_t> bomb = WriteWithLibjpeg(64, 64, JCS_YCbCr, 3, 2, 2, 1, 1, true);
    for (size_t i = 2; i + 8 < bomb.size(); ++i) {
        // In the progressive SOF, bytes i+5..i+6 hold the height and i+7..i+8 the width, both
        // big-endian.
        if (bomb[i] == 0xFF && bomb[i + 1] == 0xC2) {
            bomb[i + 5] = bomb[i + 7] = 0xEA;
            bomb[i + 6] = bomb[i + 8] = 0x60;
            break;
        }
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        int code;
    };
    const Case cases[] = {
        {"empty", {}, kJpegCorrupt},
        {"not a JPEG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, kJpegCorrupt},
        {"12-bit precision", badPrecision, kJpegCorrupt},
        {"second SOI", secondSoi, kJpegCorrupt},
        {"truncated entropy data", truncated, kJpegCorrupt},
        {"truncated header", headerOnly, kJpegCorrupt},
        {"RGB colour space", WriteWithLibjpeg(32, 32, JCS_RGB, 3, 1, 1), kJpegUnsupported},
        {"CMYK", WriteWithLibjpeg(32, 32, JCS_CMYK, 4, 1, 1), kJpegUnsupported},
        {"progressive frame beyond the memory budget", bomb, kJpegNoMemory},
        {"chroma denser than luma", WriteWithLibjpeg(32, 32, JCS_YCbCr, 3, 1, 1, 2, 2), kJpegUnsupported},
    };
    for (const Case& c : cases) {
        Image img;
        // Every input, even the empty one, must give its code without crashing; img is not
        // checked.
        EXPECT_EQ(DecodeJpeg(c.data, &img), c.code) << c.name;
    }
}

// A lent output buffer changes where the file is written, never what: one with room for the file keeps
// it, one too small hands over to the encoder's own memory mid-stream; nothing past its end is touched.
// The noise picture's file (~0.5 MB) makes the encoder's own memory grow several times over.
TEST(JpegEncoder, LentOutputBufferGivesTheSameFile) {
    Image noise(640, 480);
    // A linear congruential generator, wrapping modulo 2^32, fills every plane. The top 8 bits of
    // each state become a byte, and noise like this compresses poorly.
    uint32_t state = 12345;
    for (uint8_t* plane : {noise.Y(), noise.Cb(), noise.Cr()}) {
        // Luma is 640x480. Chroma uses the image's own CW by CH.
        const size_t n = plane == noise.Y() ? size_t(640) * 480 : size_t(noise.CW()) * noise.CH();
        for (size_t i = 0; i < n; ++i) {
            state = state * 1664525u + 1013904223u;
            plane[i] = static_cast<uint8_t>(state >> 24);
        }
    }
    for (const Image& img : {Gradient(200, 120), noise}) {
        const std::vector<uint8_t> plain = Encode(img);
        const std::vector<uint8_t> single = [&] {
            // Twice the file's size is room for the whole file, so the output should stay in this
            // buffer.
            std::vector<uint8_t> room(plain.size() * 2);
            JpegEncoder enc;
            EXPECT_EQ(enc.Begin(img.width, img.height), 0);
            EXPECT_EQ(enc.SetQuality(90), 0);
            enc.SetOutputBuffer(room.data(), room.size());
            EXPECT_EQ(enc.Encode(img.ConstView()), 0);
            EXPECT_EQ(enc.Finish(), 0);
            return std::vector<uint8_t>(enc.OutputData(), enc.OutputData() + enc.OutputSize());
        }();
        EXPECT_EQ(single, plain) << "grown in steps against written in one buffer, " << img.width << " wide";
        // The capacities are far too small, one byte short, exactly the size and three times the
        // size. Only the last one keeps the file in place.
        for (const size_t capacity : {size_t(64), plain.size() - 1, plain.size(), plain.size() * 3}) {
            // 16 guard bytes filled with 0xA5 past the lent length reveal any write beyond it.
            std::vector<uint8_t> buffer(capacity + 16, 0xA5);
            JpegEncoder enc;
            ASSERT_EQ(enc.Begin(img.width, img.height), 0);
            ASSERT_EQ(enc.SetQuality(90), 0);
            enc.SetOutputBuffer(buffer.data(), capacity);
            ASSERT_EQ(enc.Encode(img.ConstView()), 0);
            ASSERT_EQ(enc.Finish(), 0);
            // plain switched the XMP option on but these encoders leave it untouched, so matching
            // plain requires the default to write it as well.
            EXPECT_EQ(std::vector<uint8_t>(enc.OutputData(), enc.OutputData() + enc.OutputSize()), plain)
                << "capacity " << capacity;
            // The encoder hands over as soon as the buffer is full, so a file of exactly its size moves too.
            EXPECT_EQ(enc.OutputData() == buffer.data(), capacity > plain.size()) << "capacity " << capacity;
            for (size_t k = capacity; k < buffer.size(); ++k) {
                ASSERT_EQ(buffer[k], 0xA5) << "capacity " << capacity << ", byte " << k;
            }
        }
    }
}

TEST(JpegEncoder, RejectsMisuse) {
    JpegEncoder enc;
    // Zero width fails, and the valid Begin that follows lets the later calls fail on their own
    // arguments.
    EXPECT_EQ(enc.Begin(0, 10), kJpegInvalidArgument);
    ASSERT_EQ(enc.Begin(16, 16), 0);
    EXPECT_EQ(enc.SetQuality(101), kJpegInvalidArgument);
    Image wrong(8, 8);
    // An 8x8 view does not match the 16x16 size given to Begin.
    EXPECT_EQ(enc.Encode(wrong.ConstView()), kJpegInvalidArgument);
    // Finish fails because the only Encode was rejected.
    EXPECT_EQ(enc.Finish(), kJpegInvalidArgument);
    std::vector<uint8_t> huge(65600);
    // 65600 payload bytes exceed what a segment's 16-bit length field can hold.
    EXPECT_EQ(enc.SetExifPayload(huge.data(), huge.size()), kJpegInvalidArgument);
}

} // namespace
} // namespace orbi::test
