#include "ConvertTestMedia.h"
#include "Projector.h"
#include "convert/FisheyeFrameRemapper.h"

#include <gtest/gtest.h>

#include <cstdio>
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

TEST(DoubleFisheyeFrameMap, VectorKernelEqualsTheScalarReference) {
    // Noise frames (every sample differs from its neighbours) in planes without any padding, so the
    // last source rows and columns sit at the very end of their buffers, and with padded strides; a
    // lens circle reaching the frame's edge, every rotation, with and without seam segments; a width
    // that is a multiple of the kernels' sixteen-sample groups and one that leaves a partial group in
    // both planes. The row ranges are split unevenly, as two threads would take them.
    using Kernel = orbi::convert::DoubleFisheyeFrameMap::Kernel;
    for (int width : {512, 520}) {
        const int height = width / 2;
        Planes noise(width, height, 0), padded(width, height, 40);
        uint32_t state = 12345;
        for (Planes* p : {&noise, &padded})
            for (std::vector<uint8_t>* plane : {&p->y, &p->cb, &p->cr})
                for (uint8_t& v : *plane)
                    v = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
        for (bool seams : {false, true}) {
            orbi::DoubleFisheyeLens lens = orbi::DefaultDoubleFisheyeLens(seams);
            lens.radius1 = lens.radius2 = 520; // beyond the half image: samples at its last row and column
            for (int rotation : {0, 90, 180, 270}) {
                SCOPED_TRACE(testing::Message()
                             << width << " wide, rotation " << rotation << (seams ? " with seams" : ""));
                orbi::DoubleFisheyeTables tables;
                ASSERT_EQ(
                    orbi::BuildDoubleFisheyeTables(lens, width, height, width, height, rotation, &tables),
                    orbi::RemapStatus::Ok);
                orbi::convert::DoubleFisheyeFrameMap map;
                ASSERT_EQ(map.Build(tables), "");
                for (const Planes* src : {&noise, &padded}) {
                    Planes scalar(width, height, 8);
                    map.RemapRowsScalar(src->Const(), scalar.View(), 0, height);
                    for (Kernel kernel : {Kernel::BytePermute, Kernel::Avx2}) {
                        if (!orbi::convert::DoubleFisheyeFrameMap::Supported(kernel))
                            continue;
                        SCOPED_TRACE(kernel == Kernel::Avx2 ? "AVX2" : "byte permutes");
                        Planes fast(width, height, 8);
                        map.RemapRowsWith(kernel, src->Const(), fast.View(), 0, 98);
                        map.RemapRowsWith(kernel, src->Const(), fast.View(), 98, height);
                        EXPECT_EQ(fast.y, scalar.y);
                        EXPECT_EQ(fast.cb, scalar.cb);
                        EXPECT_EQ(fast.cr, scalar.cr);
                    }
                }
            }
        }
    }
    std::printf("byte-permute kernel %s, AVX2 kernel %s on this CPU\n",
                orbi::convert::DoubleFisheyeFrameMap::Supported(Kernel::BytePermute) ? "tested"
                                                                                     : "not available",
                orbi::convert::DoubleFisheyeFrameMap::Supported(Kernel::Avx2) ? "tested" : "not available");
}

TEST(SingleFisheyeHalves, TwoHalvesOnTwoThreadsEqualTheWholeTable) {
    // The single-fisheye table split in two halves gives exactly the photo stitcher's result.
    const int W = 640, H = 480, OW = 640, OH = 320;
    orbi::SingleFisheyeLens lens = orbi::DefaultSingleFisheyeLens();
    std::vector<uint8_t> block = orbi::SerializeSingleFisheyeLens(lens);
    Planes camera(W, H, 16);
    for (size_t i = 0; i < camera.y.size(); ++i)
        camera.y[i] = uint8_t((i * 7 + i / 640 * 3) & 255);
    for (size_t i = 0; i < camera.cb.size(); ++i) {
        camera.cb[i] = uint8_t(i & 255);
        camera.cr[i] = uint8_t((i * 3) & 255);
    }
    for (int rotation : {0, 90, 180, 270}) {
        SCOPED_TRACE(rotation);
        orbi::convert::FisheyeFrameRemapper remapper;
        ASSERT_EQ(remapper.Prepare(1, block.data(), block.size(), W, H, OW, OH, rotation), "");
        Planes fast(OW, OH, 0), reference(OW, OH, 0);
        std::string error;
        ASSERT_TRUE(remapper.Remap(camera.Const(), fast.View(), error)) << error;
        ASSERT_TRUE(remapper.RemapReference(camera.Const(), reference.View(), error)) << error;
        EXPECT_EQ(fast.y, reference.y);
        EXPECT_EQ(fast.cb, reference.cb);
        EXPECT_EQ(fast.cr, reference.cr);
    }
}
