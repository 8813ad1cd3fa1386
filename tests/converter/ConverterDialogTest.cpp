// The Converter window end to end: the naming rule, the converter's argument vectors, time left,
// camera photo and video jobs through the real photo stitcher and libconvert.so, Stop, Close during a
// job, the stitched-file refusal, and the merge dialog. Message boxes and folder openings are recorded.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "calibration/StitchedFile.h"
#include "converter/CCompositeDlg.h"
#include "converter/CMultiCompositeDlg.h"
#include "converter/CTranscodePreviewDlg.h"
#include "converter/CUploadDlg.h"
#include "converter/ConverterMessages.h"
#include "converter/DesktopOpener.h"
#include "converter/MergeListFolder.h"
#include "converter/ProgressClock.h"
#include "converter/StitchArguments.h"
#include "converter/StitchOutputName.h"
#include "skin/CArcComboBox.h"
#include "skin/CButtonEx.h"
#include "skin/CListCtrlCl.h"
#include "skin/CMessageEvent.h"
#include "support/BoxRecorder.h"
#include "support/CameraPhoto.h"
#include "support/CameraVideo.h"
#include "support/EventLoopWait.h"
#include "support/MediaProbe.h"
#include "support/Process.h"
#include "support/TempFolder.h"

using namespace orbi::converter;
using orbi::test::BoxRecorder;
using orbi::test::Pump;
using orbi::test::WaitUntil;
namespace fs = std::filesystem;

