// The main window end to end under a display: message reactions, bars, input, opening generated media,
// screenshots. Message boxes are recorded by a hook instead of blocking.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTest>
#include <QTranslator>
#include <QUrl>
#include <cstdio>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/AppTranslation.h"
#include "app/CBOTTOMDLG.h"
#include "app/CCaptionDlg.h"
#include "app/CFloatDlg.h"
#include "app/CVideoPlayerDlg.h"
#include "render/CShapeModel.h"
#include "skin/AppMessages.h"
#include "skin/CButtonEx.h"
#include "skin/CListCtrlCl.h"
#include "skin/CMessageEvent.h"
#include "skin/CMyMenu.h"
#include "skin/CSliderCtrlEx.h"
#include "skin/CSliderVolume.h"
#include "skin/CVideoControl.h"
#include "skin/CVideoWindow.h"
#include "support/BoxRecorder.h"
#include "support/CameraPhoto.h"
#include "support/EventLoopWait.h"
#include "support/TempFolder.h"
#include "support/TestClip.h"
#include "transcode/CTranscodeDlg.h"

using namespace orbi::app;
using orbi::test::Pump;
using orbi::test::WaitUntil;
namespace fs = std::filesystem;

namespace {

// Records the float pairs lent with UM_DRAG and UM_FLING while they are being sent.
class PairSpy : public QObject {
public:
    // Returns false, so every event still reaches the window; the filter only reads the UM_DRAG
    // and UM_FLING messages that pass through.
    bool eventFilter(QObject*, QEvent* e) override {
        if (auto* m = CMessageEvent::Cast(e)) {
            if (m->Message() == UM_DRAG || m->Message() == UM_FLING) {
                // The lParam points at two floats that exist only during the send, so they are
                // copied at once.
                const auto* v = reinterpret_cast<const float*>(m->LParam());
                (m->Message() == UM_DRAG ? drags : flings).push_back({v[0], v[1]});
            }
        }
        return false;
    }
    std::vector<std::pair<float, float>> drags, flings;
};

// The generated media live for the whole suite, while each test gets a fresh output folder and a
// new main window. boxes_ installs its hook when the fixture is constructed, before SetUp creates
// the window, so no message box ever blocks.
class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        mediaDir_ = new orbi::test::TempFolder("orbi-app-media");
        media_ = mediaDir_->Path();
        // Picture n of the counter clip is one flat grey of luma 16 + 2n: a shown picture tells its number.
        orbi::test::TestClip counter{640, 320, 4.0, 25, "nullsrc"};
        counter.filter = "geq=lum=16+2*N:cb=128:cr=128";
        counter.lossless = true;
        // Each maker returns an empty string on success. The && chain stops at the first failure,
        // and ok_ records the outcome so that every test fails in SetUp rather than on missing
        // files.
        ok_ = orbi::test::MakeTestClip(media_ + "/pano.mp4", {640, 320, 4.0, 25}).empty() &&
              orbi::test::MakeTestPhoto(media_ + "/pano.jpg", 1024, 512).empty() &&
              orbi::test::MakeTestClip(media_ + "/wide.mp4", {320, 180, 1.0, 25}).empty() &&
              orbi::test::MakeTestClip(media_ + "/counter.mp4", counter).empty();
    }
    static void TearDownTestSuite() {
        // Runs after the last test of the suite; the pointer is reset so nothing refers to the
        // deleted folder.
        delete mediaDir_;
        mediaDir_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(ok_) << "ffmpeg could not generate the test media";
        outDir_.emplace("orbi-app-out");
        out_ = outDir_->Path();
        // The engine's data folder lies inside this test's own output folder, so nothing the
        // engine writes there carries over to the next test.
        EngineEnvironment env;
        env.instanceArguments = {"--no-audio", "--quiet"};
        env.dataFolder = out_ + "/data";
        // The real pointer stays off the window: the display's own pointer events, late on a loaded
        // machine, would otherwise land among the synthetic ones a test sends.
        QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight());
        dlg_ = std::make_unique<CVideoPlayerDlg>(std::move(env), QString::fromStdString(out_));
        dlg_->show();
        // Mapping a window can take seconds while other programs load both cores.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg_.get(), 20000));
    }
    void TearDown() override {
        // The window is destroyed first, so it is gone before the folder it writes into is
        // removed.
        dlg_.reset();
        outDir_.reset();
    }

    // Opens pano.mp4 and waits up to 10 s. It returns false if the open is refused, or if a
    // nonzero duration label and more than two drawn frames do not both appear in time.
    bool OpenVideo() {
        if (!dlg_->OpenChosenFile(QString::fromStdString(media_ + "/pano.mp4"))) {
            return false;
        }
        // Playing notice (duration label) and at least one drawn frame.
        return WaitUntil(
            [&] { return dlg_->Bottom()->DurationText() != "00:00:00" && dlg_->Engine().Stats().frames > 2; },
            10000);
    }

    // Shared by every test of the suite and set once in SetUpTestSuite.
    static orbi::test::TempFolder* mediaDir_;
    static std::string media_;
    static bool ok_;
    std::optional<orbi::test::TempFolder> outDir_;
    std::string out_;
    std::unique_ptr<CVideoPlayerDlg> dlg_;
    // Answers Ok to every box. Its destructor removes the hook, and by then TearDown has already
    // destroyed the window.
    orbi::test::BoxRecorder boxes_;
};

orbi::test::TempFolder* MainWindowTest::mediaDir_ = nullptr;
std::string MainWindowTest::media_;
bool MainWindowTest::ok_ = false;

