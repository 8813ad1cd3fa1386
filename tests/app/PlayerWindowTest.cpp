// The main window under a display, as a user meets it: streams that fail, the flat view, what a
// still picture costs, the recent files, the window's name, rotation of a paused video. Message
// boxes are recorded by a hook instead of blocking.
#include <filesystem>
#include <memory>
#include <optional>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "app/CBOTTOMDLG.h"
#include "app/CCaptionDlg.h"
#include "app/CVideoPlayerDlg.h"
#include "skin/AppMessages.h"
#include "skin/CMessageEvent.h"
#include "support/BoxRecorder.h"
#include "support/EventLoopWait.h"
#include "support/FileHttpServer.h"
#include "support/TempFolder.h"
#include "support/TestClip.h"

using namespace orbi::app;
using orbi::test::Pump;
using orbi::test::WaitUntil;

namespace {

class PlayerWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        mediaDir_ = new orbi::test::TempFolder("orbi-window-media");
        media_ = mediaDir_->Path();
        orbi::test::TestClip late{640, 320, 3.0, 25}; // index at the end (no faststart)
        ok_ = orbi::test::MakeTestClip(media_ + "/late-index.mp4", late).empty();
    }
    static void TearDownTestSuite() {
        delete mediaDir_;
        mediaDir_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(ok_) << "ffmpeg could not generate the test media";
        outDir_.emplace("orbi-window-out");
        out_ = outDir_->Path();
        EngineEnvironment env;
        env.instanceArguments = {"--no-audio", "--quiet"};
        env.dataFolder = out_ + "/data";
        QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight());
        dlg_ = std::make_unique<CVideoPlayerDlg>(std::move(env), QString::fromStdString(out_));
        dlg_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg_.get(), 20000));
    }
    void TearDown() override {
        dlg_.reset();
        outDir_.reset();
    }

    static orbi::test::TempFolder* mediaDir_;
    static std::string media_;
    static bool ok_;
    std::optional<orbi::test::TempFolder> outDir_;
    std::string out_;
    std::unique_ptr<CVideoPlayerDlg> dlg_;
    orbi::test::BoxRecorder boxes_;
};

orbi::test::TempFolder* PlayerWindowTest::mediaDir_ = nullptr;
std::string PlayerWindowTest::media_;
bool PlayerWindowTest::ok_ = false;

} // namespace

TEST_F(PlayerWindowTest, AStreamThatCannotBePlayedSaysWhyAndOneThatPlaysSaysNothing) {
    struct Case {
        bool ranges; // a server without ranges cannot let libVLC reach an index at the file's end
        bool plays;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.ranges ? "with ranges" : "without ranges");
        orbi::test::FileHttpServer server(media_ + "/late-index.mp4", c.ranges);
        ASSERT_FALSE(server.Url().empty());
        boxes_.texts.clear();
        ASSERT_TRUE(dlg_->OpenLocation(QString::fromStdString(server.Url())))
            << boxes_.texts.join("|").toStdString();
        ASSERT_TRUE(WaitUntil([&] { return dlg_->Engine().State() == EngineState::Stopped; }, 30000));
        if (c.plays) {
            EXPECT_TRUE(boxes_.texts.isEmpty()) << boxes_.texts.join("|").toStdString();
        } else {
            ASSERT_EQ(boxes_.texts.size(), 1);
            const QString text = boxes_.texts.first();
            EXPECT_TRUE(text.startsWith("this stream cannot be played: ")) << text.toStdString();
            EXPECT_GT(text.size(), QString("this stream cannot be played: ").size() + 5)
                << "the reason follows: " << text.toStdString();
        }
    }
}