namespace {

void Touch(const std::string& path) {
    std::ofstream(path) << "x";
}

std::string ReadText(const std::string& path) {
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

} // namespace

TEST(StitchOutputName, OnlyTheFinalExtensionIsReplacedAndTakenNamesAreSkipped) {
    const orbi::test::TempFolder folder("orbi-naming");
    const std::string dir = folder.Path() + "/";
    Touch(dir + "X_orbivanta_0.mp4");
    Touch(dir + "VID_0007_orbivanta_0.mp4");
    Touch(dir + "VID_0007_orbivanta_1.mp4");
    fs::create_symlink(dir + "nowhere", dir + "dangling_orbivanta_0.mp4");
    const struct {
        const char* input;
        bool photo;
        const char* output;
    } cases[] = {
        {"/in/clip.mp4.mp4", false, "clip.mp4_orbivanta_0.mp4"},
        {"/in/CLIP.MP4", false, "CLIP_orbivanta_0.mp4"},
        {"/in/X.mp4", false, "X_orbivanta_1.mp4"},
        {"/in/VID_0007.MP4", false, "VID_0007_orbivanta_2.mp4"},
        {"/in/dangling.mov", false, "dangling_orbivanta_1.mp4"},
        {"/in/IMG_1.JPG", true, "IMG_1_orbivanta_0.jpg"},
        {"/in/photo.bmp", true, "photo_orbivanta_0.jpg"},
        {"/in/noext", false, "noext_orbivanta_0.mp4"},
        {"/in/.mp4", false, ".mp4_orbivanta_0.mp4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StitchOutputName::Pick(dir, c.input, c.photo), dir + c.output) << c.input;
    }
}

TEST(StitchArguments, RangeAndQualityGiveTheConvertersVector) {
    // The whole of a 90-second video.
    const StitchSpan whole = StitchArguments::SpanOf(0, 100, 90000);
    EXPECT_EQ(StitchArguments::ClockText(whole.startMs), "00:00:00");
    EXPECT_EQ(StitchArguments::ClockText(whole.spanMs), "00:01:30");
    // A selection whose ends fall inside seconds: start rounded down, span rounded up past the end.
    const StitchSpan part = StitchArguments::SpanOf(33, 67, 10500); // 3465 ms .. 7035 ms
    EXPECT_EQ(part.startMs, 3000);
    EXPECT_EQ(part.spanMs, 5000);
    EXPECT_GE(part.startMs + part.spanMs, 7035);
    // Long recordings: hours are not wrapped.
    EXPECT_EQ(StitchArguments::ClockText(int64_t(125) * 3600000), "125:00:00");

    using V = std::vector<std::string>;
    const V common = {"ffmpeg", "-d", "-ss", "00:00:00", "-i", "in.mp4", "-t", "00:01:30", "-b:v"};
    auto with = [&](V tail) {
        V v = common;
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };
    EXPECT_EQ(StitchArguments::Build(0, "in.mp4", "out.mp4", whole),
              with({"4096k", "-r", "15", "-profile:v", "main", "-preset", "veryfast", "-refs", "1", "-bf",
                    "0", "out.mp4"}));
    EXPECT_EQ(
        StitchArguments::Build(1, "in.mp4", "out.mp4", whole),
        with({"10000k", "-profile:v", "main", "-preset", "veryfast", "-refs", "2", "-bf", "1", "out.mp4"}));
    EXPECT_EQ(StitchArguments::Build(2, "in.mp4", "out.mp4", whole), with({"20000k", "out.mp4"}));
    EXPECT_EQ(StitchArguments::HighQuality(2), 1);
    EXPECT_EQ(StitchArguments::HighQuality(1), 0);
    // A video the preview never played: no range, the whole input.
    EXPECT_EQ(StitchArguments::Build(2, "in.mp4", "out.mp4", StitchArguments::SpanOf(0, 100, 0)),
              (V{"ffmpeg", "-d", "-i", "in.mp4", "-b:v", "20000k", "out.mp4"}));
}

TEST(ProgressClock, EstimatesFromTheRateAndCountsDownWhileTheProgressStandsStill) {
    ProgressClock clock;
    clock.Start(0);
    clock.Update(10.0f, 10000); // 10 s for 10 %: 90 s left
    EXPECT_EQ(clock.SecondsLeft(), 90);
    int last = clock.SecondsLeft();
    for (int tick = 1; tick <= 10; ++tick) {
        clock.Update(10.4f, 10000 + tick * 1000); // stuck in the same whole percent
        EXPECT_EQ(clock.SecondsLeft(), last - 1);
        last = clock.SecondsLeft();
    }
    clock.Update(100.0f, 40000);
    EXPECT_EQ(clock.SecondsLeft(), 0);
    // Stuck long enough, the count stops at 0 and a new estimate is made.
    clock.Start(0);
    clock.Update(50.0f, 2000);
    EXPECT_EQ(clock.SecondsLeft(), 2);
    clock.Update(50.5f, 3000);
    clock.Update(50.5f, 4000);
    EXPECT_EQ(clock.SecondsLeft(), 0);
    clock.Update(50.5f, 5000);
    EXPECT_EQ(clock.SecondsLeft(), 4); // estimated again: 9 s in all for 50.5 %, 5 s gone
    EXPECT_EQ(ProgressClock::ProgressText(37.4f), "Progress:37.40% ");
    EXPECT_EQ(ProgressClock::ProgressText(100.0f), "Progress:100% ");
    EXPECT_EQ(ProgressClock::TimeLeftText(3725), "Time Left:01:02:05");
}

TEST(MergeListFolder, OneLinePerFileInAPrivateFolderRemovedAfterwards) {
    const orbi::test::TempFolder folder("orbi-mergelist");
    const std::string temp = folder.Path();
    std::string dir;
    {
        MergeListFolder list;
        std::string error;
        ASSERT_TRUE(list.Create({"/a/it's.mp4", "/b/\xE5\x85\xA8\xE6\x99\xAF.mp4"}, error, temp)) << error;
        dir = list.FolderPath();
        EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_EQ(ReadText(list.ListPath()),
                  "file '/a/it'\\''s.mp4'\nfile '/b/\xE5\x85\xA8\xE6\x99\xAF.mp4'\n");
        // A line break in a name would make two entries of one: refused, nothing left behind.
        MergeListFolder bad;
        EXPECT_FALSE(bad.Create({"/a/x\n.mp4"}, error, temp));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_TRUE(fs::is_empty(temp));
}

class ConverterDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        mediaDir_ = new orbi::test::TempFolder("orbi-converter-media");
        media_ = mediaDir_->Path();
        // Long enough for Stop and Close to land while the job runs, and for the time-left estimate
        // (whole elapsed seconds against progress) to show a value before a quiet machine finishes.
        ok_ = orbi::test::MakeCameraVideo(media_ + "/VID_0001.MP4", {2, 640, 320, 1.0, 15, true}).empty() &&
              orbi::test::MakeCameraVideo(media_ + "/long.mp4", {2, 1280, 640, 24.0, 30, false}).empty();
        ok_ = ok_ && orbi::test::MakeSampleCameraPhoto(media_ + "/IMG_0002.JPG", 2).empty();
    }
    static void TearDownTestSuite() {
        delete mediaDir_;
        mediaDir_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(ok_) << "the camera media could not be generated";
        homeDir_.emplace("orbi-converter-home");
        home_ = homeDir_->Path();
        ::setenv("XDG_DATA_HOME", home_.c_str(), 1);
        out_ = home_ + "/out/";
        fs::create_directories(out_);
        DesktopOpener::SetHook([this](const QUrl& url) {
            opened_ << url;
            return true;
        });
        EngineEnvironment env;
        env.instanceArguments = {"--no-audio", "--quiet"};
        dlg_ = std::make_unique<CCompositeDlg>(nullptr, env, QString::fromStdString(out_));
        dlg_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg_.get()));
    }
    void TearDown() override {
        dlg_.reset();
        DesktopOpener::SetHook({});
        homeDir_.reset();
    }

    void Choose(const std::string& path) {
        dlg_->SetInput(QString::fromStdString(path),
                       CCompositeDlg::IsPhotoName(QString::fromStdString(path)));
    }
    std::vector<std::string> OutputFiles() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(out_)) {
            names.push_back(e.path().filename().string());
        }
        return names;
    }

    static inline orbi::test::TempFolder* mediaDir_ = nullptr;
    static inline std::string media_;
    static inline bool ok_ = false;
    std::optional<orbi::test::TempFolder> homeDir_;
    std::string home_, out_;
    QList<QUrl> opened_;
    std::unique_ptr<CCompositeDlg> dlg_;
};

