// The preview panel with a real libVLC session: first frame paused, the range thumbs, the rewind at
// the end thumb, seeks, and the time labels.
#include <filesystem>

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "converter/CTranscodePreviewDlg.h"
#include "converter/ConverterMessages.h"
#include "skin/CButtonEx.h"
#include "skin/CMessageEvent.h"
#include "skin/CRangeSlider.h"
#include "skin/CVideoControl.h"
#include "support/BoxRecorder.h"
#include "support/EventLoopWait.h"
#include "support/TempFolder.h"
#include "support/TestClip.h"

using namespace orbi::app;
using namespace orbi::converter;
using orbi::test::Pump;
using orbi::test::WaitUntil;
namespace fs = std::filesystem;

namespace {

// Counts the range notices the panel posts to its parent.
class RangeSpy : public QWidget {
public:
    bool event(QEvent* e) override {
        if (auto* m = CMessageEvent::Cast(e); m && m->Message() == UM_PREVIEW_RANGE) {
            ++notices;
            return true;
        }
        return QWidget::event(e);
    }
    int notices = 0;
};

class PreviewPanelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        mediaDir_ = new orbi::test::TempFolder("orbi-preview-media");
        media_ = mediaDir_->Path();
        ok_ = orbi::test::MakeTestClip(media_ + "/pano.mp4", {640, 320, 6.0, 25}).empty();
    }
    static void TearDownTestSuite() {
        delete mediaDir_;
        mediaDir_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(ok_) << "ffmpeg could not generate the test media";
        parent_ = std::make_unique<RangeSpy>();
        parent_->resize(640, 380);
        EngineEnvironment env;
        env.instanceArguments = {"--no-audio", "--quiet"};
        panel_ = new CTranscodePreviewDlg(parent_.get(), std::move(env));
        panel_->setGeometry(0, 0, 640, 380);
        parent_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(parent_.get()));
    }
    void TearDown() override {
        panel_->Shutdown(); // as every owner does before its window goes
        parent_.reset();
    }

    EngineState State() { return panel_->Engine().State(); }
    bool LoadPaused() {
        panel_->Load(QString::fromStdString(media_ + "/pano.mp4"));
        return WaitUntil([&] { return State() == EngineState::Paused && panel_->DurationMs() > 0; }, 10000);
    }
    bool PlayNow() {
        CMessageEvent::Post(panel_, UM_TOGGLE_PLAY);
        return WaitUntil([&] { return State() == EngineState::Playing; }, 5000);
    }
    // Thumbs in percent of the 6-second clip (the slider runs in milliseconds).
    void MoveEnd(int percent) {
        panel_->RangeSlider()->SetEnd(percent * 60);
        CMessageEvent::Post(panel_, UM_RANGE_NOTIFY, 0, 1);
    }

    static inline orbi::test::TempFolder* mediaDir_ = nullptr;
    static inline std::string media_;
    static inline bool ok_ = false;
    std::unique_ptr<RangeSpy> parent_;
    CTranscodePreviewDlg* panel_ = nullptr;
    orbi::test::BoxRecorder boxes_;
};

} // namespace

TEST(PreviewLabels, ThumbTextsShowTenthsOfASecond) {
    const struct {
        int64_t ms;
        const char* text;
    } cases[] = {
        {0, "00:00:00.0"},          {999, "00:00:00.9"},     {1000, "00:00:01.0"},
        {45040, "00:00:45.0"},      {5400000, "01:30:00.0"}, {7LL * 3600 * 1000 + 120, "07:00:00.1"},
        {360000000, "100:00:00.0"}, {-5, "00:00:00.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CTranscodePreviewDlg::ThumbText(c.ms).toStdString(), c.text) << c.ms;
    }
}

TEST_F(PreviewPanelTest, LoadShowsTheFirstFramePausedWithTheWholeDuration) {
    ASSERT_TRUE(LoadPaused());
    EXPECT_EQ(panel_->StartLabel()->text().toStdString(), "00:00:00.0");
    EXPECT_EQ(panel_->EndLabel()->text().toStdString(), "00:00:06.0");
    EXPECT_TRUE(panel_->RangeSlider()->isEnabled());
    EXPECT_TRUE(panel_->PlayButton()->isEnabled());
    EXPECT_EQ(panel_->RangeStartMs(), 0);
    EXPECT_EQ(panel_->RangeEndMs(), panel_->DurationMs());
    EXPECT_EQ(panel_->FrameMs(), 40);
    // The first frame is drawn although the session paused at once.
    EXPECT_TRUE(WaitUntil([&] { return panel_->Engine().Stats().frames > 0; }, 3000));
    EXPECT_EQ(State(), EngineState::Paused);
    EXPECT_TRUE(boxes_.texts.isEmpty());
}

TEST_F(PreviewPanelTest, EndThumbPausesAndRewindsToTheStartThumb) {
    ASSERT_TRUE(LoadPaused());
    ASSERT_TRUE(PlayNow());
    // Moving a thumb while playing pauses first, writes the label and tells the parent.
    MoveEnd(50);
    ASSERT_TRUE(WaitUntil([&] { return State() == EngineState::Paused; }, 3000));
    EXPECT_EQ(panel_->RangeEndMs(), 3000);
    EXPECT_EQ(panel_->EndLabel()->text().toStdString(), "00:00:03.0");
    EXPECT_TRUE(WaitUntil([&] { return parent_->notices == 1; }, 1000));

    panel_->RangeSlider()->SetStart(1200);
    CMessageEvent::Post(panel_, UM_RANGE_NOTIFY, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return panel_->RangeStartMs() == 1200; }, 1000));
    EXPECT_EQ(panel_->StartLabel()->text().toStdString(), "00:00:01.2");

    // Playing reaches the end thumb: paused again and back at the start thumb.
    ASSERT_TRUE(PlayNow());
    ASSERT_TRUE(WaitUntil([&] { return State() == EngineState::Paused; }, 8000));
    Pump(200);
    EXPECT_EQ(panel_->Current(), 20);

    // A position report of 0 changes nothing.
    CMessageEvent::Post(panel_, UM_POSITION, 0, 0);
    Pump(100);
    EXPECT_EQ(panel_->Current(), 20);
}

