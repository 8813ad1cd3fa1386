// The record writer on real media from ffmpeg: the record reads back, and the media still plays
// (chunk offsets follow the grown moov).
#include "RecordWriter.h"
#include "TestFiles.h"
#include "calibration/CalibrationReaders.h"
#include "support/Process.h"
#include "support/TestClip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace orbi {
namespace {

using test::Bytes;
namespace rw = recordwriter;

// Reads four bytes at p as a big-endian unsigned value, the byte order of MP4 box sizes and table
// entries; for example, 00 00 01 0C gives 268. The caller must make sure that four bytes are
// readable at p.
std::uint32_t Be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// All stco chunk offsets inside the top-level moov (enough for ffmpeg's output).
std::vector<std::uint32_t> ChunkOffsets(const Bytes& file) {
    // begin and end stay zero when no top-level moov is found, so the second loop's range is empty
    // and the function returns no offsets.
    std::size_t begin = 0, end = 0;
    // Walks the top-level boxes by their 32-bit sizes. A size below 8 stops the walk, because
    // stepping by it would not move past the header. This includes 0 and 1, so a box with a 64-bit
    // size ends the scan.
    for (std::size_t pos = 0; pos + 8 <= file.size();) {
        const std::uint32_t size = Be32(&file[pos]);
        if (size < 8)
            break;
        if (std::memcmp(&file[pos + 4], "moov", 4) == 0) {
            begin = pos + 8;
            // end is clamped to the file size, so a moov whose declared size runs past the end is
            // scanned only as far as bytes exist. A later moov replaces an earlier one's range.
            end = std::min<std::size_t>(pos + size, file.size());
        }
        pos += size;
    }
    std::vector<std::uint32_t> offsets;
    // Scans byte by byte for the "stco" type instead of descending the box tree. Starting at begin
    // + 4 is the first place a child's type can sit. With the type at i, the entry count is at i +
    // 8, after four version-and-flag bytes, and the entries start at i + 12.
    for (std::size_t i = begin + 4; i + 12 <= end; ++i) {
        if (std::memcmp(&file[i], "stco", 4) != 0)
            continue;
        const std::uint32_t count = Be32(&file[i + 8]);
        // Also stops at end, so a count larger than the bytes present yields only the entries that
        // fit. For example, count 3 reads entries at i + 12, i + 16 and i + 20.
        for (std::uint32_t k = 0; k < count && i + 12 + 4 * k + 4 <= end; ++k)
            offsets.push_back(Be32(&file[i + 12 + 4 * k]));
    }
    return offsets;
}

// True when ffmpeg decodes every frame of `path` without an error.
bool Decodes(const std::string& path) {
    // "-f null -" makes ffmpeg decode every stream and discard the result, and "-v error" limits
    // its log to errors. Only a zero result from RunProcess counts as success.
    return test::RunProcess({"ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"}) == 0;
}

// Fixture owning one temporary folder for all of a test's files; MakeMp4 writes its clips there.
class RecordWriterMediaTest : public ::testing::Test {
protected:
    // Builds a small MPEG-4 Part 2 clip and passes faststart through to the clip builder, which
    // gives the two input layouts the test compares. A failed build is only recorded with EXPECT,
    // so the path is still returned and the later assertions stop the test.
    std::string MakeMp4(const std::string& name, bool faststart) {
        const std::string path = dir_.File(name);
        test::TestClip clip{320, 160, 1.0, 10, "testsrc"};
        clip.codec = "mpeg4";
        clip.faststart = faststart;
        EXPECT_EQ(test::MakeTestClip(path, clip), "");
        return path;
    }
    test::TempDir dir_;
};

// Covers two input layouts times two placements, four outputs in all. Each output must read back
// the same record, keep every chunk reachable and still decode.
TEST_F(RecordWriterMediaTest, Mp4BothPlacementsReadBackAndStillDecode) {
    // Camera type 1 with a single-fisheye lens block. The same payload is embedded into all four
    // outputs.
    const Bytes payload = rw::BuildCameraPayload(1, rw::BuildSingleFisheyeLensBlock(960, 540, 530));
    for (bool faststart : {false, true}) {
        const std::string input = MakeMp4(faststart ? "fast.mp4" : "plain.mp4", faststart);
        const Bytes original = test::ReadBytes(input);
        // Offsets from the untouched file are the reference. They must be non-empty, or the
        // comparison below would prove nothing.
        const std::vector<std::uint32_t> before = ChunkOffsets(original);
        ASSERT_FALSE(before.empty());
        for (rw::Mp4Placement placement : {rw::Mp4Placement::Moov, rw::Mp4Placement::Trak}) {
            const std::string name = std::string(faststart ? "fast" : "plain") +
                                     (placement == rw::Mp4Placement::Moov ? "-moov" : "-trak");
            const std::string output = dir_.File(name + ".mp4");
            // Zero is success. name is streamed into each failure message so the four runs can be
            // told apart.
            ASSERT_EQ(rw::EmbedInMp4File(input, output, payload, placement), 0) << name;
            SpecInfo info;
            ASSERT_EQ(ReadMp4UserData(output, info), kCarrierOk) << name;
            EXPECT_EQ(info.bytes, payload) << name;
            // The type read back from the written file must be the 1 passed to BuildCameraPayload.
            EXPECT_EQ(ReadCameraType(output), 1) << name;

            // Every chunk offset still points at the same media bytes.
            const Bytes written = test::ReadBytes(output);
            const std::vector<std::uint32_t> after = ChunkOffsets(written);
            // Embedding the record may shift chunk offsets but must not add or drop any, so both
            // tables keep the same length.
            ASSERT_EQ(after.size(), before.size()) << name;
            for (std::size_t i = 0; i < before.size(); ++i) {
                // Guards the 16-byte memcmp below against reading past the written file. For
                // example, when moov precedes mdat and grows by 100 bytes, an offset of 2000 must
                // become 2100 for the bytes there to match.
                ASSERT_LE(after[i] + 16u, written.size()) << name;
                EXPECT_EQ(std::memcmp(&original[before[i]], &written[after[i]], 16), 0)
                    << name << " chunk " << i;
            }
            // A full decode also catches damage that the first 16 bytes of each chunk would not
            // show.
            EXPECT_TRUE(Decodes(output)) << name;
        }
    }
}

// Round trip for JPEG. A second embed into the already-written output then checks that a record is
// replaced rather than added.
TEST_F(RecordWriterMediaTest, JpegReadsBackAndStillDecodes) {
    const std::string input = dir_.File("in.jpg");
    ASSERT_EQ(test::MakeTestPhoto(input, 320, 160, "testsrc"), "");
    // Camera type 2 with the double-fisheye block built from default parameters.
    const Bytes payload =
        rw::BuildCameraPayload(2, rw::BuildDoubleFisheyeLensBlock(rw::DefaultDoubleFisheyeCameraPara()));
    const std::string output = dir_.File("camera.jpg");
    // Zero is success.
    ASSERT_EQ(rw::EmbedInJpegFile(input, output, payload), 0);
    SpecInfo info;
    ASSERT_EQ(ReadJpegExif(output, info), kCarrierOk);
    EXPECT_EQ(info.bytes, payload);
    EXPECT_EQ(ReadCameraType(output), 2);
    EXPECT_TRUE(Decodes(output));
    // Embedding again replaces the record instead of stacking a second one.
    const Bytes other = rw::BuildCameraPayload(1, rw::BuildSingleFisheyeLensBlock(1, 2, 3));
    const std::string again = dir_.File("again.jpg");
    // The input here is the previous output, which already carries a record.
    ASSERT_EQ(rw::EmbedInJpegFile(output, again, other), 0);
    ASSERT_EQ(ReadJpegExif(again, info), kCarrierOk);
    EXPECT_EQ(info.bytes, other);
    // The size arithmetic proves replacement and that the wrapping around the record is the same
    // size for both payloads. For example, a 20000-byte file with a 1700-byte payload swapped for
    // a 40-byte one must become 18340 bytes.
    EXPECT_EQ(test::ReadBytes(again).size(), test::ReadBytes(output).size() - payload.size() + other.size());
}

// Each failing call must return its own error code and leave out as it was. out starts as {1, 2,
// 3}, so any write would show.
TEST(RecordWriterTest, RefusesWhatItCannotCarry) {
    Bytes out = {1, 2, 3};
    // Bytes that do not start as a JPEG are refused as bad input.
    EXPECT_EQ(rw::EmbedInJpeg(test::Text("not a jpeg"), {1}, out), rw::kWriteBadInput);
    // A bare SOI and EOI is accepted as a JPEG, so the error comes from the 70000-byte payload
    // alone. A JPEG segment's 16-bit length, which counts its own two bytes, cannot exceed 65535.
    EXPECT_EQ(rw::EmbedInJpeg(test::Concat({test::Soi(), {0xFF, 0xD9}}), Bytes(70000, 0), out),
              rw::kWriteTooLarge);
    // An MP4 with an ftyp but no moov is refused as bad input.
    EXPECT_EQ(rw::EmbedInMp4(test::Box("ftyp", test::Text("isom0000")), {1}, rw::Mp4Placement::Moov, out),
              rw::kWriteBadInput);
    // Trak placement is refused for a moov that holds only an mvhd and no trak.
    EXPECT_EQ(rw::EmbedInMp4(test::Box("moov", test::Box("mvhd", {})), {1}, rw::Mp4Placement::Trak, out),
              rw::kWriteBadInput);
    // Checked once after all four calls, so it holds only if none of them wrote to out.
    EXPECT_EQ(out, (Bytes{1, 2, 3})); // untouched on failure
    test::TempDir dir;
    // A missing input gives an I/O error, and no output may appear. ReadBytes yields empty bytes
    // for a file that cannot be opened.
    EXPECT_EQ(rw::EmbedInJpegFile(dir.File("missing.jpg"), dir.File("out.jpg"), {1}), rw::kWriteIoError);
    EXPECT_TRUE(test::ReadBytes(dir.File("out.jpg")).empty());
}

// Covers every remainder of the input length modulo 3. One leftover byte gives two '=' signs, two
// leftover bytes give one, and none gives none. The empty input encodes to an empty string either
// way.
TEST(RecordWriterTest, Base64MatchesKnownVectors) {
    struct Case {
        const char* in;
        const char* padded;
        const char* bare;
    } cases[] = {{"", "", ""},
                 {"f", "Zg==", "Zg"},
                 {"fo", "Zm8=", "Zm8"},
                 {"foo", "Zm9v", "Zm9v"},
                 {"foob", "Zm9vYg==", "Zm9vYg"}};
    for (const Case& c : cases) {
        // Builds bytes without the terminator; for "", strlen is 0 and the vector is empty.
        const Bytes in(c.in, c.in + std::strlen(c.in));
        // true asks for '=' padding and false leaves it off.
        EXPECT_EQ(rw::Base64Encode(in, true), c.padded) << c.in;
        EXPECT_EQ(rw::Base64Encode(in, false), c.bare) << c.in;
    }
}

// Checks the fixed sizes of the two lens block formats and where the single block stores its third
// value.
TEST(RecordWriterTest, LensBlocksHaveTheirFormatSizes) {
    const Bytes single = rw::BuildSingleFisheyeLensBlock(1.5f, 2.5f, 3.5f);
    ASSERT_EQ(single.size(), 28u);
    float r;
    // The third argument lands in the last four bytes, at offset 24 of 28. memcpy reads it as a
    // host-order float without an unaligned access, and 3.5 is exact in binary, so == is a fair
    // test.
    std::memcpy(&r, single.data() + 24, 4);
    EXPECT_EQ(r, 3.5f);
    EXPECT_EQ(rw::BuildDoubleFisheyeLensBlock(rw::DefaultDoubleFisheyeCameraPara()).size(), 1652u);
}

} // namespace
} // namespace orbi