TEST_F(ConverterDialogTest, CameraPhotoIsStitchedUnderTheRuleAndTheFolderOpens) {
    BoxRecorder boxes(QMessageBox::Ok);
    Choose(media_ + "/IMG_0002.JPG");
    dlg_->SetRotation(90);
    dlg_->OnStart();
    ASSERT_TRUE(WaitUntil([&] { return !boxes.texts.isEmpty(); }, 30000));
    EXPECT_EQ(boxes.texts.first().toStdString(), "Do you want to open the output directory?");
    EXPECT_EQ(boxes.captions.first().toStdString(), "Finish");
    EXPECT_EQ(OutputFiles(), std::vector<std::string>{"IMG_0002_orbivanta_0.jpg"});
    EXPECT_TRUE(orbi::IsEquirectangularPanoramaJpeg(out_ + "IMG_0002_orbivanta_0.jpg"));
    EXPECT_EQ(dlg_->ProgressLabel()->text().toStdString(), "Image stitching done");
    ASSERT_EQ(opened_.size(), 1);
    EXPECT_EQ(opened_.first(), QUrl::fromLocalFile(QString::fromStdString(out_)));
    EXPECT_FALSE(dlg_->StartButton()->isEnabled());
    EXPECT_TRUE(dlg_->AddFilesButton()->isEnabled());
}

TEST_F(ConverterDialogTest, CameraVideoReachesOneHundredWithTimeLeftWhileRunning) {
    BoxRecorder boxes(QMessageBox::Cancel);
    Choose(media_ + "/long.mp4");
    ASSERT_TRUE(WaitUntil([&] { return dlg_->Preview()->DurationMs() > 0; }, 10000));
    // High: the slowest job, so that even a quiet machine takes seconds and shows a time left.
    dlg_->QualityBox()->setCurrentIndex(2);
    dlg_->OnStart();
    ASSERT_TRUE(WaitUntil([&] { return dlg_->Busy(); }, 2000));
    EXPECT_FALSE(dlg_->AddFilesButton()->isEnabled());
    EXPECT_TRUE(dlg_->StopButton()->isEnabled());
    const std::vector<std::string> args = dlg_->LastArguments();
    ASSERT_GE(args.size(), 8u);
    EXPECT_EQ(args[3], "00:00:00");
    EXPECT_EQ(args[7], "00:00:24");
    EXPECT_EQ(args.back(), out_ + "long_orbivanta_0.mp4");
    bool sawTimeLeft = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
            sawTimeLeft = sawTimeLeft || (dlg_->Busy() && dlg_->SecondsLeft() > 0 &&
                                          dlg_->TimeLeftLabel()->text() != "Time Left:00:00:00");
            return !boxes.texts.isEmpty();
        },
        120000));
    EXPECT_TRUE(sawTimeLeft);
    EXPECT_EQ(boxes.texts.first().toStdString(), "Do you want to open the output directory?");
    EXPECT_EQ(dlg_->ProgressLabel()->text().toStdString(), "Progress:100% ");
    EXPECT_EQ(dlg_->TimeLeftLabel()->text().toStdString(), "Time Left:00:00:00");
    EXPECT_EQ(orbi::IsStitchedFile(out_ + "long_orbivanta_0.mp4"), 1);
    EXPECT_TRUE(opened_.isEmpty()); // answered Cancel
}

