// Renderer rules that need no GL: version probe, mesh set-up per source, mode and direction state.
// The surface here refuses to create a context, as a machine without a usable driver would.
#include "base/Log.h"
#include "render/CBallModel.h"
#include "render/CHalfBallModel.h"
#include "render/CIndomeModel.h"
#include "render/CLayerModel.h"
#include "render/COpenglRender.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Every context call fails, and Size() reports 600x800, so the renderer's window diagonal is
// sqrt(600² + 800²) = 1000; the mesh checks below depend on that figure.
class NoContextSurface final : public CGlSurface {
public:
    // The renderer gets the text "no driver" and no context, so nothing that needs GL is ever set
    // up.
    bool CreateContext(const char** error) override {
        *error = "no driver";
        return false;
    }
    void ReleaseContext() override {}
    bool HasContext() const override { return false; }
    bool MakeCurrent() override { return false; }
    void DoneCurrent() override {}
    void SwapBuffers() override {}
    SurfaceSize Size() const override { return {600, 800}; }
};

// Each test gets a fresh renderer, which takes ownership of its own failing surface.
std::unique_ptr<COpenglRender> Make() {
    return std::make_unique<COpenglRender>(std::make_unique<NoContextSurface>());
}

TEST(Renderer, GlMajorIsTheFirstCharacterOnly) {
    // Only the first character is read. So "10.0" gives 1, not 10. An empty string, a null pointer
    // or text that starts with a letter, such as "OpenGL ES 3.2", gives 0.
    const std::pair<const char*, int> cases[] = {
        {"1.4 Mesa", 1},
        {"2.1 Mesa 22.3.6", 2},
        {"4.5 (Compatibility Profile)", 4},
        {"10.0 future", 1},
        {"", 0},
        {nullptr, 0},
        {"OpenGL ES 3.2", 0},
    };
    for (const auto& [text, major] : cases)
        EXPECT_EQ(major, COpenglRender::GlMajorFromVersion(text)) << (text ? text : "(null)");
}

TEST(Renderer, WithoutADriverNothingIsBuiltOrDrawn) {
    auto r = Make();
    EXPECT_EQ(0, r->GlMajor());
    // Without a context, InitShaders returns 1 and the renderer stays uninitialised. DrawFrame
    // must then return without touching GL.
    EXPECT_EQ(1, r->InitShaders());
    EXPECT_FALSE(r->Initialized());
    std::vector<uint8_t> frame(16, 0);
    r->DrawFrame(frame.data()); // no effect, no crash
    // No frame has applied a mode yet, so -1 remains. The requested mode keeps its flat default.
    EXPECT_EQ(-1, r->AppliedMode());
    EXPECT_EQ(kModeFlat, r->RequestedMode());
    EXPECT_FLOAT_EQ(90.0f, r->DefaultFov());
    // Meshes are made with the window's diagonal.
    EXPECT_FLOAT_EQ(1000.0f, r->Model(0)->diag);
    // 500 is half of the 1000-pixel diagonal of the 600x800 surface.
    EXPECT_FLOAT_EQ(500.0f, r->Model(5)->halfDiag);
    EXPECT_TRUE(static_cast<CBallModel*>(r->Model(1))->pitchLimit);
    EXPECT_TRUE(static_cast<CBallModel*>(r->Model(2))->planet);
    EXPECT_FLOAT_EQ(-90.0f, r->Model(2)->pitch);
}

// Expected zoom range and starting fov for one mode index.
struct Limits {
    int mode;
    float minFov, maxFov, fov;
};

