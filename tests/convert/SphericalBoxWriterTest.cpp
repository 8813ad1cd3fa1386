#include "convert/SphericalBoxWriter.h"
#include "ConvertTestMedia.h"
#include "convert/TrackEditList.h"
#include "support/MediaProbe.h"
#include "support/TempFolder.h"
#include "support/TestClip.h"

#include "calibration/StitchedFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

using orbi::convert::SphericalBoxWriter;
using namespace convert_test;
using namespace orbi::test;

namespace {

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = uint8_t(x >> 24);
    v[at + 1] = uint8_t(x >> 16);
    v[at + 2] = uint8_t(x >> 8);
    v[at + 3] = uint8_t(x);
}
uint32_t Get32(const std::vector<uint8_t>& v, size_t at) {
    return (uint32_t(v[at]) << 24) | (uint32_t(v[at + 1]) << 16) | (uint32_t(v[at + 2]) << 8) | v[at + 3];
}
std::vector<uint8_t> Box(const char* type, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> b(8 + payload.size());
    Put32(b, 0, uint32_t(b.size()));
    std::memcpy(&b[4], type, 4);
    std::copy(payload.begin(), payload.end(), b.begin() + 8);
    return b;
}
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
std::vector<uint8_t> Stco(std::vector<uint32_t> offsets) {
    std::vector<uint8_t> p(8 + 4 * offsets.size());
    Put32(p, 4, uint32_t(offsets.size()));
    for (size_t i = 0; i < offsets.size(); ++i)
        Put32(p, 8 + 4 * i, offsets[i]);
    return Box("stco", p);
}
std::vector<uint8_t> Trak(std::vector<uint32_t> offsets) {
    return Box("trak", Cat({Box("tkhd", std::vector<uint8_t>(84)),
                            Box("mdia", Box("minf", Box("stbl", Stco(std::move(offsets)))))}));
}

} // namespace

TEST(SphericalBoxWriter, InsertsIntoFirstTrackAndShiftsChunkOffsetsPastMoov) {
    // moov at offset 32 followed by media data: chunk offsets beyond it move by the box size, an
    // offset before it (data in front of moov) stays.
    std::vector<uint8_t> moov =
        Box("moov", Cat({Box("mvhd", std::vector<uint8_t>(100)), Trak({10, 5000}), Trak({6000})}));
    const size_t oldSize = moov.size();
    const uint64_t moovOffset = 32;
    bool already = true;
    ASSERT_EQ(SphericalBoxWriter::InsertIntoMoov(moov, moovOffset, true, already), "");
    EXPECT_FALSE(already);
    const size_t boxSize = SphericalBoxWriter::BuildBox().size();
    ASSERT_EQ(moov.size(), oldSize + boxSize);
    EXPECT_EQ(Get32(moov, 0), moov.size());
    // First trak: right after mvhd, grown by the box, which closes it (after its media box).
    size_t trak = 8 + 108;
    const size_t oldTrak = Trak({10, 5000}).size();
    EXPECT_EQ(std::memcmp(&moov[trak + 4], "trak", 4), 0);
    EXPECT_EQ(Get32(moov, trak), oldTrak + boxSize);
    EXPECT_EQ(std::memcmp(&moov[trak + oldTrak + 4], "uuid", 4), 0);
    // Chunk offsets, in box order: 10 (before moov) stays; 5000 and 6000 move.
    std::vector<uint32_t> offsets;
    for (size_t i = 4; i + 4 <= moov.size(); ++i) {
        if (std::memcmp(&moov[i], "stco", 4) == 0) {
            uint32_t n = Get32(moov, i + 8);
            for (uint32_t k = 0; k < n; ++k)
                offsets.push_back(Get32(moov, i + 12 + 4 * k));
        }
    }
    EXPECT_EQ(offsets, (std::vector<uint32_t>{10, uint32_t(5000 + boxSize), uint32_t(6000 + boxSize)}));

    // A second insertion finds the box and changes nothing.
    std::vector<uint8_t> again = moov;
    ASSERT_EQ(SphericalBoxWriter::InsertIntoMoov(again, moovOffset, true, already), "");
    EXPECT_TRUE(already);
    EXPECT_EQ(again, moov);
}

