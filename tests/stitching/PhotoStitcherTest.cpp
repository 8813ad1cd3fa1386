// stitch_photo end to end: result codes, nothing left behind on failure, output sizes.
#include "stitching/PhotoStitcher.h"
#include "CameraPhotoWriter.h"
#include "Projector.h"
#include "RecordWriter.h"
#include "StitchTestSupport.h"
#include "stitching/PhotoTableCache.h"
#include "stitching/jpeg/JpegCodes.h"
#include "stitching/jpeg/JpegEncoder.h"
#include "support/CameraPhoto.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <jpeglib.h>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace orbi::test {
namespace {

// A camera photo of the test pattern; `lensBlock` defaults to the projector's default lens.
std::vector<uint8_t> CameraJpeg(int type, int w, int h, const CameraPhotoOptions& options = {},
                                std::vector<uint8_t> lensBlock = {}) {
    CameraPhoto photo{type, w, h};
    photo.lensBlock = std::move(lensBlock);
    photo.options = options;
    std::vector<uint8_t> jpeg;
    EXPECT_EQ(EncodeTestCameraPhoto(photo, &jpeg), "");
    return jpeg;
}

std::vector<uint8_t> PlainJpeg(int w, int h) {
    Image img(w, h, 100);
    JpegEncoder enc;
    EXPECT_EQ(enc.Begin(w, h), 0);
    enc.SetWritePanoramaXmp(false);
    EXPECT_EQ(enc.Encode(img.ConstView()), 0);
    EXPECT_EQ(enc.Finish(), 0);
    return std::vector<uint8_t>(enc.OutputData(), enc.OutputData() + enc.OutputSize());
}

// Declares a huge frame in the frame header (the data stays small).
std::vector<uint8_t> WithHugeFrame(std::vector<uint8_t> jpeg) {
    for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = 0xEA; // height 60000
            jpeg[i + 6] = 0x60;
            jpeg[i + 7] = 0xEA; // width 60000
            jpeg[i + 8] = 0x60;
            break;
        }
    }
    return jpeg;
}

std::vector<uint8_t> WithBadPrecision(std::vector<uint8_t> jpeg) {
    for (size_t i = 2; i + 4 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 4] = 12;
            break;
        }
    }
    return jpeg;
}

// A camera photo coded as CMYK (four components), carrying a usable calibration record.
std::vector<uint8_t> CmykCameraPhoto(int w, int h) {
    jpeg_compress_struct ci{};
    jpeg_error_mgr err{};
    ci.err = jpeg_std_error(&err);
    jpeg_create_compress(&ci);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&ci, &buffer, &size);
    ci.image_width = static_cast<JDIMENSION>(w);
    ci.image_height = static_cast<JDIMENSION>(h);
    ci.input_components = 4;
    ci.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&ci);
    jpeg_start_compress(&ci, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(w) * 4, 90);
    while (ci.next_scanline < ci.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&ci, &r, 1);
    }
    jpeg_finish_compress(&ci);
    jpeg_destroy_compress(&ci);
    const std::vector<uint8_t> plain(buffer, buffer + size);
    std::free(buffer);
    std::vector<uint8_t> out;
    const std::vector<uint8_t> payload = recordwriter::BuildCameraPayload(
        2, recordwriter::BuildDoubleFisheyeLensBlock(recordwriter::DefaultDoubleFisheyeCameraPara()));
    EXPECT_EQ(recordwriter::EmbedInJpeg(plain, payload, out), 0);
    return out;
}

struct FailureCase {
    const char* name;
    std::function<std::vector<uint8_t>()> input; // empty result: no input file at all
    int rotation;
    int expected;
};

