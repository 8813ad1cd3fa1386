// A panorama projected to a camera photo and stitched back must match the panorama.
#include "Projector.h"
#include "StitchTestSupport.h"
#include "stitching/PhotoStitcher.h"
#include "support/CameraPhoto.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace orbi::test {
namespace {

struct RoundTripCase {
    const char* name;
    int cameraType;
    int width;  // camera photo width
    int height; // camera photo height (type 2: width / 2)
    bool seams;
    double firstRow; // compared rows, as fractions of the panorama height
    double lastRow;
};

// Makes a camera photo of `c` from the test panorama and returns the panorama.
Image MakeCameraPhoto(const RoundTripCase& c, const std::string& path) {
    CameraPhoto photo{c.cameraType, c.width, c.height, c.seams};
    photo.options.quality = 98;
    EXPECT_EQ(MakeTestCameraPhoto(path, photo), "");
    const int panoWidth = (c.width + 1) & ~1;
    Image pano(panoWidth, panoWidth / 2);
    DrawTestPanorama(pano.View());
    return pano;
}

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, StitchedPhotoMatchesSourcePanorama) {
    const RoundTripCase& c = GetParam();
    ScratchDir dir;
    const std::string in = dir.File("camera.jpg"), out = dir.File("camera_orbivanta_0.jpg");
    const Image pano = MakeCameraPhoto(c, in);
    ASSERT_EQ(stitch_photo(in.c_str(), out.c_str(), 0, 0, 2), 0) << StitchPhotoLastError();
    Image stitched;
    ASSERT_EQ(DecodeJpeg(ReadFile(out), &stitched), 0);
    ASSERT_EQ(stitched.width, pano.width);
    ASSERT_EQ(stitched.height, pano.height);
    const int r0 = static_cast<int>(c.firstRow * pano.height), r1 = static_cast<int>(c.lastRow * pano.height);
    const double psnr = LumaPsnr(stitched, pano, r0, r1);
    RecordProperty("luma_psnr_db", std::to_string(psnr));
    std::printf("%s: luma PSNR %.4f dB\n", c.name, psnr);
    EXPECT_GE(psnr, 30.0) << c.name << ": luma PSNR " << psnr << " dB over rows " << r0 << ".." << r1;
    // Only the result is left in the folder.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"camera.jpg", "camera_orbivanta_0.jpg"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, RoundTrip,
    ::testing::Values(
        // Type 1 covers polar angles up to 95 degrees: compare from near the pole to the horizon.
        RoundTripCase{"single_fisheye", 1, 1024, 768, false, 0.05, 0.5},
        RoundTripCase{"double_fisheye_plain", 2, 1024, 512, false, 0.03, 0.97},
        RoundTripCase{"double_fisheye_seam_warp", 2, 1024, 512, true, 0.03, 0.97}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

TEST(Projector, RgbFramesBecomeFullRangeYCbCr) {
    // 2x2 blocks of one colour each: white, red, green, blue.
    const uint8_t colours[4][3] = {{255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    const int expected[4][3] = {{255, 128, 128}, {76, 85, 255}, {150, 44, 21}, {29, 255, 107}};
    std::vector<uint8_t> rgb(8 * 2 * 3);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 8; ++x) {
            for (int k = 0; k < 3; ++k) {
                rgb[(y * 8 + x) * 3 + k] = colours[x / 2][k];
            }
        }
    }
    Image out(8, 2);
    RgbToPlanar420(rgb.data(), 8 * 3, out.View());
    for (int b = 0; b < 4; ++b) {
        EXPECT_NEAR(out.YAt(2 * b, 0), expected[b][0], 1) << "block " << b;
        EXPECT_NEAR(out.CbAt(b, 0), expected[b][1], 1) << "block " << b;
        EXPECT_NEAR(out.CrAt(b, 0), expected[b][2], 1) << "block " << b;
    }
}

} // namespace
} // namespace orbi::test