TEST(SphericalBoxWriter, GoesBeforeTheTrackUserData) {
    // Readers stop walking a track at its user data, so the box must come before it.
    std::vector<uint8_t> trak = Box("trak", Cat({Box("tkhd", std::vector<uint8_t>(84)), Box("mdia", {}),
                                                 Box("udta", std::vector<uint8_t>(4))}));
    std::vector<uint8_t> moov = Box("moov", trak);
    bool already = false;
    ASSERT_EQ(SphericalBoxWriter::InsertIntoMoov(moov, 0, false, already), "");
    const size_t uuidAt = 8 + 8 + 92 + 8;
    EXPECT_EQ(std::memcmp(&moov[uuidAt + 4], "uuid", 4), 0);
    EXPECT_EQ(std::memcmp(&moov[uuidAt + SphericalBoxWriter::BuildBox().size() + 4], "udta", 4), 0);
}

TEST(SphericalBoxWriter, TrackEndingInABoxThatRunsToItsEnd) {
    // A last child with size field 0 runs to the end of the track: the box placed after it must not
    // end up inside it, where neither readers nor a second insertion would find it.
    std::vector<uint8_t> open = Box("free", std::vector<uint8_t>(20));
    Put32(open, 0, 0);
    std::vector<uint8_t> trak = Box("trak", Cat({Box("tkhd", std::vector<uint8_t>(84)), open}));
    std::vector<uint8_t> moov = Box("moov", Cat({trak, Box("mvex", {})}));
    bool already = true;
    ASSERT_EQ(SphericalBoxWriter::InsertIntoMoov(moov, 0, false, already), "");
    EXPECT_FALSE(already);
    const size_t openAt = 8 + 8 + 92;
    EXPECT_EQ(Get32(moov, openAt), open.size());
    EXPECT_EQ(std::memcmp(&moov[openAt + open.size() + 4], "uuid", 4), 0);
    std::vector<uint8_t> again = moov;
    ASSERT_EQ(SphericalBoxWriter::InsertIntoMoov(again, 0, false, already), "");
    EXPECT_TRUE(already);
    EXPECT_EQ(again, moov);
}

TEST(SphericalBoxWriter, RefusesMalformedMovieBoxes) {
    bool already = false;
    std::vector<uint8_t> noTrack = Box("moov", Box("mvhd", std::vector<uint8_t>(100)));
    EXPECT_NE(SphericalBoxWriter::InsertIntoMoov(noTrack, 0, false, already), "");
    std::vector<uint8_t> lying = Box("moov", Trak({1}));
    Put32(lying, 8, 4000); // trak claims more than moov holds
    EXPECT_NE(SphericalBoxWriter::InsertIntoMoov(lying, 0, false, already), "");
    std::vector<uint8_t> notMoov = Box("free", {});
    EXPECT_NE(SphericalBoxWriter::InsertIntoMoov(notMoov, 0, false, already), "");
}

TEST(SphericalBoxWriter, FinishedFilesStayPlayableInBothLayouts) {
    // The muxer's default layout (moov last, edited in place) and a fast-start file (moov first,
    // rewritten with shifted chunk offsets) both keep every frame decodable and are recognised.
    TempFolder dir;
    for (bool faststart : {false, true}) {
        SCOPED_TRACE(faststart ? "faststart" : "moov last");
        std::string path = dir.File(faststart ? "fs.mp4" : "plain.mp4");
        TestClip clip{160, 80, 1.0, 10};
        clip.audio = true;
        clip.faststart = faststart;
        ASSERT_EQ(MakeTestClip(path, clip), "");
        std::vector<Frame> before = DecodeFrames(path);
        ASSERT_EQ(before.size(), 10u);
        EXPECT_EQ(orbi::IsStitchedFile(path), 0);

        ASSERT_EQ(SphericalBoxWriter::InsertInto(path), "");
        std::string xml;
        EXPECT_TRUE(FirstTrackHasSphericalUuid(path, &xml));
        EXPECT_NE(xml.find("<GSpherical:Spherical>true</GSpherical:Spherical>"), std::string::npos);
        EXPECT_NE(xml.find("<GSpherical:Stitched>true</GSpherical:Stitched>"), std::string::npos);
        EXPECT_NE(xml.find("<GSpherical:ProjectionType>equirectangular</GSpherical:ProjectionType>"),
                  std::string::npos);
        EXPECT_EQ(orbi::IsStitchedFile(path), 1);

        std::vector<Frame> after = DecodeFrames(path);
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ(after[i].y, before[i].y) << "frame " << i;
        auto audio = ProbeEntries(path, "a:0", "codec_name", true);
        EXPECT_EQ(audio["codec_name"], "aac");
        // No temporary file is left beside it.
        EXPECT_EQ(ListDir(dir.Path()).size(), faststart ? 2u : 1u);
    }
}

