// Per-frame cost of DrawFrame for a 3840x1920 frame into a 1024x597 offscreen surface, against the
// bare texture upload of the same frame (same format, same driver, same process), for the sphere, the
// planet and the flat view. The goal is that drawing adds less than a quarter to the upload.
// A second table draws planar 4:2:0 frames (the video path) into the player's video area and gives the
// process CPU time per frame as well, the software rasteriser's threads included; "sphere+" is the
// sphere view zoomed in as far as it goes, as the playback benchmark watches it. A third compares a
// still view drawn as the mesh with the same view drawn through the per-view CPU lookup tables (ratio
// tables/mesh of the CPU time per frame).
//   xvfb-run -a ./render_draw_bench [ITERATIONS [planar]]   ("planar": the second table only)
#include <GL/glew.h>

#include "render/CGlOffscreenSurface.h"
#include "render/COpenglRender.h"
#include "render/CShapeModel.h"

#include <QGuiApplication>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kFrameW = 3840;
constexpr int kFrameH = 1920;
constexpr int kSurfaceW = 1024;
constexpr int kSurfaceH = 597;
// The player's video area below its toolbar in a 1024x597 window.
constexpr int kVideoW = 1024;
constexpr int kVideoH = 512;

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Ms(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// User + system CPU of the whole process, in milliseconds.
double CpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Planar frames: wall and CPU milliseconds per DrawFrame (mean over the iterations).
void PlanarTable(int iterations) {
    VoutFrameBuffer frame;
    if (!frame.Layout(FrameChroma::I420, kFrameW, kFrameH))
        return;
    frame.pixels = std::make_unique<uint8_t[]>(frame.size);
    for (uint32_t i = 0; i < frame.size; ++i)
        frame.pixels[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
    std::printf("\nframe %dx%d I420 -> offscreen %dx%d (the player's video area), means per frame\n", kFrameW,
                kFrameH, kVideoW, kVideoH);
    std::printf("%-8s %10s %10s\n", "mode", "wall ms", "cpu ms");
    const struct {
        int mode;
        const char* name;
        bool zoomed; // the field of view at its narrowest: the playback benchmark's view
    } modes[] = {{0, "sphere", false}, {0, "sphere+", true}, {2, "planet", false}, {6, "flat", false}};
    for (const auto& m : modes) {
        COpenglRender renderer(std::make_unique<CGlOffscreenSurface>(kVideoW, kVideoH));
        renderer.SetupMeshes(0, kFrameW, kFrameH, nullptr, nullptr);
        renderer.SetVideoChroma(FrameChroma::I420);
        if (renderer.InitShaders() != 0) {
            std::fprintf(stderr, "no planar program\n");
            return;
        }
        renderer.ResetAppliedMode();
        renderer.SetViewMode(m.mode);
        if (CShapeModel* mesh = renderer.Model(m.mode)) {
            mesh->velYaw = 0.5f;
            if (m.zoomed)
                mesh->SetFov(mesh->minFov);
        }
        renderer.DrawFrame(frame);
        renderer.DrawFrame(frame);
        const auto t0 = Clock::now();
        const double c0 = CpuMs();
        for (int i = 0; i < iterations; ++i)
            renderer.DrawFrame(frame);
        std::printf("%-8s %10.2f %10.2f\n", m.name, Ms(t0) / iterations, (CpuMs() - c0) / iterations);
    }

    // A still view, as the mesh draws it and through the per-view lookup tables (what the player does
    // on a software rasteriser once the view stops), in the same process.
    std::printf("\nstill view: mesh against lookup tables, means per frame\n");
    std::printf("%-8s %12s %12s %12s %12s %10s\n", "mode", "mesh wall", "mesh cpu", "tables wall",
                "tables cpu", "cpu ratio");
    for (const auto& m : modes) {
        if (m.mode == 6)
            continue;
        double wall[2], cpu[2];
        for (int k = 0; k < 2; ++k) {
            COpenglRender renderer(std::make_unique<CGlOffscreenSurface>(kVideoW, kVideoH));
            renderer.SetupMeshes(0, kFrameW, kFrameH, nullptr, nullptr);
            renderer.SetVideoChroma(FrameChroma::I420);
            renderer.SetViewMapUse(k == 0 ? ViewMapUse::Never : ViewMapUse::Always);
            if (renderer.InitShaders() != 0)
                return;
            renderer.ResetAppliedMode();
            renderer.SetViewMode(m.mode);
            if (m.zoomed)
                renderer.Model(m.mode)->SetFov(renderer.Model(m.mode)->minFov);
            for (int i = 0; i < 30; ++i)
                renderer.DrawFrame(frame); // until the eased zoom has settled
            const auto t0 = Clock::now();
            const double c0 = CpuMs();
            for (int i = 0; i < iterations; ++i)
                renderer.DrawFrame(frame);
            wall[k] = Ms(t0) / iterations;
            cpu[k] = (CpuMs() - c0) / iterations;
        }
        std::printf("%-8s %12.2f %12.2f %12.2f %12.2f %9.2fx\n", m.name, wall[0], cpu[0], wall[1], cpu[1],
                    cpu[1] / cpu[0]);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "xcb_glx");
    QGuiApplication app(argc, argv);
    const int iterations = argc > 1 ? std::max(3, std::atoi(argv[1])) : 30;
    if (argc > 2 && std::string(argv[2]) == "planar") {
        PlanarTable(iterations); // the video path only
        return 0;
    }

    VoutFrameBuffer frame;
    frame.width = kFrameW;
    frame.height = kFrameH;
    frame.size = kFrameW * kFrameH * 4;
    frame.pixels = std::make_unique<uint8_t[]>(frame.size);
    for (uint32_t i = 0; i < frame.size; ++i)
        frame.pixels[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);

    std::printf("frame %dx%d RV32 -> offscreen %dx%d, %d iterations, medians\n", kFrameW, kFrameH, kSurfaceW,
                kSurfaceH, iterations);
    std::printf("%-8s %12s %14s %12s %8s\n", "mode", "upload ms", "DrawFrame ms", "draw adds", "ratio");
    const struct {
        int mode;
        const char* name;
    } modes[] = {{0, "sphere"}, {2, "planet"}, {6, "flat"}};
    bool allMet = true;
    for (const auto& m : modes) {
        COpenglRender renderer(std::make_unique<CGlOffscreenSurface>(kSurfaceW, kSurfaceH));
        renderer.SetupMeshes(0, kFrameW, kFrameH, nullptr, nullptr);
        if (renderer.InitShaders() != 0) {
            std::fprintf(stderr, "no OpenGL 2.0\n");
            return 1;
        }
        renderer.ResetAppliedMode();
        renderer.SetViewMode(m.mode);
        if (CShapeModel* mesh = renderer.Model(m.mode))
            mesh->velYaw = 0.5f; // keep the view moving

        // Reference: another texture of the same storage, replaced with the same pixels, finished.
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kFrameW, kFrameH, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     frame.pixels.get());
        glBindTexture(GL_TEXTURE_2D, 0);
        renderer.DrawFrame(frame); // defines the renderer's texture, applies the mode
        renderer.DrawFrame(frame);

        std::vector<double> upload, draw;
        for (int i = 0; i < iterations; ++i) {
            glBindTexture(GL_TEXTURE_2D, texture);
            auto t0 = Clock::now();
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kFrameW, kFrameH, GL_BGRA, GL_UNSIGNED_BYTE,
                            frame.pixels.get());
            glFinish();
            upload.push_back(Ms(t0));
            glBindTexture(GL_TEXTURE_2D, 0);

            t0 = Clock::now();
            renderer.DrawFrame(frame);
            draw.push_back(Ms(t0));
        }
        glDeleteTextures(1, &texture);
        const double u = Median(upload);
        const double d = Median(draw);
        const double adds = (d - u) / u * 100.0;
        allMet = allMet && adds < 25.0;
        std::printf("%-8s %12.2f %14.2f %11.1f%% %8.3f\n", m.name, u, d, adds, d / u);
    }
    std::printf("goal (drawing adds < 25%% to the upload): %s\n", allMet ? "met" : "not met on this driver");
    PlanarTable(iterations);
    return 0;
}