TEST_F(ConverterDialogTest, StopLeavesNoOutputAndGivesTheControlsBack) {
    BoxRecorder boxes;
    Choose(media_ + "/long.mp4");
    dlg_->QualityBox()->setCurrentIndex(2);
    dlg_->OnStart();
    ASSERT_TRUE(WaitUntil([&] { return dlg_->Progress() > 0.0f; }, 30000));
    dlg_->StopButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return !dlg_->Busy() && dlg_->StartButton()->isEnabled(); }, 5000));
    Pump(200);
    EXPECT_TRUE(dlg_->AddFilesButton()->isEnabled());
    EXPECT_TRUE(dlg_->QualityBox()->isEnabled());
    EXPECT_FALSE(dlg_->StopButton()->isEnabled());
    EXPECT_TRUE(OutputFiles().empty());
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST_F(ConverterDialogTest, CloseDuringAJobAnsweredCancelKeepsItRunning) {
    Choose(media_ + "/long.mp4");
    dlg_->OnStart();
    ASSERT_TRUE(WaitUntil([&] { return dlg_->Busy(); }, 5000));
    {
        BoxRecorder boxes(QMessageBox::Cancel);
        dlg_->OnClose();
        Pump(300);
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_EQ(boxes.texts.first().toStdString(), "Do you want to cancel the stitching?");
    }
    EXPECT_TRUE(dlg_->isVisible());
    EXPECT_TRUE(dlg_->Busy());
    // OK cancels: the worker is waited for, the dialog ends, nothing is left behind.
    BoxRecorder boxes(QMessageBox::Ok);
    dlg_->OnClose();
    ASSERT_TRUE(WaitUntil([&] { return !dlg_->isVisible(); }, 5000));
    EXPECT_FALSE(dlg_->Busy());
    EXPECT_TRUE(OutputFiles().empty());
}

TEST_F(ConverterDialogTest, StitchedOrUnqualifiedInputsAreRefusedWithTheirMessage) {
    BoxRecorder boxes;
    dlg_->OnStart(); // nothing chosen yet
    const std::string stitched = out_ + "done.mp4";
    ASSERT_EQ(orbi::test::RunProcess({ORBI_CLI_PATH, "stitch", media_ + "/VID_0001.MP4", "-o", stitched}), 0);
    Choose(stitched);
    dlg_->OnStart();
    const std::string plain = home_ + "/plain.mp4";
    ASSERT_EQ(orbi::test::MakePlainVideo(plain, {2, 320, 180, 0.5, 15, false}), "");
    Choose(plain);
    dlg_->OnStart();
    // The preview refuses the plain 16:9 file as well, once its open request is handled.
    ASSERT_TRUE(WaitUntil([&] { return boxes.texts.size() == 4; }, 5000))
        << boxes.texts.join(" | ").toStdString();
    EXPECT_EQ(boxes.texts[0].toStdString(), "This file is not captured by a qualified camera!");
    EXPECT_EQ(boxes.texts[1].toStdString(), "This file is already stitched.");
    EXPECT_EQ(boxes.texts[2].toStdString(), "This file is not captured by a qualified camera!");
    EXPECT_EQ(boxes.texts[3].toStdString(), "This file is not captured by a qualified camera!");
    EXPECT_FALSE(dlg_->Busy());
}