TEST(StitchPhoto, FailuresReturnTheirCodeAndLeaveNoOutput) {
    DoubleFisheyeLens narrow = DefaultDoubleFisheyeLens(false);
    narrow.fieldOfView = 180.0f;
    const FailureCase cases[] = {
        {"missing input", [] { return std::vector<uint8_t>(); }, 0, kStitchCannotOpenInput},
        {"photo without calibration", [] { return PlainJpeg(256, 192); }, 0, kStitchNoCalibration},
        {"double fisheye photo not 2:1",
         [] {
             return CameraJpeg(2, 256, 192, {}, SerializeDoubleFisheyeLens(DefaultDoubleFisheyeLens(false)));
         },
         0, kStitchNoCalibration},
        {"field of view of 180 degrees",
         [&] { return CameraJpeg(2, 256, 128, {}, SerializeDoubleFisheyeLens(narrow)); }, 0,
         kStitchNoCalibration},
        {"single fisheye lens block with a double-fisheye size",
         [] {
             return CameraJpeg(1, 256, 192, {}, SerializeDoubleFisheyeLens(DefaultDoubleFisheyeLens(false)));
         },
         0, kStitchNoCalibration},
        {"truncated photo",
         [] {
             std::vector<uint8_t> j = CameraJpeg(1, 256, 192);
             j.resize(j.size() * 2 / 3);
             return j;
         },
         0, kJpegCorrupt},
        {"corrupt frame header", [] { return WithBadPrecision(CameraJpeg(1, 256, 192)); }, 0, kJpegCorrupt},
        {"CMYK camera photo", [] { return CmykCameraPhoto(256, 128); }, 0, kJpegUnsupported},
        {"rotation 45", [] { return CameraJpeg(1, 256, 192); }, 45, kJpegInvalidArgument},
        {"frame header declaring 60000x60000", [] { return WithHugeFrame(CameraJpeg(1, 256, 192)); }, 0,
         kStitchNoMemoryOrOutput},
    };
    for (const FailureCase& c : cases) {
        ScratchDir dir;
        SCOPED_TRACE(c.name);
        const std::string in = dir.File("in.jpg"), out = dir.File("in_orbivanta_0.jpg");
        const std::vector<uint8_t> bytes = c.input();
        if (!bytes.empty()) {
            ASSERT_TRUE(WriteFile(in, bytes));
        }
        EXPECT_EQ(stitch_photo(in.c_str(), out.c_str(), c.rotation, 0, 0), c.expected) << c.name;
        // Every failure says why, down to its last words.
        const std::string& why = StitchPhotoLastError();
        EXPECT_FALSE(why.empty() || why.back() == ' ' || why.back() == ':') << c.name << ": '" << why << "'";
        EXPECT_EQ(dir.List(), bytes.empty() ? std::vector<std::string>{} : std::vector<std::string>{"in.jpg"})
            << c.name << ": something was left in the folder";
    }
}

TEST(StitchPhoto, OnlyRegularFilesAreReadAndOnlyWhatTheirPictureNeeds) {
    ScratchDir dir;
    const std::string fifo = dir.File("pipe.jpg"), folder = dir.File("folder.jpg");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const struct {
        std::string path;
        const char* reason;
    } special[] = {{fifo, "is not a regular file"}, {folder, "is a directory"}};
    for (const auto& c : special) {
        EXPECT_EQ(stitch_photo(c.path.c_str(), dir.File("out.jpg").c_str(), 0, 0, 0), kStitchCannotOpenInput);
        EXPECT_NE(StitchPhotoLastError().find(c.reason), std::string::npos) << StitchPhotoLastError();
    }
    // A small camera photo followed by gigabytes (a sparse file): only the photo's share is read.
    const std::string huge = dir.File("huge.jpg"), out = dir.File("huge_out.jpg");
    ASSERT_TRUE(WriteFile(huge, CameraJpeg(2, 256, 128)));
    ASSERT_EQ(::truncate(huge.c_str(), off_t(3) << 30), 0);
    struct rusage before {};
    ::getrusage(RUSAGE_SELF, &before);
    EXPECT_EQ(stitch_photo(huge.c_str(), out.c_str(), 0, 0, 0), 0) << StitchPhotoLastError();
    struct rusage after {};
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256L * 1024) << "kilobytes more resident";
}

TEST(StitchPhoto, RecordWithoutIdentificationEntryIsUsableAsEverywhereElse) {
    // The calibration check is the one the probe, the player and the video stitcher use: the camera
    // type and the lens entry make a record usable.
    CameraPhotoOptions noIdentification;
    noIdentification.includeIdentification = false;
    ScratchDir dir;
    const std::string in = dir.File("in.jpg"), out = dir.File("out.jpg");
    ASSERT_TRUE(WriteFile(in, CameraJpeg(1, 256, 192, noIdentification)));
    EXPECT_EQ(stitch_photo(in.c_str(), out.c_str(), 0, 0, 0), 0) << StitchPhotoLastError();
}

