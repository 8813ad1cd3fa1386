#include "ConvertTestMedia.h"
#include "FisheyeFrameRemapper.h"
#include "Projector.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace convert_test;

namespace {

struct Planes {
    int w, h, stride, cstride;
    std::vector<uint8_t> y, cb, cr;
    Planes(int width, int height, int pad)
        : w(width), h(height), stride(width + pad), cstride(width / 2 + pad / 2), y(size_t(stride) * height),
          cb(size_t(cstride) * (height / 2)), cr(cb.size()) {}
    orbi::PlanarView View() { return {y.data(), cb.data(), cr.data(), stride, cstride, cstride, w, h}; }
    orbi::ConstPlanarView Const() const {
        return {y.data(), cb.data(), cr.data(), stride, cstride, cstride, w, h};
    }
};

} // namespace

TEST(DoubleFisheyeFrameMap, OnePassRemapMatchesThePhotoStitchersRemap) {
    // A camera frame projected from the test panorama (padded strides, as decoders deliver them),
    // stitched by the one-pass map and by the photo stitcher's two-step remap, for every rotation and
    // with seam segments: at most 2 code values apart anywhere, and nearly identical on average.
    const int W = 640, H = 320;
    orbi::DoubleFisheyeLens lens = orbi::DefaultDoubleFisheyeLens(true);
    std::vector<uint8_t> block = orbi::SerializeDoubleFisheyeLens(lens);
    Frame pano = TestPanoramaFrame(W, 3, 10);
    orbi::ProjectionTable proj;
    ASSERT_EQ(orbi::BuildDoubleFisheyeProjection(lens, W, W, H, &proj), orbi::RemapStatus::Ok);
    Planes camera(W, H, 32);
    orbi::ConstPlanarView panoView{pano.y.data(), pano.cb.data(), pano.cr.data(), W, W / 2, W / 2, W, H};
    ASSERT_EQ(orbi::ProjectFrame(proj, panoView, camera.View()), orbi::RemapStatus::Ok);

    for (int rotation : {0, 90, 180, 270}) {
        SCOPED_TRACE(rotation);
        orbi::convert::FisheyeFrameRemapper remapper;
        ASSERT_EQ(remapper.Prepare(2, block.data(), block.size(), W, H, W, H, rotation), "");
        Planes fast(W, H, 0), reference(W, H, 0);
        std::string error;
        ASSERT_TRUE(remapper.Remap(camera.Const(), fast.View(), error)) << error;
        ASSERT_TRUE(remapper.RemapReference(camera.Const(), reference.View(), error)) << error;
        for (const auto& plane :
             {std::make_pair(&fast.y, &reference.y), std::make_pair(&fast.cb, &reference.cb),
              std::make_pair(&fast.cr, &reference.cr)}) {
            int maxDiff = 0;
            long sum = 0;
            for (size_t i = 0; i < plane.first->size(); ++i) {
                int d = std::abs(int((*plane.first)[i]) - int((*plane.second)[i]));
                maxDiff = std::max(maxDiff, d);
                sum += d;
            }
            EXPECT_LE(maxDiff, 2);
            EXPECT_LT(double(sum) / double(plane.first->size()), 0.6);
        }
        // A second frame reuses the tables (same strides) and gives the same result.
        Planes again(W, H, 0);
        ASSERT_TRUE(remapper.Remap(camera.Const(), again.View(), error));
        EXPECT_EQ(again.y, fast.y);
    }
}
