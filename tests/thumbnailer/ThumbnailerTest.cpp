#include "support/CameraPhoto.h"
#include "support/CameraVideo.h"
#include "support/Process.h"
#include "support/TempFolder.h"
#include "thumbnailer/JpegPicture.h"
#include "thumbnailer/ThumbnailMaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <vector>

namespace {

using orbi::test::RunProcess;
using orbi::test::TempFolder;
using orbi::thumbnailer::RgbaImage;
using orbi::thumbnailer::ThumbnailMaker;
using Kind = ThumbnailMaker::Kind;

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

RgbaImage Make(const std::string& path, int size, Kind expected) {
    RgbaImage out;
    Kind kind{};
    const std::string error = ThumbnailMaker::Make(path, size, out, kind);
    EXPECT_EQ(error, "") << path;
    EXPECT_EQ(static_cast<int>(kind), static_cast<int>(expected)) << path;
    return out;
}

// Mean absolute difference of the RGB samples of rows [rowBegin, rowEnd) of two same-sized pictures.
double MeanDifference(const RgbaImage& a, const RgbaImage& b, int rowBegin, int rowEnd) {
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    if (a.width != b.width || a.height != b.height)
        return 255;
    double sum = 0;
    for (int y = rowBegin; y < rowEnd; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(a.Row(y)[x * 4 + c] - b.Row(y)[x * 4 + c]);
    return sum / (double(rowEnd - rowBegin) * a.width * 3);
}

double MeanLuma(const RgbaImage& img, int rowBegin, int rowEnd) {
    double sum = 0;
    for (int y = rowBegin; y < rowEnd; ++y)
        for (int x = 0; x < img.width; ++x)
            sum += (img.Row(y)[x * 4] + img.Row(y)[x * 4 + 1] + img.Row(y)[x * 4 + 2]) / 3.0;
    return sum / (double(rowEnd - rowBegin) * img.width);
}

// A plain 4:3 JPEG with an Exif segment saying "turn 90 degrees clockwise to show" (orientation 6).
std::vector<uint8_t> RotatedPhoto(const TempFolder& dir) {
    const std::string plain = dir.File("plain.jpg");
    EXPECT_EQ(RunProcess({"ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=320x240",
                          "-frames:v", "1", plain}),
              0);
    std::vector<uint8_t> jpeg = ReadFile(plain);
    const uint8_t app1[] = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                            0,    1,    0x01, 0x12, 0,   3,   0,   0,   0, 1, 0,   6,   0, 0,  0, 0, 0, 0};
    if (jpeg.size() > 2)
        jpeg.insert(jpeg.begin() + 2, std::begin(app1), std::end(app1));
    return jpeg;
}

// A two-lens camera photo stitched into the preview shows what the panorama it was projected from
// shows: the same little planet, up to the lens's blur and the seam.
TEST(ThumbnailerPicture, TwoLensCameraPhotoShowsThePanoramasPlanet) {
    TempFolder dir("orbi-thumb");
    const std::string camera = dir.File("camera.jpg");
    ASSERT_EQ(orbi::test::MakeSampleCameraPhoto(camera, 2), "");
    const RgbaImage fromCamera = Make(camera, 128, Kind::CameraPlanet);
    const RgbaImage fromPanorama = Make(ORBI_SAMPLE_PANORAMA, 128, Kind::Panorama);
    ASSERT_EQ(fromCamera.width, 128);
    ASSERT_EQ(fromCamera.height, 128);
    EXPECT_LT(MeanDifference(fromCamera, fromPanorama, 0, 128), 12.0);
    // Not the two dark circles of the raw frame: the sky is bright to the corners.
    EXPECT_GT(MeanLuma(fromCamera, 0, 8), 80.0);
}

// A one-lens camera sees the upper half: its preview is the stitched equirectangular picture, the
// upper half the panorama's, the lower half black.
TEST(ThumbnailerPicture, OneLensCameraPhotoShowsTheStitchedPanorama) {
    TempFolder dir("orbi-thumb");
    const std::string camera = dir.File("camera.jpg");
    ASSERT_EQ(orbi::test::MakeSampleCameraPhoto(camera, 1), "");
    const RgbaImage preview = Make(camera, 128, Kind::CameraPanorama);
    ASSERT_EQ(preview.width, 128);
    ASSERT_EQ(preview.height, 64);
    EXPECT_GT(MeanLuma(preview, 4, 24), 80.0);
    EXPECT_LT(MeanLuma(preview, 40, 64), 2.0);
}

// The first frame of a camera video is stitched like a photo of the same panorama.
TEST(ThumbnailerPicture, TwoLensCameraVideoShowsItsFirstFrameStitched) {
    TempFolder dir("orbi-thumb");
    const std::string video = dir.File("camera.mp4");
    orbi::test::CameraVideo clip;
    clip.width = 1024;
    clip.height = 512;
    clip.seconds = 0.1;
    clip.audio = false;
    ASSERT_EQ(orbi::test::MakeProjectedCameraVideo(video, clip, 1024), "");
    const std::string photo = dir.File("camera.jpg");
    ASSERT_EQ(orbi::test::MakeTestCameraPhoto(photo, orbi::test::CameraPhoto(2, 1024, 512)), "");
    const RgbaImage fromVideo = Make(video, 128, Kind::CameraPlanet);
    const RgbaImage fromPhoto = Make(photo, 128, Kind::CameraPlanet);
    EXPECT_LT(MeanDifference(fromVideo, fromPhoto, 0, 128), 12.0);
}

// Ordinary files keep ordinary previews: scaled to fit, a photo turned upright, a 2:1 picture of any
// format a planet.
TEST(ThumbnailerPicture, OrdinaryFilesAreScaledAndTurnedUpright) {
    TempFolder dir("orbi-thumb");
    const std::string rotated = dir.File("rotated.jpg");
    WriteFile(rotated, RotatedPhoto(dir));
    EXPECT_EQ(
        orbi::thumbnailer::JpegPicture::ExifOrientation(ReadFile(rotated).data(), ReadFile(rotated).size()),
        6);
    const std::string video = dir.File("plain.mp4");
    orbi::test::CameraVideo clip;
    clip.width = 640;
    clip.height = 360;
    clip.seconds = 0.5;
    clip.audio = false;
    ASSERT_EQ(orbi::test::MakePlainVideo(video, clip), "");
    const std::string pano = dir.File("pano.png");
    ASSERT_EQ(RunProcess(
                  {"ffmpeg", "-loglevel", "error", "-i", ORBI_SAMPLE_PANORAMA, "-vf", "scale=512:256", pano}),
              0);
    struct Case {
        std::string path;
        Kind kind;
        int width, height;
    };
    const Case cases[] = {
        {rotated, Kind::Plain, 96, 128}, // 320x240 shown as 240x320
        {video, Kind::Plain, 128, 72},
        {pano, Kind::Panorama, 128, 128},
    };
    for (const Case& c : cases) {
        const RgbaImage out = Make(c.path, 128, c.kind);
        EXPECT_EQ(out.width, c.width) << c.path;
        EXPECT_EQ(out.height, c.height) << c.path;
    }
}

// The command: OUTPUT replaced by the PNG, nothing else written; bad input or usage leaves the folder
// as it was.
TEST(ThumbnailerCommand, WritesOnlyOutputAndNothingOnFailure) {
    TempFolder dir("orbi-thumb");
    const std::string camera = dir.File("camera.jpg");
    ASSERT_EQ(orbi::test::MakeSampleCameraPhoto(camera, 2), "");
    // The file manager hands over an empty file it made: it is replaced.
    const std::string out = dir.File("out.png");
    WriteFile(out, {});
    ASSERT_EQ(RunProcess({ORBI_THUMBNAILER_PATH, "-s", "64", camera, out}), 0);
    const std::vector<uint8_t> png = ReadFile(out);
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"camera.jpg", "out.png"}));

    std::vector<uint8_t> cut = ReadFile(camera);
    cut.resize(cut.size() / 2);
    WriteFile(dir.File("cut.jpg"), cut);
    WriteFile(dir.File("noise.mp4"), std::vector<uint8_t>(4096, 0x5A));
    const std::vector<std::string> before = dir.List();
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"-s", "64", dir.File("cut.jpg"), dir.File("a.png")}, 1},
        {{"-s", "64", dir.File("noise.mp4"), dir.File("b.png")}, 1},
        {{"-s", "64", dir.File("missing.jpg"), dir.File("c.png")}, 1},
        {{"-s", "64", dir.Path(), dir.File("d.png")}, 1},
        {{"-s", "64", camera, dir.File("no-such-folder/e.png")}, 1},
        {{"-s", "0", camera, dir.File("f.png")}, 2},
        {{"-s", "64x", camera, dir.File("g.png")}, 2},
        {{camera, dir.File("h.png")}, 2},
        {{"-s", "64", camera}, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{ORBI_THUMBNAILER_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(RunProcess(argv), c.status) << c.args[c.args.size() - 2];
        EXPECT_EQ(dir.List(), before);
    }
}

} // namespace