TEST_F(PreviewPanelTest, PlayAtOrPastTheEndThumbStartsFromTheStartThumb) {
    ASSERT_TRUE(LoadPaused());
    // A click between the thumbs seeks without pausing.
    ASSERT_TRUE(PlayNow());
    CMessageEvent::Post(panel_, UM_RANGE_NOTIFY, 0, 2);
    Pump(300);
    EXPECT_EQ(State(), EngineState::Playing);

    MoveEnd(40);
    ASSERT_TRUE(WaitUntil([&] { return State() == EngineState::Paused; }, 3000));
    CMessageEvent::Post(panel_, UM_SEEK, 0, 60);
    ASSERT_TRUE(WaitUntil([&] { return panel_->Current() == 60; }, 1000));
    panel_->PlayButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return State() == EngineState::Playing; }, 3000));
    EXPECT_LT(panel_->Current(), 40);
}

TEST_F(PreviewPanelTest, ArrowKeysMoveTheThumbsByOneFrame) {
    ASSERT_TRUE(LoadPaused());
    CRangeSlider* range = panel_->RangeSlider();
    range->setFocus();
    // Start thumb first; it stops one frame before the end thumb and at 0.
    QTest::keyClick(range, Qt::Key_Right);
    QTest::keyClick(range, Qt::Key_Right);
    EXPECT_EQ(panel_->RangeStartMs(), 80);
    EXPECT_EQ(panel_->StartLabel()->text().toStdString(), "00:00:00.0");
    QTest::keyClick(range, Qt::Key_Right);
    QTest::keyClick(range, Qt::Key_Right);
    QTest::keyClick(range, Qt::Key_Right);
    EXPECT_EQ(panel_->StartLabel()->text().toStdString(), "00:00:00.2");
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(range, Qt::Key_Left);
    EXPECT_EQ(panel_->RangeStartMs(), 0);
    // Up picks the end thumb.
    QTest::keyClick(range, Qt::Key_Up);
    QTest::keyClick(range, Qt::Key_Left);
    EXPECT_EQ(panel_->RangeEndMs(), panel_->DurationMs() - 40);
    EXPECT_EQ(range->End(), panel_->RangeEndMs());
    // Dragging a thumb makes it the one the keys move.
    range->SetStart(1000);
    CMessageEvent::Post(panel_, UM_RANGE_NOTIFY, 0, 0);
    Pump(50);
    QTest::keyClick(range, Qt::Key_Right);
    EXPECT_EQ(panel_->RangeStartMs(), 1040);
    EXPECT_EQ(panel_->StartLabel()->text().toStdString(), "00:00:01.0");
    for (QLabel* label : {panel_->StartLabel(), panel_->EndLabel()}) {
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << "cut off";
    }
    Pump(100);
    EXPECT_GE(parent_->notices, 5);
}

TEST_F(PreviewPanelTest, AfterShutdownThePictureAreaIsBlackNotWhatWasOnScreen) {
    // An owner that hides and shows its window again (the transcoding dialog) shuts the panel down
    // in between: the surface nothing draws into any more must not show what the screen held.
    ASSERT_TRUE(LoadPaused());
    ASSERT_TRUE(WaitUntil([&] { return panel_->Engine().Stats().frames > 0; }, 3000));
    const QPoint centre = panel_->Surface()->mapToGlobal(panel_->Surface()->rect().center());
    auto pixel = [&] {
        return QColor(QGuiApplication::primaryScreen()
                          ->grabWindow(0, centre.x(), centre.y(), 1, 1)
                          .toImage()
                          .pixel(0, 0));
    };
    ASSERT_TRUE(WaitUntil([&] { return pixel() != QColor(Qt::black); }, 3000)) << "no picture to begin with";
    panel_->Shutdown();
    parent_->hide();
    parent_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(parent_.get()));
    EXPECT_FALSE(panel_->Surface()->isVisible());
    // The repaint after the window comes back may lag on a loaded machine: wait for it, not a fixed time.
    EXPECT_TRUE(WaitUntil([&] { return pixel() == QColor(Qt::black); }, 3000))
        << "the picture area shows " << pixel().name().toStdString();
}

TEST_F(PreviewPanelTest, StopAndReloadLeaveOneSession) {
    ASSERT_TRUE(LoadPaused());
    panel_->StopButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return State() == EngineState::Stopped; }, 2000));
    EXPECT_EQ(panel_->Current(), 0);
    // Loading again while one plays stops it first and pauses on the new first frame.
    ASSERT_TRUE(PlayNow());
    ASSERT_TRUE(LoadPaused());
    EXPECT_TRUE(boxes_.texts.isEmpty());
}