TEST(Renderer, SetupMeshesPerSource) {
    std::vector<float> a(CShapeModel::kLensTableFloats, 100.0f);
    std::vector<float> b(CShapeModel::kLensTableFloats, 200.0f);
    {
        auto r = Make();
        // A two-lens source at 2:1 builds modes 0 to 2 only. Each has 90 x 180 cells with six
        // indices per cell, which is 97200.
        r->SetupMeshes(2, 1920, 960, a.data(), b.data());
        for (const Limits& l : {Limits{0, 70, 136, 136}, Limits{1, 90, 90, 90}, Limits{2, 100, 160, 160}}) {
            EXPECT_FLOAT_EQ(l.minFov, r->Model(l.mode)->minFov) << "double, mode " << l.mode;
            EXPECT_FLOAT_EQ(l.maxFov, r->Model(l.mode)->maxFov) << "double, mode " << l.mode;
            EXPECT_FLOAT_EQ(l.fov, r->Model(l.mode)->fov) << "double, mode " << l.mode;
            EXPECT_EQ(90 * 180 * 6, r->Model(l.mode)->indexCount);
        }
        EXPECT_FLOAT_EQ(-1.0f, r->Model(2)->eyeZ);
        EXPECT_FLOAT_EQ(-1.3f, r->Model(0)->eyeZ);
        // Mode 3 is not built for this source, so it keeps no indices.
        EXPECT_EQ(0, r->Model(3)->indexCount);
    }
    {
        auto r = Make();
        r->SetupMeshes(0, 1920, 960, nullptr, nullptr);
        for (const Limits& l : {Limits{0, 65, 126, 126}, Limits{1, 80, 80, 80}, Limits{2, 100, 160, 160}}) {
            EXPECT_FLOAT_EQ(l.minFov, r->Model(l.mode)->minFov) << "equirect, mode " << l.mode;
            EXPECT_FLOAT_EQ(l.fov, r->Model(l.mode)->fov) << "equirect, mode " << l.mode;
            // An equirectangular source gives a different index count and narrower limits than the
            // two-lens source. The planet eye also sits at -0.88 instead of -1.0.
            EXPECT_EQ(98280, r->Model(l.mode)->indexCount);
        }
        EXPECT_FLOAT_EQ(-0.88f, r->Model(2)->eyeZ);
    }
    {
        auto r = Make();
        // A 2:1 frame is required for this source; 1920x1080 fails that, so all six meshes stay
        // empty.
        r->SetupMeshes(0, 1920, 1080, nullptr, nullptr); // not 2:1: nothing is built
        for (int m = 0; m < 6; ++m)
            EXPECT_EQ(0, r->Model(m)->indexCount) << m;
    }
    {
        auto r = Make();
        // A single lens builds only modes 3 to 5, and it accepts a frame that is not 2:1.
        r->SetupMeshes(1, 1920, 1080, a.data(), nullptr);
        for (const Limits& l : {Limits{3, 60, 134, 122}, Limits{4, 60, 70, 65}, Limits{5, 60, 90, 85}}) {
            EXPECT_FLOAT_EQ(l.minFov, r->Model(l.mode)->minFov) << "single, mode " << l.mode;
            EXPECT_FLOAT_EQ(l.maxFov, r->Model(l.mode)->maxFov) << "single, mode " << l.mode;
            EXPECT_FLOAT_EQ(l.fov, r->Model(l.mode)->fov) << "single, mode " << l.mode;
        }
        EXPECT_EQ(0, r->Model(0)->indexCount);
        EXPECT_EQ(51840, r->Model(3)->indexCount);
    }
}

TEST(Renderer, ViewModeAndDirection) {
    auto r = Make();
    // With no mode applied, the requested mesh becomes current at once. The flat mode 6 changes
    // only the requested mode.
    r->SetViewMode(3);
    EXPECT_EQ(r->Model(3), r->Current()) << "nothing applied yet: the mesh becomes current at once";
    r->SetViewMode(6);
    EXPECT_EQ(r->Model(3), r->Current()) << "the flat view keeps the current mesh";
    EXPECT_EQ(6, r->RequestedMode());

    r->Model(0)->pitch = 10.0f;
    r->Model(3)->pitch = 90.0f;
    r->Model(4)->pitch = 30.0f;
    // Turning upside down adds 180 to the pitch of modes 0 and 3 (10 becomes 190, 90 becomes 270).
    // Mode 4 sets its pitch to 180 instead, ignoring the 30. Turning back subtracts 180 from modes
    // 0 and 3 but sets mode 4 to 0.
    r->SetDirection(true);
    EXPECT_TRUE(r->Direction());
    EXPECT_FLOAT_EQ(190.0f, r->Model(0)->pitch);
    EXPECT_FLOAT_EQ(270.0f, r->Model(3)->pitch);
    EXPECT_FLOAT_EQ(180.0f, r->Model(4)->pitch);
    EXPECT_TRUE(static_cast<CBallModel*>(r->Model(1))->upsideDown);
    EXPECT_TRUE(static_cast<CIndomeModel*>(r->Model(4))->upsideDown);
    EXPECT_FALSE(static_cast<CLayerModel*>(r->Model(5))->flip) << "the layer learns it at its next frame";
    r->SetDirection(false);
    EXPECT_FLOAT_EQ(10.0f, r->Model(0)->pitch);
    EXPECT_FLOAT_EQ(90.0f, r->Model(3)->pitch);
    EXPECT_FLOAT_EQ(0.0f, r->Model(4)->pitch);
}

TEST(Renderer, MeshDensityFollowsTheViewSize) {
    struct Case {
        int w, h, step;
    };
    // Step 2 applies to views such as 1600x900 and 320x200. Step 1 applies to 1920x1080 in either
    // orientation and to a 0x0 view.
    for (const Case& c : {Case{1024, 510, 2}, Case{1024, 597, 2}, Case{1600, 900, 2}, Case{1920, 1080, 1},
                          Case{1080, 1920, 1}, Case{320, 200, 2}, Case{0, 0, 1}})
        EXPECT_EQ(c.step, COpenglRender::MeshStepFor(c.w, c.h)) << c.w << "x" << c.h;
}

TEST(Renderer, LoadPictureErrors) {
    auto r = Make();
    // A null path is rejected with -1 before any file access. A file that cannot be read gives -2.
    EXPECT_EQ(-1, r->LoadPicture(nullptr));
    std::string logged;
    orbi::base::Log::setVerbose(true);
    orbi::base::Log::setSink(
        [&logged](std::string_view, orbi::base::LogLevel, std::string_view text) { logged += text; });
    EXPECT_EQ(-2, r->LoadPicture("/nonexistent/picture.jpg"));
    // The sink is cleared while `logged` still exists, because the lambda holds it by reference.
    // Resetting verbose keeps later tests quiet.
    orbi::base::Log::setSink({});
    orbi::base::Log::setVerbose(false);
    EXPECT_EQ("load file[/nonexistent/picture.jpg] failed", logged);
}

} // namespace
