// The main window under a display, as a user meets it: streams that fail, the flat view, what a
// still picture costs, the recent files, the window's name, rotation of a paused video. Message
// boxes are recorded by a hook instead of blocking.
#include <sys/resource.h>

#include <filesystem>
#include <memory>
#include <optional>

#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/CBOTTOMDLG.h"
#include "app/CCaptionDlg.h"
#include "app/CVideoPlayerDlg.h"
#include "app/RecentFiles.h"
#include "skin/AppMessages.h"
#include "skin/CMessageEvent.h"
#include "skin/CMyMenu.h"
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
        ok_ = orbi::test::MakeTestClip(media_ + "/late-index.mp4", late).empty() &&
              orbi::test::MakeTestClip(media_ + "/pano.mp4", {640, 320, 4.0, 25}).empty() &&
              orbi::test::MakeTestPhoto(media_ + "/pano.jpg", 1024, 512).empty();
    }
    static void TearDownTestSuite() {
        delete mediaDir_;
        mediaDir_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(ok_) << "ffmpeg could not generate the test media";
        outDir_.emplace("orbi-window-out");
        out_ = outDir_->Path();
        // The recent files go to this test's own settings.
        QStandardPaths::setTestModeEnabled(true);
        QFile::remove(RecentFiles::SettingsPath());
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

// Runs the event loop for `ms`, sleeping while there is nothing to do (Pump polls).
void Idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU seconds this process (every thread) used so far.
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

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

TEST_F(PlayerWindowTest, AStillPhotoAndAPausedVideoCostAlmostNothing) {
    // Nothing changes, so nothing is drawn: a still photo was redrawn every 25 ms (44 % of a core
    // on a software rasteriser), a paused video at libVLC's pace.
    struct Case {
        const char* file;
        bool pause;
    };
    for (const Case c : {Case{"/pano.jpg", false}, Case{"/pano.mp4", true}}) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(dlg_->OpenChosenFile(QString::fromStdString(media_ + c.file)));
        if (c.pause) {
            ASSERT_TRUE(WaitUntil([&] { return dlg_->Engine().Stats().frames > 5; }, 10000));
            CMessageEvent::Send(dlg_.get(), UM_TOGGLE_PLAY);
            ASSERT_EQ(dlg_->Engine().State(), EngineState::Paused);
        }
        ASSERT_NE(dlg_->Engine().Renderer(), nullptr);
        // The first pictures and the bars settling: wait until a second passes without a picture
        // (a loaded machine takes longer), at most a few seconds.
        uint64_t drawn = dlg_->Engine().Renderer()->DrawnFrames();
        for (int settle = 0; settle < 6; ++settle) {
            Idle(1000);
            const uint64_t now = dlg_->Engine().Renderer()->DrawnFrames();
            if (now == drawn && settle > 0) {
                break;
            }
            drawn = now;
        }
        const double cpu = ProcessCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        Idle(5000);
        const double share = (ProcessCpuSeconds() - cpu) / (double(wall.elapsed()) / 1000.0);
        // Under 1 % of a core on a quiet machine; the bound leaves room for a loaded one.
        EXPECT_LT(share, 0.05) << "share of a core while nothing changes";
        // A redraw every 25 ms would be about two hundred; a window event now and then may cost one.
        EXPECT_LE(dlg_->Engine().Renderer()->DrawnFrames(), drawn + 3)
            << "pictures drawn while nothing changed";
        CMessageEvent::Send(dlg_.get(), UM_ENGINE_NOTIFY, kNoticeEndReached, kEndFromUser);
    }
}

TEST_F(PlayerWindowTest, TheWindowIsNamedAfterTheProgramAndTheOpenFile) {
    EXPECT_EQ(dlg_->windowTitle(), "Orbivanta Player");
    ASSERT_TRUE(dlg_->OpenChosenFile(QString::fromStdString(media_ + "/pano.jpg")));
    EXPECT_EQ(dlg_->windowTitle(), QString::fromUtf8("pano.jpg \u2014 Orbivanta Player"));
    ASSERT_NE(dlg_->windowHandle(), nullptr);
    EXPECT_EQ(dlg_->windowHandle()->title(), dlg_->windowTitle()) << "what the window system gets";
}

TEST_F(PlayerWindowTest, HistoryListsTheOpenedFilesNewestFirstAndOpensOne) {
    const QString photo = QString::fromStdString(media_ + "/pano.jpg");
    const QString video = QString::fromStdString(media_ + "/pano.mp4");
    EXPECT_TRUE(RecentFiles::Load().isEmpty());
    ASSERT_TRUE(dlg_->OpenChosenFile(photo));
    ASSERT_TRUE(dlg_->OpenChosenFile(video));
    ASSERT_TRUE(dlg_->OpenChosenFile(photo)); // again: moved up, not listed twice
    EXPECT_EQ(RecentFiles::Load(), (QStringList{photo, video}));
    dlg_->RunCommand(ID_PLAY_HISTORY);
    QMenu* menu = dlg_->PopupMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "pano.jpg");
    menu->actions()[1]->trigger();
    ASSERT_TRUE(WaitUntil([&] { return dlg_->MediaPath() == video && !dlg_->IsPhoto(); }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return dlg_->Engine().State() == EngineState::Playing; }, 10000));
    // Help names the program and where its files go.
    dlg_->RunCommand(ID_HELP);
    ASSERT_EQ(boxes_.texts.size(), 1);
    EXPECT_TRUE(boxes_.texts[0].contains("Orbivanta Player V1.0.7"));
    EXPECT_TRUE(boxes_.texts[0].contains(QString::fromStdString(out_))) << boxes_.texts[0].toStdString();
    EXPECT_TRUE(boxes_.texts[0].contains(RecentFiles::SettingsPath()));
}

TEST_F(PlayerWindowTest, RotatingAPausedVideoKeepsItPaused) {
    ASSERT_TRUE(dlg_->OpenChosenFile(QString::fromStdString(media_ + "/pano.mp4")));
    ASSERT_TRUE(WaitUntil([&] { return dlg_->Engine().Time() > 300; }, 10000));
    CMessageEvent::Send(dlg_.get(), UM_TOGGLE_PLAY);
    ASSERT_EQ(dlg_->Engine().State(), EngineState::Paused);
    dlg_->RunCommand(ID_ROTATE_90);
    Pump(2000); // the medium re-opens at its position, then pauses again
    const int64_t at = dlg_->Engine().Time();
    Pump(1000);
    EXPECT_EQ(dlg_->Engine().State(), EngineState::Paused);
    EXPECT_EQ(dlg_->Engine().IsPlaying(), 0) << "libVLC plays on";
    EXPECT_EQ(dlg_->Engine().Time(), at) << "the clock moves";
    EXPECT_FALSE(dlg_->Bottom()->ShowsPauseImage()) << "the button offers play";
    CMessageEvent::Send(dlg_.get(), UM_TOGGLE_PLAY);
    EXPECT_TRUE(WaitUntil([&] { return dlg_->Engine().Time() > at + 200; }, 5000)) << "play resumes";
}
