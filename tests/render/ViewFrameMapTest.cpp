// The CPU view of a frame: lookup tables rasterised from the renderer's meshes, the vector main pass
// against its scalar reference, and the pixels that need the wrap or both lenses staying few.
#include "render/ViewFrameMap.h"
#include "base/RowSplitter.h"
#include "render/CBallModel.h"
#include "render/CHalfBallModel.h"
#include "render/MeshRaster.h"
#include "render/ViewMode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct Planes {
    int w, h, stride, cstride;
    std::vector<uint8_t> y, cb, cr;
    Planes(int width, int height, int pad)
        : w(width), h(height), stride(width + pad), cstride((width + 1) / 2 + pad / 2),
          y(size_t(stride) * height), cb(size_t(cstride) * ((height + 1) / 2)), cr(cb.size()) {}
    orbi::PlanarView View() { return {y.data(), cb.data(), cr.data(), stride, cstride, cstride, w, h}; }
    orbi::ConstPlanarView Const() const {
        return {y.data(), cb.data(), cr.data(), stride, cstride, cstride, w, h};
    }
};

// A lens table of 52 rows x 181 (x, y) pairs: a fisheye circle of `radius` around (cx, cy) in
// source pixels, 2 degrees per row off the axis.
std::vector<float> LensTable(float cx, float cy, float radius) {
    std::vector<float> t(CShapeModel::kLensTableFloats, 0.0f);
    for (int k = 0; k < 52; ++k) {
        for (int c = 0; c < 181; ++c) {
            const float r = radius * float(k) / 51.0f;
            const float phi = float(c) * 2.0f * 3.14159265f / 180.0f;
            const size_t at = size_t(k * 181 + c) * 2;
            t[at] = cx + r * std::cos(phi);
            t[at + 1] = cy + r * std::sin(phi);
        }
    }
    return t;
}

} // namespace

TEST(ViewFrameMap, VectorMainPassEqualsTheScalarReference) {
    // Noise sources (every sample differs from its neighbours), one without padding so the last rows
    // and columns end their buffers; the panorama sphere looking across the texture's seam and at a
    // pole (wrapped samples), the two-lens sphere with its cross-fade and the one-lens cap; output
    // widths that leave partial vector steps; every source colour coding the renderer knows.
    const int srcW = 320, srcH = 160;
    Planes noise(srcW, srcH, 0), padded(srcW, srcH, 24);
    uint32_t state = 12345;
    for (Planes* p : {&noise, &padded})
        for (std::vector<uint8_t>* plane : {&p->y, &p->cb, &p->cr})
            for (uint8_t& v : *plane)
                v = uint8_t((state = state * 1664525u + 1013904223u) >> 24);

    CBallModel pano(1.0f), two(1.0f);
    pano.Build(nullptr, 0, srcW, srcH, nullptr);
    const std::vector<float> lensA = LensTable(80, 80, 78), lensB = LensTable(240, 80, 78);
    two.Build(lensA.data(), CShapeModel::kLensTableFloats, srcW, srcH, lensB.data());
    CHalfBallModel cap(1.0f);
    const std::vector<float> lens = LensTable(160, 80, 79);
    cap.Build(lens.data(), CShapeModel::kLensTableFloats, srcW, srcH, nullptr);

    struct Case {
        CShapeModel* mesh;
        int mode;
        float yaw, pitch, fov;
        bool blend;
        int width, height;
        bool listed; // wrapped or cross-faded pixels are in view
    };
    const Case cases[] = {
        {&pano, kModeSphere, 180.0f, 0.0f, 120.0f, false, 190, 108, true}, // the texture's left/right seam
        {&pano, kModeSphere, 10.0f, 80.0f, 100.0f, false, 96, 96, true},   // the pole
        {&pano, kModePlanet, 0.0f, -90.0f, 150.0f, false, 130, 72,
         true},                                                          // the eye inside, near plane clipped
        {&two, kModeSphere, 90.0f, 20.0f, 120.0f, true, 190, 108, true}, // across the two lenses' fade
        {&cap, kModeHalfball, 30.0f, 90.0f, 120.0f, false, 128, 80, false},
    };
    const YuvColour colours[] = {{YuvMatrix::Bt709, false},
                                 {YuvMatrix::Bt601, false},
                                 {YuvMatrix::Bt709, true},
                                 {YuvMatrix::Bt2020, false}};
    orbi::base::RowSplitter splitter;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " yaw " << c.yaw << " pitch " << c.pitch
                                        << " " << c.width << "x" << c.height);
        c.mesh->fov = c.fov;
        c.mesh->yaw = c.yaw;
        c.mesh->pitch = c.pitch;
        if (c.mode == kModePlanet)
            c.mesh->eyeZ = -0.88f;
        Mat4 view, proj;
        MeshRaster::CameraMatrices(*c.mesh, c.mode == kModePlanet, false, view, proj);
        std::vector<uint16_t> coarse;
        CShapeModel::GridIndices(c.mesh->GridRows(), c.mesh->cols, MeshRaster::MeshStepFor(c.width, c.height),
                                 coarse);
        MeshRaster raster;
        raster.Setup(*c.mesh, coarse.data(), int(coarse.size()), view, proj,
                     MeshRaster::ModeViewport(c.mode, c.width, c.height, false), c.blend);
        ViewFrameMap map;
        ASSERT_EQ(map.Build(raster, c.width, c.height, srcW, srcH, c.blend, splitter), "");
        // Only the seams, poles and the fade are listed, never a large part of the picture.
        EXPECT_LT(map.ListedPixels(), size_t(c.width) * c.height / 5) << map.ListedPixels();
        EXPECT_EQ(map.ListedPixels() > 0, c.listed) << map.ListedPixels();
        for (const YuvColour colour : colours) {
            map.SetSourceColour(colour);
            for (const Planes* src : {&noise, &padded}) {
                Planes scalar(c.width, c.height, 8), fast(c.width, c.height, 8);
                map.MapRowsScalar(src->Const(), scalar.View(), 0, c.height);
                map.MapRows(src->Const(), fast.View(), 0, 34);
                map.MapRows(src->Const(), fast.View(), 34, c.height);
                EXPECT_EQ(fast.y, scalar.y);
                EXPECT_EQ(fast.cb, scalar.cb);
                EXPECT_EQ(fast.cr, scalar.cr);
                // Something of the source is shown, not only black.
                size_t shown = 0;
                for (uint8_t v : scalar.y)
                    shown += v != 16 && v != 0;
                EXPECT_GT(shown, size_t(c.width) * c.height / 4);
            }
        }
    }
    std::printf("vector main pass %s on this CPU\n", ViewFrameMap::Vectorised() ? "tested" : "not available");
}