TEST_F(MainWindowTest, StartsIdleAtTopLeftWithHiddenSurfaceAndToolbar) {
    // The window opens at the origin in its default size, and the surface and toolbar stay hidden
    // until media is opened.
    EXPECT_EQ(dlg_->geometry(), QRect(0, 0, kWindowWidth, kWindowHeight));
    EXPECT_FALSE(dlg_->Surface()->isVisible());
    EXPECT_FALSE(dlg_->Toolbar()->isVisible());
    EXPECT_TRUE(dlg_->Caption()->isVisible());
    EXPECT_TRUE(dlg_->Bottom()->isVisible());
    EXPECT_EQ(dlg_->Engine().State(), EngineState::None);
    EXPECT_TRUE(dlg_->OutputFolderPath().endsWith('/'));
}

TEST_F(MainWindowTest, EnterEscapeSpaceNeverEndTheProgram) {
    // Each key goes in turn to the window, the caption and the bottom bar; the visibility check
    // afterwards shows that none of them closed the dialog.
    for (QWidget* w : {static_cast<QWidget*>(dlg_.get()), static_cast<QWidget*>(dlg_->Caption()),
                       static_cast<QWidget*>(dlg_->Bottom())}) {
        for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space}) {
            QTest::keyClick(w, static_cast<Qt::Key>(key));
        }
    }
    Pump(50);
    EXPECT_TRUE(dlg_->isVisible());
    EXPECT_EQ(dlg_->result(), 0);
}

TEST_F(MainWindowTest, VideoPlaysThenStopHidesSurfaceAndResetsLabels) {
    ASSERT_TRUE(OpenVideo()) << dlg_->Engine().LastError();
    EXPECT_TRUE(dlg_->Surface()->isVisible());
    EXPECT_EQ(dlg_->Bottom()->DurationText(), "00:00:04");
    EXPECT_TRUE(dlg_->Bottom()->ShowsPauseImage());
    EXPECT_TRUE(dlg_->TimerActive(TIMER_CLOCK));
    EXPECT_EQ(dlg_->Caption()->Title(), "pano.mp4");

    // The bottom bar's stop button.
    QTest::mouseClick(dlg_->Bottom()->StopButton(), Qt::LeftButton);
    // The stop is awaited instead of being assumed at once.
    ASSERT_TRUE(WaitUntil([&] { return dlg_->Engine().State() == EngineState::Stopped; }, 3000));
    EXPECT_FALSE(dlg_->Surface()->isVisible());
    EXPECT_EQ(dlg_->Bottom()->ElapsedText(), "00:00:00");
    EXPECT_EQ(dlg_->Bottom()->DurationText(), "00:00:00");
    EXPECT_FALSE(dlg_->Bottom()->ShowsPauseImage());
    EXPECT_FALSE(dlg_->TimerActive(TIMER_CLOCK));
    // A stop resets the labels, the pause image and the clock timer, and it blocks position
    // reports; the report of 57 below checks that block.
    EXPECT_TRUE(dlg_->PositionBlocked());

    // A late position report of the stopped player moves nothing.
    CMessageEvent::Send(dlg_.get(), UM_POSITION, 0, 57);
    EXPECT_EQ(dlg_->LastPosition(), 0);
    EXPECT_EQ(dlg_->Bottom()->SeekSlider()->GetPos(), 0);
}

TEST_F(MainWindowTest, PositionReportsWhilePlaying) {
    ASSERT_TRUE(OpenVideo()) << dlg_->Engine().LastError();
    // The position travels in lParam. A report of 0 during play is ignored, so the last position
    // stays 40.
    CMessageEvent::Send(dlg_.get(), UM_POSITION, 0, 40);
    EXPECT_EQ(dlg_->LastPosition(), 40);
    CMessageEvent::Send(dlg_.get(), UM_POSITION, 0, 0); // ignored
    EXPECT_EQ(dlg_->LastPosition(), 40);
}

TEST_F(MainWindowTest, FirstRecordRequestStartsAndSecondStops) {
    ASSERT_TRUE(OpenVideo()) << dlg_->Engine().LastError();
    // The first toggle starts recording at once, with no first recording left pending, and writes
    // under a records folder.
    CMessageEvent::Send(dlg_.get(), UM_TOGGLE_RECORD);
    EXPECT_EQ(dlg_->Engine().Recording(), 1);
    EXPECT_EQ(dlg_->Engine().FirstRecordPending(), 0);
    EXPECT_NE(dlg_->Engine().LastRecordingPath().find("/records/"), std::string::npos);
    // Lets some recording run before the second toggle stops it.
    Pump(300);
    CMessageEvent::Send(dlg_.get(), UM_TOGGLE_RECORD);
    EXPECT_EQ(dlg_->Engine().Recording(), 0);

    // After a stop the flag of an earlier recording must not turn the next request into a stop.
    CMessageEvent::Send(dlg_.get(), UM_TOGGLE_RECORD);
    ASSERT_EQ(dlg_->Engine().Recording(), 1);
    // Ends playback as if the user did it while a recording runs, then reopens the clip. The
    // following toggles must then start and stop recording afresh.
    CMessageEvent::Send(dlg_.get(), UM_ENGINE_NOTIFY, kNoticeEndReached, kEndFromUser);
    ASSERT_TRUE(OpenVideo());
    CMessageEvent::Send(dlg_.get(), UM_TOGGLE_RECORD);
    EXPECT_EQ(dlg_->Engine().Recording(), 1);
    CMessageEvent::Send(dlg_.get(), UM_TOGGLE_RECORD);
    EXPECT_EQ(dlg_->Engine().Recording(), 0);
}

