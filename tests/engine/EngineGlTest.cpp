// CPlayerEngine with the real libVLC and the real OpenGL renderer on an X window (runs under
// Xvfb): video frames drawn on libVLC's output thread with render ticks, a picture drawn on this
// thread, and the switch from the picture back to video.
#include <QGuiApplication>
#include <QWindow>
#include <atomic>
#include <cmath>

#include "render/CShapeModel.h"
#include "support/XServerWait.h"
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "engine/CPlayerEngine.h"
#include "engine/VlcLibraries.h"
#include "support/MediaFolder.h"

namespace {

using namespace std::chrono_literals;

template <typename Pred> bool WaitFor(Pred pred, std::chrono::milliseconds timeout = 15s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class EngineGl : public ::testing::Test {
protected:
    void SetUp() override {
        if (!VlcLibraries::Process().Table().libvlc_new) {
            GTEST_SKIP() << "libVLC not available";
        }
        clip_ = media_.Video("pano.mp4", 480, 240, 1.5, 25);
        photo_ = media_.Jpeg("pano.jpg", 480, 240);
        if (clip_.empty() || photo_.empty()) {
            GTEST_SKIP() << "ffmpeg could not generate the media";
        }
        window_.setSurfaceType(QSurface::OpenGLSurface);
        window_.resize(320, 200);
        window_.create();

        EngineEnvironment env;
        env.instanceArguments = {"--quiet", "--no-audio", "--aout=dummy", "--no-video-title-show"};
        env.dataFolder = media_.Path("data");
        engine_ = std::make_unique<CPlayerEngine>(env);
        if (engine_->ProbedGlMajor() < 2) {
            GTEST_SKIP() << "no OpenGL 2 here (probed " << engine_->ProbedGlMajor() << ")";
        }
        engine_->SetVideoWindow({static_cast<unsigned long>(window_.winId()), &window_});
        EngineOwner owner;
        owner.endNotice = [](CPlayerEngine& e) { e.Stop(); };
        owner.videoWindowSize = [this] { return SurfaceSize{window_.width(), window_.height()}; };
        owner.renderCallbacks.renderTick = [this] { ++ticks_; };
        engine_->SetOwner(owner);
        FrameObserver observer;
        observer.display = [this](const VoutFrameBuffer& f) {
            if (f.renderer) {
                ++drawn_;
            }
        };
        engine_->SetFrameObserver(observer);
        engine_->SetEventSink([this](CPlayerEngine&, EngineEvent code, int, int) {
            if (code == EngineEvent::EndReached) {
                ended_ = true;
            }
        });
    }

    void TearDown() override {
        if (engine_) {
            engine_->CloseEngine();
        }
    }

    orbi::test::MediaFolder media_;
    std::string clip_;
    std::string photo_;
    QWindow window_;
    std::unique_ptr<CPlayerEngine> engine_;
    std::atomic<int> ticks_{0};
    std::atomic<int> drawn_{0};
    std::atomic<bool> ended_{false};
};

} // namespace

TEST_F(EngineGl, VideoIsDrawnOnTheOutputThreadAndPicturesOnThisOne) {
    ASSERT_EQ(engine_->ProbeMedia(false, clip_), 0);
    ASSERT_EQ(engine_->OpenMediaFile(clip_, false), 1) << engine_->LastError();
    ASSERT_NE(engine_->Renderer(), nullptr);
    EXPECT_GE(engine_->Renderer()->GlMajor(), 2);
    engine_->Play();
    ASSERT_TRUE(WaitFor([this] { return ended_.load(); })) << "no end of media";
    // Software GL on a busy machine may make libVLC drop late pictures; some must get through.
    EXPECT_GE(drawn_.load(), 5) << "frames reach the renderer";
    EXPECT_GE(ticks_.load(), drawn_.load()) << "one render tick per drawn frame";
    EXPECT_EQ(engine_->Renderer()->AppliedMode(), 2)
        << "the probe's planet mode was applied at the first frame";

    // Drag through the render tick: the current mesh turns.
    engine_->Stop();
    CShapeModel* mesh = engine_->Renderer()->Current();
    ASSERT_NE(mesh, nullptr);
    const float yaw = mesh->yaw;
    engine_->Drag(10.0f, 0.0f);
    engine_->RenderTick();
    const float halfDiagonal = std::sqrt(320.0f * 320.0f + 200.0f * 200.0f) * 0.5f;
    EXPECT_NEAR(mesh->yaw - yaw, 10.0f * 60.0f / halfDiagonal, 1e-3f)
        << "yaw " << yaw << " -> " << float(mesh->yaw);

    // A picture: shaders on this thread, drawn by the render tick.
    ASSERT_EQ(engine_->ProbeMedia(true, photo_), 0);
    ASSERT_EQ(engine_->OpenMediaFile(photo_, true), 1) << engine_->LastError();
    EXPECT_TRUE(engine_->PhotoShown());
    const int before = ticks_.load();
    engine_->RenderTick();
    EXPECT_EQ(ticks_.load(), before + 1);

    // Back to video: the picture's GL state is released here first, then video draws again.
    drawn_ = 0;
    ended_ = false;
    ASSERT_EQ(engine_->ProbeMedia(false, clip_), 0);
    ASSERT_EQ(engine_->OpenMediaFile(clip_, false), 1);
    EXPECT_FALSE(engine_->PhotoShown());
    engine_->Play();
    ASSERT_TRUE(WaitFor([this] { return drawn_.load() > 5; }));
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS(); // listing needs no display
    }
    orbi::test::WaitForTheXServer();
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
