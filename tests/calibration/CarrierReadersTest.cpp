// The MP4 user-data walk and the JPEG Exif capture on hand-built files.
#include "calibration/CarrierReaders.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

namespace orbi {
namespace {

using test::Box;
using test::Bytes;
using test::Concat;
using test::LargeBox;
using test::Text;

// Shared boxes used as filler around the user-data boxes in the cases below.
const Bytes kFtyp = Box("ftyp", Text("isom0000"));
const Bytes kMdat = Box("mdat", Bytes(40, 0x55));
const Bytes kMvhd = Box("mvhd", Bytes(20, 0));
const Bytes kTkhd = Box("tkhd", Bytes(20, 0));

// Overwrites the first four bytes, the box's 32-bit big-endian size field, so a box can claim a
// size that disagrees with its real length.
Bytes BigEndianSize(Bytes box, std::uint32_t size) {
    box[0] = static_cast<std::uint8_t>(size >> 24);
    box[1] = static_cast<std::uint8_t>(size >> 16);
    box[2] = static_cast<std::uint8_t>(size >> 8);
    box[3] = static_cast<std::uint8_t>(size);
    return box;
}

// Wraps inner in depth moov boxes, each inside the next, to test how deep the walk follows
// containers.
Bytes Nested(int depth, const Bytes& inner) {
    Bytes b = inner;
    for (int i = 0; i < depth; ++i)
        b = Box("moov", b);
    return b;
}

// Builds a 64-bit-size mdat whose size claims more than the file holds, followed by a moov with
// user data that must not be reached.
Bytes LargePastEnd() {
    Bytes b = LargeBox("mdat", Bytes(10, 0));
    b[15] = 200; // large size 200, the file is far shorter
    return Concat({b, Box("moov", Box("udta", Text("x")))});
}

// One walk case: the file bytes, whether the reader should succeed, and the captured user-data
// bytes when it does.
struct Mp4Case {
    const char* name;
    Bytes file;
    bool ok;
    std::string payload; // expected capture when ok
};

TEST(Mp4UserDataTest, Walk) {
    // Reading the cases: udta is taken directly under moov, under moov/trak, at top level, or
    // spelled udat, but not under other boxes such as free or mdia. Within moov a direct udta ends
    // the walk, so a later trak is skipped, while a trak udta read earlier is replaced. A size of
    // zero, a size below the header, or one that runs past the end fails, except that a child
    // larger than its parent is cut to the parent. Eight nested containers are followed, forty are
    // refused.
    const Mp4Case cases[] = {
        {"moov/udta", Concat({kFtyp, Box("moov", Concat({kMvhd, Box("udta", Text("A"))})), kMdat}), true,
         "A"},
        {"moov/trak/udta",
         Concat({kFtyp, Box("moov", Concat({kMvhd, Box("trak", Concat({kTkhd, Box("udta", Text("T"))}))})),
                 kMdat}),
         true, "T"},
        {"spelled udat", Concat({kFtyp, Box("moov", Box("udat", Text("U"))), kMdat}), true, "U"},
        {"64-bit mdat before moov",
         Concat({kFtyp, LargeBox("mdat", Bytes(100, 1)), Box("moov", Box("udta", Text("L")))}), true, "L"},
        {"top-level udta", Concat({kFtyp, Box("udta", Text("top")), kMdat}), true, "top"},
        {"trak then moov udta: the last one read wins",
         Concat({Box("moov", Concat({Box("trak", Box("udta", Text("first"))), Box("udta", Text("last"))}))}),
         true, "last"},
        {"moov walk ends after its udta",
         Concat({Box("moov", Concat({Box("udta", Text("early")), Box("trak", Box("udta", Text("late")))}))}),
         true, "early"},
        {"child size cut to the parent",
         Concat({Box("moov", BigEndianSize(Box("udta", Text("cut")), 4000)), kMdat}), true, "cut"},
        {"empty udta captures nothing", Concat({Box("moov", Box("udta", {})), kMdat}), true, ""},
        {"udta inside another top-level box", Concat({kFtyp, Box("free", Box("udta", Text("no"))), kMdat}),
         false, ""},
        {"udta inside moov/mdia", Concat({Box("moov", Box("mdia", Box("udta", Text("no"))))}), false, ""},
        {"no udta at all", Concat({kFtyp, Box("moov", kMvhd), kMdat}), false, ""},
        {"empty file", {}, false, ""},
        {"truncated header", Bytes{0, 0, 0}, false, ""},
        {"box runs past the end", Concat({kFtyp, BigEndianSize(kMdat, 5000)}), false, ""},
        {"moov runs past the end", BigEndianSize(Box("moov", kMvhd), 500), false, ""},
        {"top-level size 0", Concat({kFtyp, BigEndianSize(kMdat, 0)}), false, ""},
        {"top-level size 4", Concat({BigEndianSize(kFtyp, 4), Box("moov", Box("udta", Text("x")))}), false,
         ""},
        {"child size 0", Concat({Box("moov", Concat({BigEndianSize(kMvhd, 0), Box("udta", Text("x"))}))}),
         false, ""},
        {"64-bit mdat with a short large size",
         Concat({Bytes{0, 0, 0, 1, 'm', 'd', 'a', 't', 0, 0, 0, 0, 0, 0, 0, 8}}), false, ""},
        {"64-bit mdat past the end", LargePastEnd(), false, ""},
        {"containers nested too deep", Nested(40, Box("udta", Text("deep"))), false, ""},
        {"containers nested moderately", Nested(8, Box("udta", Text("ok"))), true, "ok"},
    };
    for (const Mp4Case& c : cases) {
        SpecInfo info;
        const int code = ReadMp4UserDataFromMemory(c.file.data(), c.file.size(), info);
        EXPECT_EQ(code == kCarrierOk, c.ok) << c.name;
        if (c.ok) {
            // On success lSize is the payload length, so an empty udta gives 0, which is distinct
            // from the -1 of a failure.
            EXPECT_EQ(info.lSize, static_cast<std::int64_t>(c.payload.size())) << c.name;
            EXPECT_EQ(std::string(info.bytes.begin(), info.bytes.end()), c.payload) << c.name;
        } else {
            EXPECT_EQ(info.lSize, -1) << c.name;
            EXPECT_TRUE(info.bytes.empty()) << c.name;
        }
    }
}

TEST(Mp4UserDataTest, ReadsFromAFileAndFailsOnMissingOnes) {
    test::TempDir dir;
    const std::string path = dir.File("camera.mp4");
    test::WriteBytes(path, Concat({kFtyp, Box("moov", Box("udta", Text("file payload"))), kMdat}));
    SpecInfo info;
    ASSERT_EQ(ReadMp4UserData(path, info), kCarrierOk);
    EXPECT_EQ(std::string(info.bytes.begin(), info.bytes.end()), "file payload");
    // The same info is reused after a success, so this shows that a failed read sets lSize back to
    // -1 rather than keeping the earlier result.
    EXPECT_EQ(ReadMp4UserData(dir.File("nope.mp4"), info), kCarrierFailed);
    EXPECT_EQ(info.lSize, -1);
    // An empty path and an empty file both fail, like a missing file.
    EXPECT_EQ(ReadMp4UserData("", info), kCarrierFailed);
    test::WriteBytes(dir.File("empty.mp4"), {});
    EXPECT_EQ(ReadMp4UserData(dir.File("empty.mp4"), info), kCarrierFailed);
}

struct JpegCase {
    const char* name;
    Bytes file;
    bool ok;
    std::string payload;
};

TEST(JpegExifTest, Layouts) {
    using test::App0Jfif;
    using test::App1Exif;
    using test::Segment;
    using test::Soi;
    const Bytes eoi = {0xFF, 0xD9};
    // Dropping the last four bytes leaves an APP1 whose length field promises more bytes than the
    // file holds.
    Bytes shortApp1 = App1Exif(Text("0123456789"));
    shortApp1.resize(shortApp1.size() - 4);
    // Exif is found only in an APP1 directly after the start marker or after one APP0. An APP2
    // before it fails, and so do an APP1 without the Exif identifier or without data after it, a
    // segment length of 2 or one past the end, and a missing start marker.
    const JpegCase cases[] = {
        {"APP0 then APP1", Concat({Soi(), App0Jfif(), App1Exif(Text("record")), eoi}), true, "record"},
        {"APP1 first", Concat({Soi(), App1Exif(Text("record")), eoi}), true, "record"},
        {"APP2 first", Concat({Soi(), Segment(0xE2, Text("ICC")), App1Exif(Text("record")), eoi}), false, ""},
        {"APP0 then APP2", Concat({Soi(), App0Jfif(), Segment(0xE2, Text("ICC")), eoi}), false, ""},
        {"APP1 that is not Exif", Concat({Soi(), Segment(0xE1, Text("http://ns.adobe.com/xap/1.0/")), eoi}),
         false, ""},
        {"APP1 with nothing after Exif", Concat({Soi(), Segment(0xE1, Text("Exif")), eoi}), false, ""},
        {"APP1 shorter than Exif", Concat({Soi(), Segment(0xE1, Text("Ex")), eoi}), false, ""},
        {"truncated APP1", Concat({Soi(), shortApp1}), false, ""},
        {"APP0 with length 2", Concat({Soi(), Bytes{0xFF, 0xE0, 0, 2}, App1Exif(Text("r")), eoi}), false, ""},
        {"APP0 running past the end", Concat({Soi(), Bytes{0xFF, 0xE0, 0x10, 0}}), false, ""},
        {"no start marker", Concat({App0Jfif(), App1Exif(Text("record"))}), false, ""},
        {"only the start marker", Soi(), false, ""},
        {"empty", {}, false, ""},
    };
    for (const JpegCase& c : cases) {
        SpecInfo info;
        const int code = ReadJpegExifFromMemory(c.file.data(), c.file.size(), info);
        EXPECT_EQ(code == kCarrierOk, c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(std::string(info.bytes.begin(), info.bytes.end()), c.payload) << c.name;
        } else {
            EXPECT_EQ(info.lSize, -1) << c.name;
        }
    }
}

TEST(JpegExifTest, ReadsFromAFile) {
    test::TempDir dir;
    const std::string path = dir.File("photo.jpg");
    test::WriteBytes(
        path, Concat({test::Soi(), test::App0Jfif(), test::App1Exif(Text("exif bytes")), {0xFF, 0xD9}}));
    SpecInfo info;
    ASSERT_EQ(ReadJpegExif(path, info), kCarrierOk);
    // lSize counts the ten bytes of the captured text.
    EXPECT_EQ(info.lSize, 10);
    EXPECT_EQ(ReadJpegExif(dir.File("missing.jpg"), info), kCarrierFailed);
    // Reusing info shows that a failed read sets lSize back to -1 after the earlier success.
    EXPECT_EQ(info.lSize, -1);
}

} // namespace
} // namespace orbi