TEST_F(MainWindowTest, ScreenshotOfPlayingVideoLandsInOutputFolder) {
    ASSERT_TRUE(OpenVideo()) << dlg_->Engine().LastError();
    CMessageEvent::Send(dlg_.get(), UM_SCREENSHOT);
    const QString path = dlg_->ScreenshotPath();
    ASSERT_TRUE(path.startsWith(QString::fromStdString(out_) + "/ScreenShot_")) << path.toStdString();
    // The notice comes through the hook and may arrive after the send returns, so the test waits
    // for it.
    ASSERT_TRUE(WaitUntil([&] { return !boxes_.texts.isEmpty(); }, 5000));
    EXPECT_EQ(boxes_.texts.last(), "Screenshot saved to: " + path);
    EXPECT_EQ(boxes_.captions.last(), "Finish");
    // A size above 1000 bytes rules out an empty or header-only file.
    EXPECT_GT(fs::file_size(path.toStdString()), 1000u);
}

TEST_F(MainWindowTest, PhotoOpensDrawsAndScreenshots) {
    ASSERT_TRUE(dlg_->OpenChosenFile(QString::fromStdString(media_ + "/pano.jpg")));
    EXPECT_TRUE(dlg_->IsPhoto());
    EXPECT_TRUE(dlg_->TimerActive(TIMER_PHOTO_TICK));
    // A plain photo opens in planet view, with the sphere button offered and the halfball button
    // not, the same as camera type 2 below.
    EXPECT_EQ(dlg_->Engine().ViewMode(), kViewPlanet);
    EXPECT_EQ(dlg_->Toolbar()->SelectedMode(), kViewPlanet);
    EXPECT_TRUE(dlg_->Toolbar()->Button(kViewSphere)->isVisibleTo(dlg_->Toolbar()));
    EXPECT_FALSE(dlg_->Toolbar()->Button(kViewHalfball)->isVisibleTo(dlg_->Toolbar()));

    CMessageEvent::Send(dlg_.get(), UM_SHOW_TOOLBAR);
    EXPECT_TRUE(dlg_->Toolbar()->isVisible());
    // A click on the surface hides the toolbar that was shown just before.
    CMessageEvent::Send(dlg_.get(), UM_SURFACE_CLICK);
    EXPECT_FALSE(dlg_->Toolbar()->isVisible());

    CMessageEvent::Send(dlg_.get(), UM_SCREENSHOT);
    ASSERT_TRUE(WaitUntil([&] { return !boxes_.texts.isEmpty(); }, 3000));
    EXPECT_TRUE(boxes_.texts.last().startsWith("Screenshot saved to: "));
    EXPECT_TRUE(fs::exists(dlg_->ScreenshotPath().toStdString()));
}

TEST_F(MainWindowTest, ViewModeResetAndDirectionKeepTheMode) {
    ASSERT_TRUE(dlg_->OpenChosenFile(QString::fromStdString(media_ + "/pano.jpg")));
    CMessageEvent::Send(dlg_.get(), UM_VIEW_MODE, 0, kViewSphere);
    EXPECT_EQ(dlg_->Engine().ViewMode(), kViewSphere);
    EXPECT_EQ(dlg_->Toolbar()->SelectedMode(), kViewSphere);
    // The selected mode's button shows a different normal image id than an unselected button does.
    EXPECT_EQ(dlg_->Toolbar()->Button(kViewSphere)->NormalId(), 413);
    EXPECT_EQ(dlg_->Toolbar()->Button(kViewPlanet)->NormalId(), 462);
    // kViewReset resets the view but keeps sphere as the mode.
    CMessageEvent::Send(dlg_.get(), UM_VIEW_MODE, 0, kViewReset);
    EXPECT_EQ(dlg_->Engine().ViewMode(), kViewSphere);
    ASSERT_NE(dlg_->Engine().Renderer(), nullptr);
    const bool before = dlg_->Engine().Renderer()->Direction();
    // The toolbar's direction button flips the renderer's direction flag without changing the
    // mode.
    QTest::mouseClick(dlg_->Toolbar()->DirectionButton(), Qt::LeftButton);
    Pump(50);
    EXPECT_NE(dlg_->Engine().Renderer()->Direction(), before);
    EXPECT_EQ(dlg_->Engine().ViewMode(), kViewSphere);
}

TEST_F(MainWindowTest, RefusedWideFileShowsMessageAndNeverTheToolbar) {
    // At 320 x 180 the clip lacks the 2:1 shape of the panorama media, so it is refused with one
    // message and an empty caption. Its path is still kept, and the toolbar request that follows
    // is ignored.
    EXPECT_FALSE(dlg_->OpenChosenFile(QString::fromStdString(media_ + "/wide.mp4")));
    ASSERT_EQ(boxes_.texts.size(), 1);
    EXPECT_EQ(boxes_.texts[0], "This file is not captured by a qualified camera!");
    EXPECT_EQ(boxes_.captions[0], "");
    EXPECT_TRUE(dlg_->IsNotQualified());
    EXPECT_EQ(dlg_->Caption()->Title(), "") << "nothing plays, so the caption names nothing";
    CMessageEvent::Send(dlg_.get(), UM_SHOW_TOOLBAR);
    EXPECT_FALSE(dlg_->Toolbar()->isVisible());
    EXPECT_EQ(dlg_->MediaPath(), QString::fromStdString(media_ + "/wide.mp4"));
}

