// Every result code of ReadCameraType and of the lens readers, through real files in both
// carriers made by the record writer.
#include "RecordWriter.h"
#include "TestFiles.h"
#include "base/Log.h"
#include "calibration/CalibrationReaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace orbi {
namespace {

using test::Bytes;
namespace rw = recordwriter;

// Builds a minimal JPEG around the payload: SOI, a JFIF APP0 segment, an APP1 Exif segment holding
// the payload, then the EOI marker 0xFF 0xD9.
Bytes JpegWith(const Bytes& payload) {
    return test::Concat({test::Soi(), test::App0Jfif(), test::App1Exif(payload), {0xFF, 0xD9}});
}

// Builds a minimal MP4: an ftyp box, a moov box whose udta child holds the payload after a
// zero-filled 100-byte mvhd, and a 64-byte mdat of 0x11 filler.
Bytes Mp4With(const Bytes& payload) {
    return test::Concat(
        {test::Box("ftyp", test::Text("isom\0\0\0\1isom")),
         test::Box("moov", test::Concat({test::Box("mvhd", Bytes(100, 0)), test::Box("udta", payload)})),
         test::Box("mdat", Bytes(64, 0x11))});
}

// A valid single-lens record: camera type 1 and a single fisheye block with centre (960, 540) and
// radius 530, which the single reader accepts at 1920x1080 with result 1.
Bytes SinglePayload() {
    return rw::BuildCameraPayload(1, rw::BuildSingleFisheyeLensBlock(960.0f, 540.0f, 530.0f));
}
// A valid double-lens record: camera type 2 and the default double fisheye parameters.
Bytes DoublePayload() {
    return rw::BuildCameraPayload(2, rw::BuildDoubleFisheyeLensBlock(rw::DefaultDoubleFisheyeCameraPara()));
}

// Holds exactly the given entries, so a case can leave out or malform the camera type or lens
// entry that BuildCameraPayload would otherwise write.
Bytes PayloadOf(std::vector<rw::Entry> entries) {
    return rw::BuildRecordPayload(entries);
}

// Each test gets its own temporary directory. The single reader writes only into a_, while the
// double reader fills a_ for one lens and b_ for the other.
class ReaderCodesTest : public ::testing::Test {
protected:
    // Writes the payload in the given carrier and returns the path.
    std::string Write(Carrier carrier, const Bytes& payload, const std::string& name) {
        // The extension follows the carrier, and the name keeps each case's file apart in the
        // shared directory.
        const std::string path = dir_.File(name + (carrier == Carrier::Mp4 ? ".mp4" : ".jpg"));
        test::WriteBytes(path, carrier == Carrier::Mp4 ? Mp4With(payload) : JpegWith(payload));
        return path;
    }
    // Writes the bytes unwrapped, under a name that already carries its extension, so a case can
    // give a reader a file with no record or the wrong container.
    std::string WriteRaw(const Bytes& bytes, const std::string& name) {
        const std::string path = dir_.File(name);
        test::WriteBytes(path, bytes);
        return path;
    }
    test::TempDir dir_;
    std::unique_ptr<LensTable> a_ = std::make_unique<LensTable>();
    std::unique_ptr<LensTable> b_ = std::make_unique<LensTable>();
};

// ReadCameraType returns 1 or 2 for a readable record. It returns 1000 when no record text is
// found or decoded, -1 when decryption fails, and 1015 when the record has no usable type-5 entry.
// That entry counts as missing when it is absent, holds 3, is only two bytes long, or when the
// list of 33 entries is refused.
TEST_F(ReaderCodesTest, CameraType) {
    const Bytes noSync = test::Text("no record in this payload at all, just text....");
    // After the sync word, four zero bytes and "==" yield no base64 bytes, so this case must end
    // at 1000 rather than in decryption.
    Bytes emptyText(kSyncWord.begin(), kSyncWord.end());
    emptyText.insert(emptyText.end(), {0, 0, 0, 0, '=', '=', 0});
    struct Case {
        const char* name;
        std::string path;
        int expected;
    } cases[] = {
        {"single, mp4", Write(Carrier::Mp4, SinglePayload(), "t1"), 1},
        {"double, mp4", Write(Carrier::Mp4, DoublePayload(), "t2"), 2},
        {"single, jpeg (after the mp4 carrier captured nothing)", Write(Carrier::Jpeg, SinglePayload(), "t3"),
         1},
        {"double, jpeg", Write(Carrier::Jpeg, DoublePayload(), "t4"), 2},
        {"no path", "", 1000},
        {"missing file", dir_.File("missing.mp4"), 1000},
        {"file without a record", WriteRaw(test::Text("plain text file"), "plain.txt"), 1000},
        {"no sync word", Write(Carrier::Jpeg, noSync, "t5"), 1000},
        {"text decodes to nothing", Write(Carrier::Mp4, emptyText, "t6"), 1000},
        {"decryption fails", Write(Carrier::Mp4, rw::BuildPayloadFromCiphertext(Bytes(17, 1)), "t7"), -1},
        {"no type-5 entry", Write(Carrier::Mp4, PayloadOf({rw::LensBlockEntry(Bytes(28, 0))}), "t8"), 1015},
        {"camera type 3", Write(Carrier::Jpeg, PayloadOf({rw::CameraTypeEntry(3)}), "t9"), 1015},
        {"camera type entry too short", Write(Carrier::Jpeg, PayloadOf({{5, {1, 0}}}), "t10"), 1015},
        {"entry list rejected (33 entries)",
         Write(Carrier::Mp4, PayloadOf(std::vector<rw::Entry>(33, rw::CameraTypeEntry(1))), "t11"), 1015},
    };
    // The case name is streamed so that a failure says which row broke.
    for (const Case& c : cases)
        EXPECT_EQ(ReadCameraType(c.path), c.expected) << c.name;
}

// The same faults map to finer codes here than in ReadCameraType. Empty text gives 1007 instead of
// 1000, a bad ciphertext gives 1008 instead of -1, and a missing type entry gives 1010. The double
// reader rejects 1920x1080 with 1014 even when there is no path or file, so its frame-size check
// comes before any file access.
TEST_F(ReaderCodesTest, LensReaders) {
    // The sync word followed by five zero bytes decodes to nothing, which gives 1007.
    Bytes emptyText(kSyncWord.begin(), kSyncWord.end());
    emptyText.insert(emptyText.end(), {0, 0, 0, 0, 0});
    const Bytes noSync = test::Text("QUARTZELKBRIDGE missing its last letter, then text");
    // 17 bytes is not a whole number of 16-byte AES blocks, so decryption is refused with 1008.
    const Bytes badCipher = rw::BuildPayloadFromCiphertext(Bytes(17, 1));
    const Bytes noLens = PayloadOf({rw::CameraTypeEntry(1)});
    const Bytes noType = PayloadOf({rw::LensBlockEntry(rw::BuildSingleFisheyeLensBlock(960, 540, 530))});
    // A 27-byte lens block under camera type 1, which the single reader rejects with 1009.
    const Bytes lens27 = PayloadOf({rw::CameraTypeEntry(1), rw::LensBlockEntry(Bytes(27, 0))});
    // A 1651-byte block is too short for the double reader, which returns 1009. The 1656-byte
    // block below is accepted.
    const Bytes lens1651 = PayloadOf({rw::CameraTypeEntry(2), rw::LensBlockEntry(Bytes(1651, 0))});
    DoubleFisheyeCameraPara badType = rw::DefaultDoubleFisheyeCameraPara();
    // The lens type must lie in 0..2, so 7 is rejected with 1009.
    badType.lLensType = 7;
    DoubleFisheyeCameraPara tooManyPoints = rw::DefaultDoubleFisheyeCameraPara();
    // At most 50 feature pairs are accepted, so 51 gives 1009.
    tooManyPoints.lPointNum = 51;
    const Bytes doubleBadType = rw::BuildCameraPayload(2, rw::BuildDoubleFisheyeLensBlock(badType));
    const Bytes doubleTooMany = rw::BuildCameraPayload(2, rw::BuildDoubleFisheyeLensBlock(tooManyPoints));
    // The default block is padded out to 1656 bytes with 0xEE filler. The double reader still
    // returns 0, so bytes after the parameters are ignored.
    Bytes long1656 = rw::BuildDoubleFisheyeLensBlock(rw::DefaultDoubleFisheyeCameraPara());
    long1656.resize(1656, 0xEE);
    const Bytes doubleLong = rw::BuildCameraPayload(2, long1656);
    // A NaN centre x is rejected by the single reader with 1009.
    const Bytes singleNan =
        rw::BuildCameraPayload(1, rw::BuildSingleFisheyeLensBlock(std::nanf(""), 540, 530));
    // A well-formed JPEG with no APP1 segment, so neither carrier finds any record in it.
    const Bytes noJpegRecord = test::Concat({test::Soi(), test::App0Jfif(), {0xFF, 0xD9}});

    // Asking for the Mp4 carrier on a JPEG file, or on a missing file, gives 1003 from both
    // readers. With the Jpeg carrier, the double reader gives 1003 but the single reader gives
    // 1004.
    enum Reader { kSingle, kDouble };
    struct Case {
        const char* name;
        Reader reader;
        Carrier carrier;
        std::string path;
        int width, height;
        int expected;
    } cases[] = {
        {"single mp4 ok", kSingle, Carrier::Mp4, Write(Carrier::Mp4, SinglePayload(), "s1"), 1920, 1080, 1},
        {"double jpeg ok", kDouble, Carrier::Jpeg, Write(Carrier::Jpeg, DoublePayload(), "d1"), 1920, 960, 0},
        {"double 1656-byte block", kDouble, Carrier::Mp4, Write(Carrier::Mp4, doubleLong, "d2"), 1920, 960,
         0},
        {"single: no path", kSingle, Carrier::Mp4, "", 1920, 1080, 1000},
        {"double: no path", kDouble, Carrier::Jpeg, "", 1920, 960, 1000},
        {"single mp4: nothing captured", kSingle, Carrier::Mp4, WriteRaw(noJpegRecord, "n1.jpg"), 1920, 1080,
         1003},
        {"double mp4: nothing captured", kDouble, Carrier::Mp4, dir_.File("missing.mp4"), 1920, 960, 1003},
        {"double jpeg: nothing captured", kDouble, Carrier::Jpeg, WriteRaw(noJpegRecord, "n2.jpg"), 1920, 960,
         1003},
        {"single jpeg: nothing captured", kSingle, Carrier::Jpeg, WriteRaw(noJpegRecord, "n3.jpg"), 1920,
         1080, 1004},
        {"sync word not found", kSingle, Carrier::Jpeg, Write(Carrier::Jpeg, noSync, "c1"), 1920, 1080, 1005},
        {"text decodes to nothing", kDouble, Carrier::Mp4, Write(Carrier::Mp4, emptyText, "c2"), 1920, 960,
         1007},
        {"17-byte ciphertext", kSingle, Carrier::Mp4, Write(Carrier::Mp4, badCipher, "c3"), 1920, 1080, 1008},
        {"17-byte ciphertext (double)", kDouble, Carrier::Jpeg, Write(Carrier::Jpeg, badCipher, "c4"), 1920,
         960, 1008},
        {"no type-7 entry", kSingle, Carrier::Jpeg, Write(Carrier::Jpeg, noLens, "c5"), 1920, 1080, 1009},
        {"single block of 27 bytes", kSingle, Carrier::Mp4, Write(Carrier::Mp4, lens27, "c6"), 1920, 1080,
         1009},
        {"single block given to the double reader", kDouble, Carrier::Mp4,
         Write(Carrier::Mp4, SinglePayload(), "c7"), 1920, 960, 1009},
        {"double block of 1651 bytes", kDouble, Carrier::Mp4, Write(Carrier::Mp4, lens1651, "c8"), 1920, 960,
         1009},
        {"lens type outside 0..2", kDouble, Carrier::Mp4, Write(Carrier::Mp4, doubleBadType, "c9"), 1920, 960,
         1009},
        {"more than 50 feature pairs", kDouble, Carrier::Jpeg, Write(Carrier::Jpeg, doubleTooMany, "c10"),
         1920, 960, 1009},
        {"single circle not a number", kSingle, Carrier::Jpeg, Write(Carrier::Jpeg, singleNan, "c11"), 1920,
         1080, 1009},
        {"no type-5 entry", kSingle, Carrier::Mp4, Write(Carrier::Mp4, noType, "c12"), 1920, 1080, 1010},
        {"no type-5 entry (double)", kDouble, Carrier::Mp4, Write(Carrier::Mp4, noType, "c13"), 1920, 960,
         1010},
        {"double at 1920x1080", kDouble, Carrier::Mp4, Write(Carrier::Mp4, DoublePayload(), "c14"), 1920,
         1080, 1014},
        {"double at 1920x1080 without a file", kDouble, Carrier::Mp4, dir_.File("missing.mp4"), 1920, 1080,
         1014},
        {"double at 1920x1080 without a path", kDouble, Carrier::Mp4, "", 1920, 1080, 1014},
    };
    for (const Case& c : cases) {
        int got;
        if (c.reader == kSingle) {
            // A fresh previous circle for each single case, so a 0 "no change" result cannot come
            // from an earlier row.
            SingleFisheyeCircle previous;
            got = ReadSingleFisheyeParams(c.carrier, c.path, c.width, c.height, *a_, previous);
        } else {
            got = ReadDoubleFisheyeParams(c.carrier, c.path, c.width, c.height, *a_, *b_);
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_F(ReaderCodesTest, MissingCameraTypeIsLoggedAndNothingGoesToStandardOutput) {
    const std::string path =
        Write(Carrier::Mp4, PayloadOf({rw::LensBlockEntry(rw::BuildSingleFisheyeLensBlock(1, 2, 3))}), "m");
    SingleFisheyeCircle previous;
    std::string logged;
    // Verbose logging is turned on so that the missing-type message reaches the sink.
    orbi::base::Log::setVerbose(true);
    orbi::base::Log::setSink(
        [&logged](std::string_view category, orbi::base::LogLevel, std::string_view text) {
            logged += std::string(category) + ": " + std::string(text);
        });
    ::testing::internal::CaptureStdout();
    const int code = ReadSingleFisheyeParams(Carrier::Mp4, path, 1920, 1080, *a_, previous);
    // Flushes anything still buffered in stdout so that the capture sees it before
    // GetCapturedStdout.
    std::fflush(stdout);
    // The sink holds a reference to a local string, so it and the verbosity are reset before any
    // check.
    orbi::base::Log::setSink({});
    orbi::base::Log::setVerbose(false);
    EXPECT_EQ(code, 1010);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // The message goes through the sink as category "orbi.calibration" and nothing reaches stdout.
    EXPECT_EQ(logged, "orbi.calibration: could not find camera type");
}

// The single reader returns 1 when the frame circle differs from previous and 0 when it matches,
// and it stores the new circle in previous. At 1920x1080, a record radius of 530 is stored as 520.
// At 1440x1080 the centre x 960 scales by 1440/1920 to 720.
TEST_F(ReaderCodesTest, SecondSingleReadOfTheSameFileReportsNoChange) {
    const std::string first = Write(Carrier::Jpeg, SinglePayload(), "same");
    const std::string other = Write(
        Carrier::Jpeg, rw::BuildCameraPayload(1, rw::BuildSingleFisheyeLensBlock(950, 540, 530)), "other");
    SingleFisheyeCircle previous;
    EXPECT_EQ(ReadSingleFisheyeParams(Carrier::Jpeg, first, 1920, 1080, *a_, previous), 1);
    EXPECT_EQ(ReadSingleFisheyeParams(Carrier::Jpeg, first, 1920, 1080, *a_, previous), 0);
    EXPECT_EQ(previous.cx, 960);
    EXPECT_EQ(previous.cy, 540);
    EXPECT_EQ(previous.radius, 520);
    EXPECT_EQ(ReadSingleFisheyeParams(Carrier::Jpeg, other, 1920, 1080, *a_, previous), 1);
    // The same circle seen in a differently shaped frame is a different frame circle.
    EXPECT_EQ(ReadSingleFisheyeParams(Carrier::Jpeg, first, 1440, 1080, *a_, previous), 1);
    EXPECT_EQ(previous.cx, 720);
}

// The tables the reader fills must equal those built directly from the same parameters. At
// 3840x1920 the stored centres are doubled: lens A's x of 470 becomes 940, and lens B's x of 485
// becomes 970 plus the 1920 offset of the right half. ReadDoubleFisheyeCameraPara returns the
// unscaled parameters, so radius 455 comes back as it was written.
TEST_F(ReaderCodesTest, DoubleReaderFillsBothTablesFromTheRecord) {
    DoubleFisheyeCameraPara para = rw::DefaultDoubleFisheyeCameraPara();
    para.stPoint1 = {470, 490, 460};
    para.stPoint2 = {485, 475, 455};
    const std::string path =
        Write(Carrier::Mp4, rw::BuildCameraPayload(2, rw::BuildDoubleFisheyeLensBlock(para)), "d");
    ASSERT_EQ(ReadDoubleFisheyeParams(Carrier::Mp4, path, 3840, 1920, *a_, *b_), 0);
    auto refA = std::make_unique<LensTable>(), refB = std::make_unique<LensTable>();
    ASSERT_EQ(BuildDoubleFisheyeTables(para, 3840, 1920, *refA, *refB), 0);
    EXPECT_EQ(*a_, *refA);
    EXPECT_EQ(*b_, *refB);
    EXPECT_EQ((*a_)[0], 940.0f); // lens A centre, scaled by 2
    EXPECT_EQ((*b_)[LensTableIndex(51, 0)], 970.0f + 1920.0f);
    DoubleFisheyeCameraPara back;
    ASSERT_EQ(ReadDoubleFisheyeCameraPara(Carrier::Mp4, path, back), 0);
    EXPECT_EQ(back.stPoint2.radius, 455.0f);
}

} // namespace
} // namespace orbi