TEST(TrackEditList, ReplacesTheSoundTracksEditsAndMovesWhatFollows) {
    // A video track (no handler box), then a sound track with the muxer's one edit; media data after
    // the movie box at offset 32, plus one chunk in front of it.
    auto header = [](size_t size, size_t durationAt, uint32_t timescaleAt, uint32_t duration) {
        std::vector<uint8_t> p(size);
        if (timescaleAt)
            Put32(p, timescaleAt, 48000);
        Put32(p, durationAt, duration);
        return p;
    };
    std::vector<uint8_t> hdlr(24);
    std::memcpy(&hdlr[8], "soun", 4);
    std::vector<uint8_t> elst(4 + 4 + 12);
    Put32(elst, 4, 1);
    Put32(elst, 8, 110000);
    Put32(elst, 12, 1024);
    Put32(elst, 16, 0x00010000);
    const std::vector<uint8_t> video = Box(
        "trak",
        Cat({Box("tkhd", header(84, 20, 0, 50000)), Box("mdia", Box("minf", Box("stbl", Stco({4000}))))}));
    const std::vector<uint8_t> sound =
        Box("trak",
            Cat({Box("tkhd", header(84, 20, 0, 110000)), Box("edts", Box("elst", elst)),
                 Box("mdia", Cat({Box("hdlr", hdlr), Box("minf", Box("stbl", Stco({10, 5000, 6000})))}))}));
    std::vector<uint8_t> moov = Box("moov", Cat({Box("mvhd", header(100, 16, 12, 110000)), video, sound}));
    const size_t oldSize = moov.size();

    using orbi::convert::TrackEditList;
    ASSERT_EQ(
        TrackEditList::Replace(moov, 32, true, "soun", {{1024, 48000}, {-1, 480}, {50176, 24000}}, 48000),
        "");
    ASSERT_EQ(moov.size(), oldSize + 24);
    EXPECT_EQ(Get32(moov, 0), moov.size());
    const size_t soundAt = 8 + 108 + video.size();
    EXPECT_EQ(Get32(moov, soundAt), sound.size() + 24);
    const size_t elstAt = soundAt + 8 + 92 + 8;
    ASSERT_EQ(std::memcmp(&moov[elstAt + 4], "elst", 4), 0);
    EXPECT_EQ(Get32(moov, elstAt + 12), 3u);
    const uint32_t entries[][3] = {
        {48000, 1024, 0x10000}, {480, 0xffffffffu, 0x10000}, {24000, 50176, 0x10000}};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
            EXPECT_EQ(Get32(moov, elstAt + 16 + 12 * i + 4 * j), entries[i][j]) << i << "," << j;
    // The sound track lasts its edits; the movie its longest track.
    EXPECT_EQ(Get32(moov, soundAt + 8 + 8 + 20), 72480u);
    EXPECT_EQ(Get32(moov, 8 + 8 + 16), 72480u);
    // Chunk offsets past the movie box moved by the growth, the one in front of it did not.
    std::vector<uint32_t> offsets;
    for (size_t i = 4; i + 12 <= moov.size(); ++i)
        if (std::memcmp(&moov[i], "stco", 4) == 0)
            for (uint32_t k = 0; k < Get32(moov, i + 8); ++k)
                offsets.push_back(Get32(moov, i + 12 + 4 * k));
    EXPECT_EQ(offsets, (std::vector<uint32_t>{4024, 10, 5024, 6024}));

    std::vector<uint8_t> untouched = moov;
    EXPECT_NE(TrackEditList::Replace(untouched, 32, true, "subt", {{0, 10}}, 48000), "");
    EXPECT_EQ(untouched, moov);
}