TEST_F(MainWindowTest, DamagedFilesAreCalledDamagedNeverAnOpenGlProblem) {
    // Read and write helpers for whole files, used to forge damaged copies of good media.
    const auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto write = [](const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    };
    const std::string camera = out_ + "/camera.jpg";
    ASSERT_EQ(orbi::test::MakeTestCameraPhoto(camera, orbi::test::CameraPhoto(2, 1024, 512)), "");
    const std::string whole = read(camera);
    // The same photo with a frame header of 0 x 0, and cut off before its picture data begins (a
    // photo cut off within its picture data shows what it has, as other viewers do).
    std::string zero = whole;
    // Walks the JPEG segments from just after the start marker. Each step skips the two marker
    // bytes plus the segment's big-endian length: a segment at 2 with length 16 leads to 20. The
    // walk stops at the frame header marker.
    size_t sof = 2;
    while (sof + 9 < zero.size() && !(uint8_t(zero[sof]) == 0xFF && uint8_t(zero[sof + 1]) == 0xC0))
        sof += 2 + ((uint8_t(zero[sof + 2]) << 8) | uint8_t(zero[sof + 3]));
    // Fails here if the walk ran off the end without finding the frame header.
    ASSERT_LT(sof + 9, zero.size());
    // Keeping 40 bytes from the frame header onward keeps the whole header but ends before the
    // picture data.
    write(out_ + "/cut.jpg", whole.substr(0, sof + 40));
    // After the marker (2 bytes), the length (2) and the precision (1) come the height and the
    // width, two bytes each, which are set to zero here.
    zero.replace(sof + 5, 4, std::string(4, '\0'));
    write(out_ + "/zero.jpg", zero);
    // A PNG header claiming 65500 x 32750 (a 2:1 panorama) with no picture behind it.
    const unsigned char png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0,    0, 0,    13,
                                 'I',  'H', 'D', 'R', 0,    0,    0xFF, 0xDC, 0,    0, 0x7F, 0xEE,
                                 8,    2,   0,   0,   0,    0x6B, 0x4A, 0x5E, 0x01, 0, 0,    0,
                                 0,    'I', 'E', 'N', 'D',  0xAE, 0x42, 0x60, 0x82};
    write(out_ + "/huge.png", std::string(reinterpret_cast<const char*>(png), sizeof png));
    // A video whose time-to-sample table claims a billion entries.
    std::string video = read(media_ + "/pano.mp4");
    // find returns the offset of the box type. Past it come four bytes of version and flags, and
    // then the entry count that gets overwritten.
    const size_t stts = video.find("stts");
    ASSERT_NE(stts, std::string::npos);
    video.replace(stts + 8, 4, std::string("\x40\0\0\0", 4));
    write(out_ + "/stts.mp4", video);

    // Each forged file must be refused with exactly one message, the damaged-file text. The list
    // is cleared before each file, so messages are counted per file.
    for (const char* name : {"cut.jpg", "zero.jpg", "huge.png", "stts.mp4"}) {
        boxes_.texts.clear();
        EXPECT_FALSE(dlg_->OpenChosenFile(QString::fromStdString(out_ + "/" + name))) << name;
        ASSERT_EQ(boxes_.texts.size(), 1) << name;
        EXPECT_EQ(boxes_.texts[0], CVideoPlayerDlg::DamagedFileText()) << name;
    }
}

TEST_F(MainWindowTest, ALocalNameShapedLikeAnAddressOpensThatFile) {
    const std::string folder = out_ + "/http:/127.0.0.1:9";
    fs::create_directories(folder);
    fs::copy_file(media_ + "/pano.jpg", folder + "/x.jpg");
    const fs::path previous = fs::current_path();
    // The relative name resolves only from out_. The previous working folder is restored before
    // any assertion could return early.
    fs::current_path(out_);
    const bool opened = dlg_->OpenChosenFile("http://127.0.0.1:9/x.jpg");
    fs::current_path(previous);
    ASSERT_TRUE(opened) << dlg_->Engine().LastError();
    EXPECT_EQ(dlg_->Caption()->Title(), "x.jpg");
    // MediaPath holds the canonical absolute path, not the string that was passed in.
    EXPECT_EQ(dlg_->MediaPath(), QString::fromStdString(fs::canonical(folder + "/x.jpg").string()));
}

TEST_F(MainWindowTest, RefusingAFileStopsWhatPlayed) {
    ASSERT_TRUE(OpenVideo()) << dlg_->Engine().LastError();
    // Refusing the new file also stops the clip that was playing and clears its title.
    EXPECT_FALSE(dlg_->OpenChosenFile(QString::fromStdString(media_ + "/wide.mp4")));
    ASSERT_TRUE(WaitUntil([&] { return dlg_->Engine().State() == EngineState::Stopped; }, 3000));
    EXPECT_FALSE(dlg_->Surface()->isVisible());
    EXPECT_EQ(dlg_->Caption()->Title(), "") << "the stopped file's name is not left behind";
}

