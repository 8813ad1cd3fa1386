// The CPU rasteriser of the mesh modes: no sample falls between triangles, the near plane is clipped,
// and the camera looks where the renderer's does.
#include "render/MeshRaster.h"
#include "render/CBallModel.h"
#include "render/ViewMode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

MeshRaster::Band DrawAll(const MeshRaster& raster, const RasterGrid& grid) {
    MeshRaster::Bins bins;
    raster.Bin(grid, 16, bins);
    MeshRaster::Band band;
    raster.Draw(grid, bins, 0, grid.rows, band);
    return band;
}

} // namespace

TEST(MeshRaster, TheSphereSeenFromInsideCoversEverySample) {
    // The little planet's eye sits inside the sphere: every sample of every view must land on a
    // triangle (the triangles behind the eye are clipped at the near plane), with the full and the
    // thinned grid, at the pixel centres and at the chroma block centres.
    CBallModel ball(1.0f);
    ball.Build(nullptr, 0, 640, 320, nullptr);
    ball.SetEyeDistance(-0.88f);
    struct View {
        float yaw, pitch, fov;
    };
    for (const View v : {View{0, 0, 150}, View{90, -90, 160}, View{33, 47, 100}, View{359, 180, 120}}) {
        for (int step : {1, 2}) {
            ball.yaw = v.yaw;
            ball.pitch = v.pitch;
            ball.fov = v.fov;
            Mat4 view, proj;
            MeshRaster::CameraMatrices(ball, true, false, view, proj);
            std::vector<uint16_t> indices;
            CShapeModel::GridIndices(ball.GridRows(), ball.cols, step, indices);
            const int w = 321, h = 177;
            MeshRaster raster;
            raster.Setup(ball, indices.data(), int(indices.size()), view, proj,
                         MeshRaster::ModeViewport(kModePlanet, w + 1, h + 1, false), false);
            for (const RasterGrid& grid : {RasterGrid::Pixels(w, h), RasterGrid::Blocks(w + 1, h + 1)}) {
                const MeshRaster::Band band = DrawAll(raster, grid);
                int gaps = 0;
                for (size_t i = 0; i < size_t(grid.cols) * grid.rows; ++i) {
                    gaps += band.hit[i] == 0;
                    ASSERT_TRUE(band.u[i] >= -1e-4f && band.u[i] <= 1.0001f && band.v[i] >= -1e-4f &&
                                band.v[i] <= 1.0001f)
                        << i << ": " << band.u[i] << ", " << band.v[i];
                }
                EXPECT_EQ(gaps, 0) << "yaw " << v.yaw << " pitch " << v.pitch << " step " << step << " grid "
                                   << grid.cols << "x" << grid.rows;
            }
        }
    }
}

TEST(MeshRaster, TheSphereModeLooksAtTheFarWall) {
    // From outside, the sphere's inner far wall fills a disc: the middle of the view shows the point
    // straight ahead (yaw 0: the middle of the panorama; yaw 90: a quarter turn away), the corners
    // are empty.
    CBallModel ball(1.0f);
    ball.Build(nullptr, 0, 640, 320, nullptr);
    ball.fov = 90.0f;
    const int side = 101;
    for (const float yaw : {0.0f, 90.0f}) {
        ball.yaw = yaw;
        ball.pitch = 0.0f;
        Mat4 view, proj;
        MeshRaster::CameraMatrices(ball, false, false, view, proj);
        MeshRaster raster;
        raster.Setup(ball, ball.indices.data(), ball.indexCount, view, proj,
                     MeshRaster::ModeViewport(kModeSphere, side, side, false), false);
        const MeshRaster::Band band = DrawAll(raster, RasterGrid::Pixels(side, side));
        const size_t middle = size_t(side / 2) * side + side / 2;
        ASSERT_TRUE(band.hit[middle]);
        EXPECT_NEAR(std::fabs(band.u[middle] - 0.5f), yaw == 0.0f ? 0.0f : 0.25f, 2e-3f) << band.u[middle];
        EXPECT_NEAR(band.v[middle], 0.5f, 2e-3f);
        for (size_t corner :
             {size_t(0), size_t(side - 1), size_t(side) * (side - 1), size_t(side) * side - 1})
            EXPECT_EQ(band.hit[corner], 0) << corner;
    }
}