TEST(StitchPhoto, DamagedPhotosNeverCrashAndLeaveOnlyWholeResults) {
    const std::vector<uint8_t> good = CameraJpeg(2, 256, 128);
    std::mt19937 rng(1234);
    for (int round = 0; round < 24; ++round) {
        std::vector<uint8_t> bad = good;
        // Damage past the record so the calibration still reads and the decoder meets the damage.
        const size_t from = bad.size() / 3;
        for (int k = 0; k < 1 + round % 6; ++k) {
            bad[from + rng() % (bad.size() - from)] = static_cast<uint8_t>(rng());
        }
        if (round % 4 == 3) {
            bad.resize(from + rng() % (bad.size() - from));
        }
        ScratchDir dir;
        const std::string in = dir.File("in.jpg"), out = dir.File("out.jpg");
        ASSERT_TRUE(WriteFile(in, bad));
        const int rc = stitch_photo(in.c_str(), out.c_str(), 0, 0, 0);
        EXPECT_TRUE(rc == 0 || rc == kJpegCorrupt || rc == kJpegUnsupported)
            << "round " << round << ": " << rc;
        const std::vector<std::string> expected =
            rc == 0 ? std::vector<std::string>{"in.jpg", "out.jpg"} : std::vector<std::string>{"in.jpg"};
        EXPECT_EQ(dir.List(), expected) << "round " << round;
    }
}