TEST_F(MainWindowTest, SurfaceMouseGivesDragAndFlingValues) {
    ASSERT_TRUE(dlg_->OpenChosenFile(QString::fromStdString(media_ + "/pano.jpg")));
    PairSpy spy;
    // The filter sits on the window because the drag and fling messages are sent to it.
    dlg_->installEventFilter(&spy);
    CVideoControl* s = dlg_->Surface();
    QWindow* w = s->VideoWindow();
    // A 10 px move to the right yields a drag of -50 in x and 0 in y.
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(200, 200));
    QTest::mouseMove(w, QPoint(210, 200));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(210, 200), 5);
    ASSERT_FALSE(spy.drags.empty());
    EXPECT_FLOAT_EQ(spy.drags.back().first, -50.0f);
    EXPECT_FLOAT_EQ(spy.drags.back().second, 0.0f);

    // 100 pixels in 500 ms, both directions; a release in the press's millisecond flings nothing.
    spy.flings.clear();
    // LeftDownAt and LeftUpAt take explicit milliseconds. A move of 100 px right in 500 ms flings
    // -200, and 100 px left flings +200. A 50 px move released in the press's own millisecond adds
    // no fling.
    s->LeftDownAt(QPoint(300, 100), 1000);
    s->LeftUpAt(QPoint(400, 100), 1500);
    s->LeftDownAt(QPoint(400, 100), 2000);
    s->LeftUpAt(QPoint(300, 100), 2500);
    s->LeftDownAt(QPoint(300, 100), 3000);
    s->LeftUpAt(QPoint(350, 100), 3000);
    ASSERT_EQ(spy.flings.size(), 2u);
    EXPECT_FLOAT_EQ(spy.flings[0].first, -200.0f);
    EXPECT_FLOAT_EQ(spy.flings[1].first, 200.0f);
    dlg_->removeEventFilter(&spy);
}

TEST_F(MainWindowTest, KeysOnTheSurface) {
    ASSERT_TRUE(dlg_->OpenChosenFile(QString::fromStdString(media_ + "/pano.jpg")));
    PairSpy spy;
    dlg_->installEventFilter(&spy);
    CVideoControl* s = dlg_->Surface();
    QTest::keyClick(s, Qt::Key_Left);
    QTest::keyClick(s, Qt::Key_Up);
    ASSERT_EQ(spy.drags.size(), 2u);
    // The expectations invert the engine's conversion, so each arrow key must turn the view by
    // kKeyStepDegrees: Left is negative in x and Up is positive in y.
    const float halfDiag = std::sqrt(float(s->width() * s->width() + s->height() * s->height())) / 2;
    // The engine turns dx into dx * 60 / halfDiag degrees.
    EXPECT_NEAR(spy.drags[0].first * 60 / halfDiag, -CVideoControl::kKeyStepDegrees, 1e-3);
    EXPECT_NEAR(spy.drags[1].second * 60 / halfDiag, CVideoControl::kKeyStepDegrees, 1e-3);
    dlg_->removeEventFilter(&spy);

    const float fov = dlg_->Engine().Renderer()->Current()->fov;
    QTest::keyClick(s, Qt::Key_Plus);
    // The zoom is awaited as a drop of more than 5 in fov within 2 s.
    ASSERT_TRUE(WaitUntil([&] { return dlg_->Engine().Renderer()->Current()->fov < fov - 5; }, 2000))
        << fov << " -> " << float(dlg_->Engine().Renderer()->Current()->fov);

    // F maximizes the window and turns on the auto-hiding bars with their timer. Escape restores
    // the default size without closing the window.
    QTest::keyClick(s, Qt::Key_F);
    ASSERT_TRUE(WaitUntil([&] { return dlg_->IsWindowMaximized(); }, 1000));
    EXPECT_TRUE(dlg_->AutoHide());
    EXPECT_TRUE(dlg_->TimerActive(TIMER_BARS_AUTOHIDE));
    QTest::keyClick(s, Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([&] { return !dlg_->IsWindowMaximized(); }, 1000));
    EXPECT_FALSE(dlg_->AutoHide());
    EXPECT_EQ(dlg_->size(), QSize(kWindowWidth, kWindowHeight));
    EXPECT_TRUE(dlg_->isVisible());
}

TEST_F(MainWindowTest, RightBorderResizesNeverBelowMinimum) {
    // In a 1024-wide window, x = 1021 lies in the right border strip (hitTest gives Right already
    // at 1020), so this drag resizes. Moving 100 px gives a width of 1124, with the bottom bar 2
    // px narrower than the window.
    QTest::mousePress(dlg_.get(), Qt::LeftButton, {}, QPoint(1021, 300));
    QTest::mouseMove(dlg_.get(), QPoint(1121, 300));
    QTest::mouseRelease(dlg_.get(), Qt::LeftButton, {}, QPoint(1121, 300));
    ASSERT_TRUE(WaitUntil([&] { return dlg_->width() == 1124; }, 2000)) << dlg_->width();
    EXPECT_EQ(dlg_->Bottom()->width(), 1122);
    QTest::mousePress(dlg_.get(), Qt::LeftButton, {}, QPoint(1121, 300));
    // Dragging back to 600 would ask for 603 px, but the width stops at kWindowWidth instead.
    QTest::mouseMove(dlg_.get(), QPoint(600, 300));
    QTest::mouseRelease(dlg_.get(), Qt::LeftButton, {}, QPoint(600, 300));
    ASSERT_TRUE(WaitUntil([&] { return dlg_->width() == kWindowWidth; }, 2000)) << dlg_->width();
}

TEST_F(MainWindowTest, BottomBarLayoutAt640And1280) {
    for (int w : {640, 1280}) {
        // The bar is resized and laid out directly, and the numbers match BarLayout's own cases.
        // At 640 the mute button is at 420 and the slider at 450, 70 wide. At 1280 they are at
        // 1025 and 1055, 105 wide. The play button sits at (w - 35) / 2, for example 302 at 640.
        dlg_->Bottom()->resize(w, kBottomBarHeight);
        dlg_->Bottom()->LayoutControls();
        const int volX = w == 640 ? 420 : 1025;
        const int sliderX = w == 640 ? 450 : 1055;
        const int sliderW = w == 640 ? 70 : 105;
        EXPECT_EQ(dlg_->Bottom()->MuteButton()->geometry(), QRect(volX, 21, 30, 30)) << w;
        EXPECT_EQ(dlg_->Bottom()->VolumeSlider()->geometry(), QRect(sliderX, 23, sliderW, 25)) << w;
        EXPECT_EQ(dlg_->Bottom()->PlayButton()->geometry().x(), (w - 35) / 2) << w;
    }
}