TEST_F(ConverterDialogTest, MergeJoinsStitchedFilesAndRefusesOthersBeforeWork) {
    const std::string a = out_ + "a.mp4", b = out_ + "b's.mp4";
    ASSERT_EQ(orbi::test::RunProcess({ORBI_CLI_PATH, "stitch", media_ + "/VID_0001.MP4", "-o", a}), 0);
    ASSERT_EQ(orbi::test::RunProcess({ORBI_CLI_PATH, "stitch", media_ + "/VID_0001.MP4", "-o", b}), 0);
    EXPECT_TRUE(dlg_->MergeButton()->isVisible());
    EngineEnvironment env;
    env.instanceArguments = {"--no-audio", "--quiet"};
    CMultiCompositeDlg merge(dlg_.get(), env, QString::fromStdString(out_));
    merge.show();
    BoxRecorder boxes;
    merge.AddFiles({QString::fromStdString(a), QString::fromStdString(media_ + "/VID_0001.MP4"),
                    QString::fromStdString(b)});
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(
        boxes.texts[0].startsWith("This file is not yet stitched, please stitch firstly.\nFile Path:"));
    ASSERT_EQ(merge.List()->GetItemCount(), 2);
    // Index and path columns share the list one fifth to four fifths, so paths are readable.
    const int listWidth = merge.List()->contentsRect().width();
    EXPECT_NEAR(merge.List()->columnWidth(0), listWidth / 5, 2) << "list width " << listWidth;
    EXPECT_NEAR(merge.List()->columnWidth(1), listWidth * 4 / 5, 2) << "list width " << listWidth;
    EXPECT_EQ(merge.List()->GetItemText(1, 0).toStdString(), "002");
    merge.OnStart();
    ASSERT_TRUE(WaitUntil([&] { return boxes.texts.size() == 2; }, 60000));
    EXPECT_EQ(boxes.texts[1], "Merge file saved to: " + merge.LastOutput());
    EXPECT_EQ(boxes.captions[1].toStdString(), "Finish");
    EXPECT_EQ(orbi::IsStitchedFile(merge.LastOutput().toStdString()), 1);
    const auto one = orbi::test::ProbeEntries(a, "format", "duration");
    const auto two = orbi::test::ProbeEntries(merge.LastOutput().toStdString(), "format", "duration");
    EXPECT_NEAR(std::stod(two.at("duration")), 2 * std::stod(one.at("duration")), 0.2);
    // The list folder is gone.
    for (const auto& e : fs::directory_iterator(home_ + "/Temp")) {
        ADD_FAILURE() << "left behind: " << e.path();
    }

    // A stitched file of another picture size cannot be joined by stream copy: refused before work.
    const std::string big = home_ + "/big.mp4", bigOut = out_ + "big_s.mp4";
    ASSERT_EQ(orbi::test::MakeCameraVideo(big, {2, 960, 480, 0.5, 15, true}), "");
    ASSERT_EQ(orbi::test::RunProcess({ORBI_CLI_PATH, "stitch", big, "-o", bigOut}), 0);
    merge.AddFiles({QString::fromStdString(bigOut)});
    const auto before = OutputFiles().size();
    merge.OnStart();
    ASSERT_EQ(boxes.texts.size(), 3);
    EXPECT_TRUE(boxes.texts[2].startsWith("These files cannot be merged:\n") &&
                boxes.texts[2].contains("without re-encoding: frame size 960x480 instead of"))
        << boxes.texts[2].toStdString();
    EXPECT_FALSE(merge.Merging());
    EXPECT_EQ(OutputFiles().size(), before);
}

TEST_F(ConverterDialogTest, UploadButtonsOpenTheirPageAndHideThePanel) {
    dlg_->UploadButton()->click();
    ASSERT_TRUE(dlg_->UploadPanel()->isVisible());
    dlg_->UploadPanel()->Button(CUploadDlg::Facebook)->click();
    EXPECT_FALSE(dlg_->UploadPanel()->isVisible());
    ASSERT_EQ(opened_.size(), 1);
    EXPECT_EQ(opened_.first(), CUploadDlg::PageOf(CUploadDlg::Facebook));
    EXPECT_EQ(CUploadDlg::PageOf(CUploadDlg::Youtube).scheme(), "https");
}
