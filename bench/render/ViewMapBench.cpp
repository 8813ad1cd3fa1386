// The CPU view's costs for a 3840x1920 panorama shown 1920x1080 in the sphere mode: building the
// lookup tables of one view (what a moving view pays every frame) and one frame of lookups, in CPU
// time (the machine is shared) and wall time, with the vector pass against its scalar reference and
// the table build in frames of lookups.
// Usage: view_map_bench [VIEWS]
#include "base/RowSplitter.h"
#include "render/CBallModel.h"
#include "render/MeshRaster.h"
#include "render/ViewFrameMap.h"
#include "render/ViewMode.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

struct Clock {
    double cpu = 0, wall = 0;
    static Clock Now() {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        Clock c;
        c.cpu = double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
        c.wall =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        return c;
    }
};

} // namespace

int main(int argc, char** argv) {
    // Defaults to 20 views when no argument is given.
    const int views = argc > 1 ? std::atoi(argv[1]) : 20;
    const int srcW = 3840, srcH = 1920, outW = 1920, outH = 1080;
    // The source is 4:2:0, so each chroma plane is half the luma width and height, here 1920x960.
    std::vector<uint8_t> y(size_t(srcW) * srcH), cb(size_t(srcW / 2) * (srcH / 2)), cr(cb.size());
    uint32_t state = 1;
    // Fills all three planes with fixed pseudo-random bytes: each step updates the 32-bit state
    // from seed 1 and keeps its top 8 bits, so every run sees the same content.
    for (std::vector<uint8_t>* p : {&y, &cb, &cr})
        for (uint8_t& v : *p)
            v = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
    std::vector<uint8_t> oy(size_t(outW) * outH), ocb(size_t(outW / 2) * (outH / 2)), ocr(ocb.size());
    // Each plane is tightly packed, so its stride equals its width: luma srcW, chroma srcW / 2.
    const orbi::ConstPlanarView src{y.data(), cb.data(), cr.data(), srcW, srcW / 2, srcW / 2, srcW, srcH};
    const orbi::PlanarView dst{oy.data(), ocb.data(), ocr.data(), outW, outW / 2, outW / 2, outW, outH};

    CBallModel ball(1.0f);
    ball.Build(nullptr, 0, srcW, srcH, nullptr);
    const int step = MeshRaster::MeshStepFor(outW, outH);
    std::vector<uint16_t> indices;
    CShapeModel::GridIndices(ball.GridRows(), ball.cols, step, indices);
    MeshRaster raster;
    ViewFrameMap map;
    orbi::base::RowSplitter splitter;

    Clock start = Clock::Now();
    // Each pass sets a different view and builds the tables from scratch, so the average is what
    // one new view costs.
    for (int v = 0; v < views; ++v) {
        ball.fov = 90.0f;
        // Yaw moves 7 degrees per view, wrapping at 360 (view 3 gives 21, view 52 gives 4). Pitch
        // cycles from -15 to 14 (view 0 gives -15, view 29 gives 14).
        ball.yaw = float(v * 7 % 360);
        ball.pitch = float(v % 30 - 15);
        Mat4 view, proj;
        MeshRaster::CameraMatrices(ball, false, false, view, proj);
        raster.Setup(ball, indices.data(), int(indices.size()), view, proj,
                     MeshRaster::ModeViewport(kModeSphere, outW, outH, false), false);
        // A non-empty result from Build is treated as failure and ends the bench with status 1.
        if (!map.Build(raster, outW, outH, srcW, srcH, false, splitter).empty())
            return 1;
    }
    Clock end = Clock::Now();
    // Both figures are averages per view. CPU time counts every thread of the process, so work
    // split across cores adds up here while wall time does not.
    const double buildCpu = (end.cpu - start.cpu) / views, buildWall = (end.wall - start.wall) / views;

    // The source colour is set only after the builds, right before the lookup passes that read it.
    map.SetSourceColour({YuvMatrix::Bt709, false});
    // The vector pass runs three frames per view and the scalar reference one, and each total is
    // divided by its own count.
    const int frames = 3 * views;
    start = Clock::Now();
    for (int f = 0; f < frames; ++f)
        map.MapRows(src, dst, 0, outH);
    end = Clock::Now();
    const double frameCpu = (end.cpu - start.cpu) / frames;
    start = Clock::Now();
    for (int f = 0; f < views; ++f)
        map.MapRowsScalar(src, dst, 0, outH);
    end = Clock::Now();
    const double scalarCpu = (end.cpu - start.cpu) / views;

    std::printf("3840x1920 panorama -> 1920x1080 sphere view, %d triangles, %zu listed pixels\n",
                raster.TriangleCount(), map.ListedPixels());
    std::printf("table build (both cores):     %7.2f ms CPU  %7.2f ms wall\n", buildCpu, buildWall);
    // The label comes from Vectorised(). When it is false, both passes measure scalar code.
    std::printf("one frame of lookups (%s): %7.2f ms CPU\n", ViewFrameMap::Vectorised() ? "AVX2" : "scalar",
                frameCpu);
    // A ratio above 1 means the vector pass took less CPU time than the scalar one.
    std::printf("scalar reference:             %7.2f ms CPU  (vector pass %.2fx faster)\n", scalarCpu,
                scalarCpu / frameCpu);
    // Expresses the build in frames of lookups: for example, a 12 ms build with 3 ms frames prints
    // 4.0.
    std::printf("a table build costs %.1f frames of lookups\n", buildCpu / frameCpu);
    return 0;
}