TEST_F(MainWindowTest, MainMenuHasEightRows) {
    const QList<QAction*> actions = dlg_->MainMenu()->actions();
    ASSERT_EQ(actions.size(), 8);
    EXPECT_EQ(actions[0]->data().toInt(), ID_OPEN_FILE);
    EXPECT_EQ(actions[7]->data().toInt(), ID_EXIT);
}

TEST_F(MainWindowTest, TranscodeCommandOpensOneDialogWithTheOpenFileFirst) {
    dlg_->DropFiles({QString::fromStdString(media_ + "/pano.jpg")});
    ASSERT_TRUE(WaitUntil([&] { return dlg_->Surface()->isVisible(); }, 3000));
    // Running the command twice must reuse one dialog and add the open file to it only once.
    for (int i = 0; i < 2; ++i) {
        dlg_->RunCommand(ID_TRANSCODE);
    }
    const QList<CTranscodeDlg*> dialogs = dlg_->findChildren<CTranscodeDlg*>();
    ASSERT_EQ(dialogs.size(), 1);
    CTranscodeDlg* transcode = dialogs.first();
    EXPECT_TRUE(transcode->isVisible());
    EXPECT_EQ(transcode->size(), QSize(660, 640));
    ASSERT_EQ(transcode->JobList()->GetItemCount(), 1) << "the open file is added once";
    // Column 5 of the job list holds the source path.
    EXPECT_EQ(transcode->JobList()->GetItemText(0, 5), dlg_->MediaPath());
    EXPECT_EQ(transcode->JobList()->GetSelectedRow(), 0);
    EXPECT_TRUE(boxes_.texts.isEmpty());
    // Button 1101 hides the dialog without deleting it, so the next command shows the same dialog
    // again.
    transcode->Button(1101)->click();
    EXPECT_FALSE(transcode->isVisible());
    dlg_->RunCommand(ID_TRANSCODE);
    EXPECT_TRUE(transcode->isVisible());
}

TEST_F(MainWindowTest, DroppingFilesOpensOnlyTheFirst) {
    // If the wide clip in second place were opened, it would raise a refusal message, so the empty
    // message list shows it was skipped.
    dlg_->DropFiles(
        {QString::fromStdString(media_ + "/pano.jpg"), QString::fromStdString(media_ + "/wide.mp4")});
    ASSERT_TRUE(WaitUntil([&] { return dlg_->Surface()->isVisible(); }, 3000));
    EXPECT_EQ(dlg_->MediaPath(), QString::fromStdString(media_ + "/pano.jpg"));
    EXPECT_TRUE(dlg_->IsPhoto());
    EXPECT_TRUE(boxes_.texts.isEmpty());
}

TEST_F(MainWindowTest, CameraPhotosOfferTheirOwnProjections) {
    const struct {
        int type;
        int selected;
        int shown[3];
        int hidden[3];
    } cases[] = {
        {1, kViewHalfball, {kViewHalfball, kViewIndome, kViewLayer}, {kViewSphere, kViewTile, kViewPlanet}},
        {2, kViewPlanet, {kViewSphere, kViewTile, kViewPlanet}, {kViewHalfball, kViewIndome, kViewLayer}}};
    // Camera type 1 starts in halfball view with its three projections offered, and type 2 starts
    // in planet view with the other three. Each photo must still allow a screenshot.
    for (const auto& c : cases) {
        const std::string photo = out_ + "/cam" + std::to_string(c.type) + ".jpg";
        ASSERT_EQ(orbi::test::MakeSampleCameraPhoto(photo, c.type), "");
        ASSERT_TRUE(dlg_->OpenChosenFile(QString::fromStdString(photo))) << c.type;
        EXPECT_EQ(dlg_->Engine().CameraType(), c.type);
        EXPECT_EQ(dlg_->Engine().ViewMode(), c.selected);
        EXPECT_EQ(dlg_->Toolbar()->SelectedMode(), c.selected);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(dlg_->Toolbar()->Button(c.shown[i])->isVisibleTo(dlg_->Toolbar()))
                << c.type << " " << i;
            EXPECT_FALSE(dlg_->Toolbar()->Button(c.hidden[i])->isVisibleTo(dlg_->Toolbar()))
                << c.type << " " << i;
        }
        CMessageEvent::Send(dlg_.get(), UM_SCREENSHOT);
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(dlg_->ScreenshotPath().toStdString()); }, 3000))
            << c.type;
    }
    // The saved notices may arrive after the files exist, so the test waits for at least two.
    EXPECT_TRUE(WaitUntil([&] { return boxes_.texts.size() >= 2; }, 3000));
    EXPECT_TRUE(boxes_.texts.last().startsWith("Screenshot saved to: "));
}

} // namespace