TEST(StitchPhoto, OutputThatCannotBeCreatedOrExistsGives1004AndKeepsTheExistingFile) {
    ScratchDir dir;
    const std::string in = dir.File("in.jpg");
    ASSERT_TRUE(WriteFile(in, CameraJpeg(1, 256, 192)));
    EXPECT_EQ(stitch_photo(in.c_str(), dir.File("missing/out.jpg").c_str(), 0, 0, 0),
              kStitchNoMemoryOrOutput);
    const std::string existing = dir.File("taken.jpg");
    ASSERT_TRUE(WriteFile(existing, {'k', 'e', 'e', 'p'}));
    EXPECT_EQ(stitch_photo(in.c_str(), existing.c_str(), 0, 0, 0), kStitchNoMemoryOrOutput);
    EXPECT_EQ(ReadFile(existing), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.jpg", "taken.jpg"}));
}

TEST(StitchPhoto, StitchedPhotoIsNotTakenForACameraPhotoAgain) {
    ScratchDir dir;
    const std::string in = dir.File("in.jpg"), out = dir.File("out.jpg"), again = dir.File("again.jpg");
    ASSERT_TRUE(WriteFile(in, CameraJpeg(2, 512, 256)));
    ASSERT_EQ(stitch_photo(in.c_str(), out.c_str(), 0, 0, 1), 0) << StitchPhotoLastError();
    EXPECT_EQ(stitch_photo(out.c_str(), again.c_str(), 0, 0, 1), kStitchNoCalibration);
    EXPECT_FALSE(FileExists(again));
}

struct SizeCase {
    int type, width, height, rotation, outW, outH;
};

TEST(StitchPhoto, EveryRotationAndSizesOutsideTheMultipleOfFourRule) {
    const SizeCase cases[] = {
        {1, 320, 240, 0, 320, 160},   {1, 320, 240, 90, 320, 160}, {1, 320, 240, 180, 320, 160},
        {1, 320, 240, 270, 320, 160}, {1, 322, 241, 0, 322, 161},  {1, 321, 240, 0, 322, 161},
        {2, 512, 256, 0, 512, 256},   {2, 512, 256, 90, 512, 256}, {2, 512, 256, 180, 512, 256},
        {2, 512, 256, 270, 512, 256},
    };
    for (const SizeCase& c : cases) {
        ScratchDir dir;
        const std::string in = dir.File("in.jpg"), out = dir.File("out.jpg");
        ASSERT_TRUE(WriteFile(in, CameraJpeg(c.type, c.width, c.height)));
        ASSERT_EQ(stitch_photo(in.c_str(), out.c_str(), c.rotation, 0, 0), 0)
            << c.width << "x" << c.height << " rotation " << c.rotation << ": " << StitchPhotoLastError();
        Image stitched;
        ASSERT_EQ(DecodeJpeg(ReadFile(out), &stitched), 0);
        EXPECT_EQ(stitched.width, c.outW);
        EXPECT_EQ(stitched.height, c.outH);
        // Something of the picture arrived (not all black).
        size_t lit = 0;
        for (int y = 0; y < stitched.height; ++y) {
            for (int x = 0; x < stitched.width; ++x) {
                lit += stitched.YAt(x, y) > 20;
            }
        }
        EXPECT_GT(lit, static_cast<size_t>(stitched.width) * stitched.height / 3)
            << "type " << c.type << " rotation " << c.rotation;

        // The panorama metadata's valid rectangle is what the lens covers: all of a two-lens
        // panorama; for one lens (95 degrees off its axis) the rows on its side with the axis up or
        // down, 190 degrees of every row with the axis horizontal. Next to it the picture is black.
        const std::vector<uint8_t> file = ReadFile(out);
        const std::string text(file.begin(), file.end());
        auto attribute = [&](const std::string& name) {
            const std::string key = "GPano:LargestValidInteriorRect" + name + "=\"";
            const size_t at = text.find(key);
            return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
        };
        const int left = attribute("Left"), top = attribute("Top"), width = attribute("Width"),
                  height = attribute("Height");
        SCOPED_TRACE("type " + std::to_string(c.type) + " rotation " + std::to_string(c.rotation));
        const int W = stitched.width, H = stitched.height;
        if (c.type == 2) {
            EXPECT_EQ(std::vector<int>({left, top, width, height}), std::vector<int>({0, 0, W, H}));
            continue;
        }
        auto darkRow = [&](int y) {
            int brightest = 0;
            for (int x = 0; x < W; ++x)
                brightest = std::max(brightest, int(stitched.YAt(x, y)));
            return brightest < 16;
        };
        if (c.rotation == 0 || c.rotation == 180) {
            EXPECT_EQ(left, 0);
            EXPECT_EQ(width, W);
            EXPECT_NEAR(height, H * 95 / 180.0, 2.0);
            EXPECT_EQ(top, c.rotation == 0 ? 0 : H - height);
            const int beyond = c.rotation == 0 ? top + height + 3 : top - 4;
            EXPECT_TRUE(darkRow(beyond)) << "row " << beyond;
        } else {
            EXPECT_EQ(top, 0);
            EXPECT_EQ(height, H);
            EXPECT_NEAR(width, W * 190 / 360.0, 2.0);
            EXPECT_GT(left, 0);
            EXPECT_LE(left + width, W);
            const int beyond = left + width + 3 < W ? left + width + 3 : left - 4;
            EXPECT_LT(int(stitched.YAt(beyond, H / 2)), 16) << "column " << beyond;
        }
    }
}

// Kept tables and reused buffers must not change a byte: each photo is stitched several ways
// (tables built in bands for it alone, then through the cache: a two-lens camera's first photo
// keeping part of its tables, its second the rest, a next one reading them whole) in an order where
// every camera replaces the previous one and an odd-sized photo follows larger ones, whose samples
// are still in the reused buffers.
TEST(StitchPhoto, KeptTablesAndReusedBuffersGiveTheSameFileAsAFreshBuild) {
    const SizeCase cases[] = {
        {2, 512, 256, 0, 512, 256}, {1, 322, 241, 90, 322, 161},  {2, 512, 256, 270, 512, 256},
        {1, 320, 240, 0, 320, 160}, {1, 321, 240, 180, 322, 161}, {1, 321, 240, 270, 322, 161},
    };
    PhotoTableCache& cache = PhotoTableCache::Instance();
    for (const SizeCase& c : cases) {
        ScratchDir dir;
        const std::string in = dir.File("in.jpg");
        const DoubleFisheyeLens dual = DefaultDoubleFisheyeLens(true);
        ASSERT_TRUE(WriteFile(
            in, CameraJpeg(c.type, c.width, c.height, {},
                           c.type == 2 ? SerializeDoubleFisheyeLens(dual) : std::vector<uint8_t>{})));
        struct Way {
            bool reuse, wholeAfter;
            const char* what;
        };
        const Way ways[] = {
            {false, false, "alone"},
            {true, false, "first photo"},
            {true, true, "second photo"},
            {true, true, "next photo"},
        };
        std::vector<uint8_t> first;
        for (size_t way = 0; way < std::size(ways); ++way) {
            const Way& w = ways[way];
            StitchPhotoOptions options;
            options.rotation = c.rotation;
            options.reuseTables = w.reuse;
            const std::string out = dir.File("out" + std::to_string(way) + ".jpg");
            std::string reason;
            ASSERT_EQ(StitchPhoto(in, out, options, &reason), 0) << reason;
            const std::string what =
                "type " + std::to_string(c.type) + " rotation " + std::to_string(c.rotation) + ", " + w.what;
            if (way == 0) {
                first = ReadFile(out);
                EXPECT_FALSE(first.empty()) << what;
            } else {
                EXPECT_EQ(ReadFile(out), first) << what;
            }
            if (c.type == 2) {
                EXPECT_EQ(cache.HoldsDouble(dual, c.width, c.height, c.outW, c.outH, c.rotation),
                          w.wholeAfter)
                    << what;
            }
        }
    }
    // The last camera's tables (the 321x240 photo, padded to 322x240) stay until they are given back;
    // a single-fisheye lens with its axis up or down never keeps a table.
    EXPECT_TRUE(cache.HoldsSingle(DefaultSingleFisheyeLens(), 322, 240, 322, 161, 270));
    EXPECT_FALSE(cache.HoldsSingle(DefaultSingleFisheyeLens(), 322, 240, 322, 161, 180));
    EXPECT_FALSE(cache.HoldsSingle(DefaultSingleFisheyeLens(), 320, 240, 320, 160, 0));
    cache.Clear();
    EXPECT_FALSE(cache.HoldsSingle(DefaultSingleFisheyeLens(), 322, 240, 322, 161, 270));
}

// Whole tables built on a miss count as whole to every later claim: a stitch that only kept part of
// a set for the same camera meanwhile must not replace them.
TEST(PhotoTableCache, WholeTablesAreNotReplacedByAPartOfThem) {
    PhotoTableCache& cache = PhotoTableCache::Instance();
    cache.Clear();
    const DoubleFisheyeLens dual = DefaultDoubleFisheyeLens(true);
    std::shared_ptr<const DoubleFisheyeTables> whole;
    ASSERT_EQ(cache.Double(dual, 512, 256, 512, 256, 0, 1, &whole), RemapStatus::Ok);
    const int bands = (whole->mapHeight + 15) / 16;
    const PhotoTableCache::DoubleClaim claim = cache.ClaimDouble(dual, 512, 256, 512, 256, 0);
    EXPECT_FALSE(claim.owner);
    EXPECT_EQ(claim.filled, bands);
    cache.PublishDouble(dual, 512, 256, 512, 256, 0, std::make_shared<DoubleFisheyeTables>(), 3, bands);
    EXPECT_TRUE(cache.HoldsDouble(dual, 512, 256, 512, 256, 0));
    cache.Clear();
}

// Stitches of one camera running at once share its kept tables (one extends them, the others read
// what is filled) and still write the same bytes as a photo stitched alone.
TEST(StitchPhoto, ConcurrentStitchesOfOneCameraGiveTheSameFile) {
    PhotoTableCache& cache = PhotoTableCache::Instance();
    cache.Clear();
    ScratchDir dir;
    const std::string in = dir.File("in.jpg");
    const DoubleFisheyeLens dual = DefaultDoubleFisheyeLens(true);
    ASSERT_TRUE(WriteFile(in, CameraJpeg(2, 512, 256, {}, SerializeDoubleFisheyeLens(dual))));
    StitchPhotoOptions alone;
    alone.reuseTables = false;
    ASSERT_EQ(StitchPhoto(in, dir.File("alone.jpg"), alone), 0);
    const std::vector<uint8_t> expected = ReadFile(dir.File("alone.jpg"));
    constexpr int kThreads = 3, kPhotos = 3;
    std::vector<int> results(kThreads * kPhotos, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int p = 0; p < kPhotos; ++p) {
                results[t * kPhotos + p] =
                    StitchPhoto(in, dir.File("out" + std::to_string(t * kPhotos + p) + ".jpg"), {});
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (int k = 0; k < kThreads * kPhotos; ++k) {
        ASSERT_EQ(results[k], 0) << "photo " << k;
        EXPECT_EQ(ReadFile(dir.File("out" + std::to_string(k) + ".jpg")), expected) << "photo " << k;
    }
    EXPECT_TRUE(cache.HoldsDouble(dual, 512, 256, 512, 256, 0));
    cache.Clear();
}

} // namespace
} // namespace orbi::test