TEST_F(MainWindowTest, RightAndDownInTheBottomBarStepOneFrame) {
    // The number of the picture the renderer was given last, read from the counter clip's grey, and
    // how many displays showed another picture than the one before. Shared with the output thread,
    // which may outlive this test's frame until the window goes.
    struct Seen {
        std::atomic<int> shown{-1};
        std::atomic<int> pictures{0};
    };
    // Shared ownership keeps the counters alive for the observer's copy, which the output thread
    // may still call after this function returns.
    const auto seen = std::make_shared<Seen>();
    FrameObserver observer;
    observer.display = [seen](const VoutFrameBuffer& f) {
        // I420 stores one luma byte per pixel in plane 0, while packed frames use kBytesPerPixel;
        // the first byte of the centre pixel is the one read.
        const bool planar = f.chroma == FrameChroma::I420;
        const uint8_t* centre = f.Plane(0) + (f.height / 2) * f.planes[0].pitch +
                                (f.width / 2) * (planar ? 1 : VoutFrameBuffer::kBytesPerPixel);
        // Packed RGB comes from the studio-range luma stretched to 0..255.
        const int luma = planar ? *centre : static_cast<int>(std::lround(*centre * 219.0 / 255.0)) + 16;
        // Adding 1 before halving tolerates a luma one below its even value, so 25 and 26 both
        // give picture 5.
        const int number = (luma - 16 + 1) / 2;
        // exchange returns the previous number, so repeated displays of the same picture do not
        // count as a change.
        if (seen->shown.exchange(number) != number) {
            ++seen->pictures;
        }
    };
    std::atomic<int>& shown = seen->shown;
    std::atomic<int>& pictures = seen->pictures;
    dlg_->Engine().SetFrameObserver(std::move(observer));
    ASSERT_TRUE(dlg_->OpenChosenFile(QString::fromStdString(media_ + "/counter.mp4")));
    // Waits until at least picture 5 has been shown before pausing.
    ASSERT_TRUE(WaitUntil([&] { return shown >= 5; }, 10000)) << shown;
    CMessageEvent::Send(dlg_.get(), UM_TOGGLE_PLAY);
    ASSERT_EQ(dlg_->Engine().State(), EngineState::Paused);
    Pump(600); // pictures already on their way are drawn
    // The bar itself and its seek slider (which has the focus after a click on it).
    const std::pair<QWidget*, int> cases[] = {{dlg_->Bottom(), Qt::Key_Right},
                                              {dlg_->Bottom(), Qt::Key_Down},
                                              {dlg_->Bottom()->SeekSlider(), Qt::Key_Right}};
    // Each key must advance exactly one picture and then hold it: 800 ms later, neither the
    // picture number nor the change count may have moved.
    for (const auto& [target, key] : cases) {
        const int before = shown;
        QTest::keyClick(target, static_cast<Qt::Key>(key));
        ASSERT_TRUE(WaitUntil([&] { return shown != before; }, 3000))
            << target->objectName().toStdString() << " key " << key;
        EXPECT_EQ(shown, before + 1) << "the next picture, key " << key;
        // libVLC shows a paused picture again now and then: the same picture, never a newer one.
        const int stepped = shown;
        const int changes = pictures;
        Pump(800);
        EXPECT_EQ(shown, stepped) << "the picture stays after a step, key " << key;
        EXPECT_EQ(pictures, changes) << "key " << key;
    }
    // Stepping leaves the player paused with the play image shown, so one toggle resumes playback.
    EXPECT_EQ(dlg_->Engine().State(), EngineState::Paused);
    EXPECT_FALSE(dlg_->Bottom()->ShowsPauseImage());
    CMessageEvent::Send(dlg_.get(), UM_TOGGLE_PLAY);
    EXPECT_EQ(dlg_->Engine().State(), EngineState::Playing) << "one toggle plays on after stepping";
}

TEST_F(MainWindowTest, RecordingShowsItsMarkAndElapsedTimeUntilSwitchedOff) {
    ASSERT_TRUE(OpenVideo()) << dlg_->Engine().LastError();
    CMessageEvent::Send(dlg_.get(), UM_TOGGLE_RECORD);
    EXPECT_TRUE(dlg_->Caption()->ShowsRecordingMark());
    // The times are fixed-width hh:mm:ss text, so string comparison orders them correctly.
    EXPECT_TRUE(WaitUntil([&] { return dlg_->Caption()->RecordingText() >= "00:00:01"; }, 5000))
        << dlg_->Caption()->RecordingText().toStdString();
    CMessageEvent::Send(dlg_.get(), UM_TOGGLE_RECORD);
    EXPECT_FALSE(dlg_->Caption()->ShowsRecordingMark());
    // Finishing the recording file may take long on a loaded machine, so the test waits up to 60
    // s.
    ASSERT_TRUE(WaitUntil([&] { return !dlg_->Engine().RecordingBusy(); }, 60000));
    EXPECT_TRUE(fs::exists(dlg_->Engine().LastRecordingPath())) << dlg_->Engine().LastRecordingPath();
    // Said like a screenshot: where it went.
    EXPECT_TRUE(WaitUntil([&] { return !boxes_.texts.isEmpty(); }, 2000));
    // The messages are joined so that any extra message shows up as a mismatch.
    EXPECT_EQ(boxes_.texts.join("|").toStdString(),
              "Recording saved to: " + dlg_->Engine().LastRecordingPath());
}

TEST_F(MainWindowTest, StreamShowsPauseGetsPanoramaViewsAndForgetsItsNameAtTheEnd) {
    const QString url = QUrl::fromLocalFile(QString::fromStdString(media_ + "/pano.mp4")).toString();
    // A file URL goes through OpenLocation rather than through the file-opening path.
    ASSERT_TRUE(dlg_->OpenLocation(url)) << boxes_.texts.join("|").toStdString();
    EXPECT_TRUE(dlg_->Bottom()->ShowsPauseImage()) << "playing shows the pause symbol";
    EXPECT_EQ(dlg_->Caption()->Title(), url);
    // The panorama views are offered only after a wait; the clip's 640 x 320 shape is what
    // qualifies it.
    ASSERT_TRUE(WaitUntil([&] { return !dlg_->IsNotQualified(); }, 10000)) << "a 2:1 stream offers the views";
    EXPECT_EQ(dlg_->Engine().ViewMode(), kViewPlanet);
    EXPECT_EQ(dlg_->Engine().MediaHeight(), 320) << "the picture, not the decoder's padded buffer";
    // Two toggles pause and then play again, flipping the pause image each time.
    CMessageEvent::Send(dlg_.get(), UM_TOGGLE_PLAY);
    EXPECT_FALSE(dlg_->Bottom()->ShowsPauseImage());
    CMessageEvent::Send(dlg_.get(), UM_TOGGLE_PLAY);
    EXPECT_TRUE(dlg_->Bottom()->ShowsPauseImage());
    // The 4 s clip plays to its end, after which the caption is cleared.
    ASSERT_TRUE(WaitUntil([&] { return dlg_->Engine().State() == EngineState::Stopped; }, 20000));
    EXPECT_EQ(dlg_->Caption()->Title(), "") << "an ended stream is not named any more";
}

TEST_F(MainWindowTest, LeavingWhilePlayingStopsTheOutputBeforeTheWindowHides) {
    // The software rasteriser crashed the program now and then when the window went away under a
    // running output.
    ASSERT_TRUE(OpenVideo()) << dlg_->Engine().LastError();
    Pump(500);
    // UM_EXIT must hide the window with the engine already stopped and every output cleaned up.
    CMessageEvent::Send(dlg_.get(), UM_EXIT);
    EXPECT_FALSE(dlg_->isVisible());
    EXPECT_EQ(dlg_->Engine().State(), EngineState::Stopped);
    const FrameStats stopped = dlg_->Engine().Stats();
    EXPECT_EQ(stopped.cleanups, stopped.outputs) << "every output ended";
    // The frame count must not grow during a further 300 ms.
    Pump(300);
    EXPECT_EQ(dlg_->Engine().Stats().frames, stopped.frames) << "nothing drawn on the hidden window";
}

TEST_F(MainWindowTest, PlayingPrintsNothingOnStandardOutput) {
    // stdout is flushed and pointed at a temporary file with dup2. Afterwards it is flushed again
    // and restored before any assertion, so a failure cannot leave stdout captured.
    std::fflush(stdout);
    FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    const int saved = dup(STDOUT_FILENO);
    dup2(fileno(capture), STDOUT_FILENO);
    const bool played = OpenVideo();
    Pump(1000);
    CMessageEvent::Send(dlg_.get(), UM_TOGGLE_RECORD);
    Pump(500);
    CMessageEvent::Send(dlg_.get(), UM_TOGGLE_RECORD);
    CMessageEvent::Send(dlg_.get(), UM_ENGINE_NOTIFY, kNoticeEndReached, kEndFromUser);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string printed(4096, '\0');
    std::rewind(capture);
    // Reads at most 4096 bytes of whatever was printed; any output at all fails the check.
    printed.resize(std::fread(printed.data(), 1, printed.size(), capture));
    std::fclose(capture);
    ASSERT_TRUE(played);
    EXPECT_EQ(printed, "");
}

TEST(AppTranslation, EnglishUnlessTheLocaleIsChineseOrCOrForced) {
    struct Case {
        const char* forced;
        const char* locale;
        const char* language;
    };
    // An empty expected language means no translation is loaded and the Chinese source texts stay.
    // A known forced name wins over the locale, whatever its letter case, while an unknown one
    // falls back to the locale.
    const Case cases[] = {{"", "en_US.UTF-8", "en"},
                          {"", "de_DE", "en"},
                          {"", "zh_CN.UTF-8", ""},
                          {"", "zh_TW", ""},
                          {"", "C", ""},
                          {"zh", "en_US", ""},
                          {"C", "fr_FR", ""},
                          {"en", "zh_CN", "en"},
                          {"EN_gb", "C", "en"},
                          {"klingon", "C", ""},
                          {"klingon", "en_US", "en"}};
    for (const Case& c : cases) {
        EXPECT_EQ(AppTranslation::chooseLanguage(c.forced, QLocale(c.locale)), c.language)
            << "forced '" << c.forced << "' locale " << c.locale;
    }
}

TEST(AppTranslation, EnglishStringsLoadUnderAnEnglishLocale) {
    const QString language = AppTranslation::chooseLanguage(QString(), QLocale("en_US.UTF-8"));
    QTranslator* translator = AppTranslation::load(language, nullptr);
    ASSERT_NE(translator, nullptr) << "the English translation is built in";
    // The translator is active only for the inner block, so the widgets there are built and
    // destroyed while it is installed.
    QCoreApplication::installTranslator(translator);
    {
        CMyMenu menu(nullptr);
        menu.AddStandardItems();
        QStringList texts;
        for (QAction* a : menu.actions()) {
            texts << a->text();
        }
        EXPECT_EQ(texts.join("|").toStdString(),
                  "Open File|Open Network Stream|Subtitles|History|Help|Settings|Properties|Exit");
        CVideoPlayerDlg dlg;
        EXPECT_EQ(dlg.Caption()->MaxButton()->ToolTipText().toStdString(), "Maximize");
        // The transcoding dialog's buttons and row states speak English too.
        CTranscodeDlg transcode(nullptr);
        EXPECT_EQ(transcode.Button(1076)->text().toStdString(), "Start");
        EXPECT_EQ(CTranscodeDlg::StatusAdded().toStdString(), "Pending");
    }
    // After the translator is removed and deleted, a new menu shows the source texts again.
    QCoreApplication::removeTranslator(translator);
    delete translator;
    CMyMenu source(nullptr);
    source.AddStandardItems();
    EXPECT_EQ(source.actions().first()->text().toStdString(), "打开文件") << "the source texts come back";
}
