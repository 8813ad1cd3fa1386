// The Converter window end to end: the naming rule, the converter's argument vectors, time left,
// camera photo and video jobs through the real photo stitcher and libconvert.so, Stop, Close during a
// job, the stitched-file refusal, and the merge dialog. Message boxes and folder openings are recorded.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>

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
#include "skin/CVideoControl.h"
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

// Frames whose H.264 slices are wholly in the file's media data (length-prefixed NAL units, a frame
// counted at its first slice). Reads a file the muxer is still writing, whose media data runs to
// the end of the file.
int64_t FramesInFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    auto be = [](const unsigned char* p, int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | p[i];
        return v;
    };
    f.seekg(0, std::ios::end);
    const uint64_t size = f ? uint64_t(f.tellg()) : 0;
    uint64_t at = 0, end = 0;
    unsigned char h[16];
    while (at + 8 <= size) {
        f.seekg(int64_t(at));
        f.read(reinterpret_cast<char*>(h), 16);
        f.clear();
        uint64_t boxSize = be(h, 4), header = 8;
        if (boxSize == 1) {
            boxSize = be(h + 8, 8);
            header = 16;
        }
        if (std::string(reinterpret_cast<char*>(h) + 4, 4) == "mdat") {
            end = boxSize == 0 ? size : std::min(size, at + boxSize);
            at += header;
            break;
        }
        if (boxSize < header)
            return 0;
        at += boxSize;
    }
    int64_t frames = 0;
    while (end > 0 && at + 6 <= end) {
        f.seekg(int64_t(at));
        f.read(reinterpret_cast<char*>(h), 6);
        const uint64_t length = be(h, 4);
        if (!f || at + 4 + length > end)
            break;
        const int type = h[4] & 0x1F;
        if ((type == 1 || type == 5) && (h[5] & 0x80) != 0) // first_mb_in_slice == 0
            ++frames;
        at += 4 + length;
    }
    return frames;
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

TEST(ConverterFileChooser, OffersWhatCanBeStitchedAndTellsPhotosByTheirEnding) {
    const QString filter = CCompositeDlg::OpenFilter();
    for (const char* offered : {"*.jpg", "*.jpeg", "*.JPEG", "*.mp4", "*.MP4", "*.mov"}) {
        EXPECT_TRUE(filter.contains(QLatin1String(offered) + ' ') ||
                    filter.contains(QLatin1String(offered) + ')'))
            << offered;
    }
    for (const char* absent : {"*.rm", "*.flv", "*.avi", "*.wmv", "*.bmp"}) {
        EXPECT_FALSE(filter.contains(QLatin1String(absent) + ' ') ||
                     filter.contains(QLatin1String(absent) + ')'))
            << absent;
    }
    const struct {
        const char* path;
        bool photo;
    } cases[] = {{"/a/IMG.JPG", true},  {"/a/img.jpeg", true},  {"/a/IMG.JPEG", true},  {"/a/old.bmp", true},
                 {"/a/VID.MP4", false}, {"/a/jpeg.mp4", false}, {"/a/x.jpg.mov", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(CCompositeDlg::IsPhotoName(QString::fromLatin1(c.path)), c.photo) << c.path;
    }
}

TEST(StitchArguments, RangeAndQualityGiveTheConvertersVector) {
    // The whole of a 90-second video.
    const StitchSpan whole = StitchArguments::SpanOf(0, 90000, 90000);
    EXPECT_EQ(StitchArguments::ClockText(whole.startMs), "00:00:00");
    EXPECT_EQ(StitchArguments::ClockText(whole.spanMs), "00:01:30");
    // A selection cut at frames inside seconds is passed on exactly.
    const StitchSpan part = StitchArguments::SpanOf(3480, 7040, 10500);
    EXPECT_EQ(StitchArguments::ClockText(part.startMs), "00:00:03.480");
    EXPECT_EQ(StitchArguments::ClockText(part.spanMs), "00:00:03.560");
    // Ends outside the video are pulled in; an unknown end is the end of the video.
    EXPECT_EQ(StitchArguments::SpanOf(-5, 20000, 10500).spanMs, 10500);
    EXPECT_EQ(StitchArguments::SpanOf(2000, 0, 10500).spanMs, 8500);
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
    EXPECT_EQ(StitchArguments::Build(2, "in.mp4", "out.mp4", StitchArguments::SpanOf(0, 0, 0)),
              (V{"ffmpeg", "-d", "-i", "in.mp4", "-b:v", "20000k", "out.mp4"}));
}

TEST(ProgressClock, TimeLeftFollowsTheRecentRateAndNeverRunsOutBeforeTheEnd) {
    ProgressClock clock;
    clock.Start(0);
    EXPECT_EQ(ProgressClock::TimeLeftText(clock.SecondsLeft()), "Time Left:--:--:--");
    clock.Update(0.0f, 5000); // set-up: nothing written yet, nothing to measure
    clock.Update(10.0f, 10000);
    EXPECT_LT(clock.SecondsLeft(), 0) << "one reading gives no rate";
    clock.Update(20.0f, 12000); // 10 points in 2 s: 80 points take 16 s
    EXPECT_EQ(clock.SecondsLeft(), 16);
    clock.Update(20.0f, 14000); // a stall slows the measured rate: the estimate grows
    EXPECT_EQ(clock.SecondsLeft(), 32);
    // Only the last 20 s count: 1 point a second for 40 s, then 4 a second.
    clock.Start(0);
    for (int s = 1; s <= 40; ++s)
        clock.Update(float(s), s * 1000);
    for (int s = 41; s <= 50; ++s)
        clock.Update(40.0f + 4.0f * float(s - 40), s * 1000);
    // 50 points in the last 20 s (30 at 30 s to 80 at 50 s): 20 points left take 8 s.
    EXPECT_EQ(clock.SecondsLeft(), 8);
    clock.Update(99.99f, 51000);
    EXPECT_EQ(clock.SecondsLeft(), 1) << "not 0 while the job runs";
    clock.Update(100.0f, 52000);
    EXPECT_EQ(clock.SecondsLeft(), 0);
    clock.Reset();
    EXPECT_EQ(ProgressClock::TimeLeftText(clock.SecondsLeft()), "Time Left:00:00:00");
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
              orbi::test::MakeCameraVideo(media_ + "/long.mp4", {2, 1280, 640, 24.0, 30, false}).empty() &&
              orbi::test::MakeCameraVideo(media_ + "/high.mp4", {2, 1280, 640, 4.0, 25, false}).empty();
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

TEST_F(ConverterDialogTest, HighQualityProgressFollowsTheFramesWrittenAndTimeLeftNeverRunsOutEarly) {
    BoxRecorder boxes(QMessageBox::Cancel);
    Choose(media_ + "/high.mp4");
    ASSERT_TRUE(WaitUntil([&] { return dlg_->Preview()->DurationMs() > 0; }, 10000));
    // High: libx264's default lookahead holds dozens of frames, the case where counting frames handed
    // to the encoder ran far ahead of the file.
    dlg_->QualityBox()->setCurrentIndex(2);
    QElapsedTimer clock;
    clock.start();
    dlg_->OnStart();
    ASSERT_TRUE(WaitUntil([&] { return dlg_->Busy(); }, 2000));
    EXPECT_FALSE(dlg_->AddFilesButton()->isEnabled());
    EXPECT_TRUE(dlg_->StopButton()->isEnabled());
    const std::vector<std::string> args = dlg_->LastArguments();
    ASSERT_GE(args.size(), 8u);
    EXPECT_EQ(args[3], "00:00:00");
    EXPECT_EQ(args[7], "00:00:04");
    const std::string output = out_ + "high_orbivanta_0.mp4";
    EXPECT_EQ(args.back(), output);

    // Every 100 ms: the two texts and the frames in the file being written (the hidden temporary
    // beside the output, then the output itself).
    struct Reading {
        int64_t ms;
        QString progress, timeLeft;
        int64_t written;
    };
    std::vector<Reading> readings;
    while (boxes.texts.isEmpty() && clock.elapsed() < 120000) {
        Pump(100);
        std::string file = fs::exists(output) ? output : std::string();
        for (const auto& e : fs::directory_iterator(out_)) {
            if (e.path().filename().string().rfind(".high_orbivanta_0.mp4.", 0) == 0)
                file = e.path().string();
        }
        readings.push_back({clock.elapsed(), dlg_->ProgressLabel()->text(), dlg_->TimeLeftLabel()->text(),
                            file.empty() ? 0 : FramesInFile(file)});
    }
    ASSERT_FALSE(boxes.texts.isEmpty()) << "the job did not end";
    const int64_t endMs = clock.elapsed();
    EXPECT_EQ(boxes.texts.first().toStdString(), "Do you want to open the output directory?");
    const int64_t total = FramesInFile(output);
    ASSERT_GT(total, 0);
    EXPECT_EQ(orbi::test::ProbeEntries(output, "v:0", "nb_read_packets", true)["nb_read_packets"],
              std::to_string(total));

    int changes = 0;
    for (size_t i = 0; i < readings.size(); ++i) {
        const Reading& r = readings[i];
        const double shown = r.progress.mid(QStringLiteral("Progress:").size()).chopped(2).toDouble();
        const double truth = 100.0 * double(r.written) / double(total);
        const std::string at = "at " + std::to_string(r.ms) + " ms of " + std::to_string(endMs) + ": " +
                               r.progress.toStdString() + r.timeLeft.toStdString() + ", " +
                               std::to_string(r.written) + "/" + std::to_string(total) + " frames written";
        // The display changes once a second; compared when it changes, it is within 10 points.
        if (i == 0 || r.progress != readings[i - 1].progress) {
            ++changes;
            EXPECT_NEAR(shown, truth, 10.0) << at;
        }
        if (shown >= 95.0 && shown < 100.0) {
            EXPECT_LE(endMs - r.ms, endMs / 10) << "95 % shown too early " << at;
        }
        if (endMs - r.ms > 1000) {
            EXPECT_NE(r.timeLeft, "Time Left:00:00:00") << at;
        }
    }
    EXPECT_GE(changes, 4) << "the job was too short to show its progress";
    if (::testing::Test::HasFailure() || std::getenv("ORBI_TEST_SHOW_PROGRESS")) {
        for (const Reading& r : readings) {
            if (&r == &readings.front() || r.progress != (&r - 1)->progress)
                std::fprintf(stderr, "%6lld ms  %s %s  %lld/%lld frames\n", static_cast<long long>(r.ms),
                             qPrintable(r.progress), qPrintable(r.timeLeft),
                             static_cast<long long>(r.written), static_cast<long long>(total));
        }
    }
    EXPECT_EQ(dlg_->ProgressLabel()->text().toStdString(), "Progress:100% ");
    EXPECT_EQ(dlg_->TimeLeftLabel()->text().toStdString(), "Time Left:00:00:00");
    EXPECT_EQ(orbi::IsStitchedFile(output), 1);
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
    BoxRecorder boxes(QMessageBox::Cancel);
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
    // A stitched video: said so, and the merge offered (answered Cancel here).
    EXPECT_EQ(boxes.texts[1].toStdString(),
              "This file is already stitched.\nDo you want to merge it with other panorama videos?");
    EXPECT_EQ(boxes.texts[2].toStdString(), "This file is not captured by a qualified camera!");
    EXPECT_EQ(boxes.texts[3].toStdString(), "This file is not captured by a qualified camera!");

    // A stitched photo gets the stitched message as a video does; a plain 2:1 video is a panorama
    // already, not a file from the wrong camera.
    const std::string photo = out_ + "done.jpg";
    ASSERT_EQ(orbi::test::RunProcess({ORBI_CLI_PATH, "stitch", media_ + "/IMG_0002.JPG", "-o", photo}), 0);
    Choose(photo);
    dlg_->OnStart();
    const std::string pano = home_ + "/pano.mp4";
    ASSERT_EQ(orbi::test::MakePlainVideo(pano, {2, 320, 160, 0.5, 15, false}), "");
    Choose(pano);
    dlg_->OnStart();
    ASSERT_TRUE(WaitUntil([&] { return boxes.texts.size() >= 6; }, 5000))
        << boxes.texts.join(" | ").toStdString();
    EXPECT_EQ(boxes.texts[4].toStdString(), "This file is already stitched.");
    EXPECT_EQ(boxes.texts[5].toStdString(),
              "This file is already a 2:1 panorama: it needs no stitching and plays as it is.");

    // A camera file into a folder that is gone: refused at Start, before any work.
    Choose(media_ + "/VID_0001.MP4");
    dlg_->SetOutputFolder(QString::fromStdString(home_ + "/gone/"));
    dlg_->OnStart();
    Pump(100);
    ASSERT_EQ(boxes.texts.size(), 7) << boxes.texts.join(" | ").toStdString();
    EXPECT_EQ(boxes.texts[6].toStdString(), "Failed to create output file.");
    EXPECT_FALSE(dlg_->Busy());
    EXPECT_TRUE(dlg_->StartButton()->isEnabled());
}

TEST_F(ConverterDialogTest, AStitchedVideoCanGoStraightToTheMerge) {
    const std::string stitched = out_ + "done.mp4";
    ASSERT_EQ(orbi::test::RunProcess({ORBI_CLI_PATH, "stitch", media_ + "/VID_0001.MP4", "-o", stitched}), 0);
    Choose(stitched);
    BoxRecorder boxes(QMessageBox::Ok);
    int listed = -1;
    QTimer::singleShot(500, [&] {
        ASSERT_NE(dlg_->MergeDialog(), nullptr);
        listed = dlg_->MergeDialog()->List()->GetItemCount();
        dlg_->MergeDialog()->close();
    });
    dlg_->OnStart(); // returns when the merge window closes
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(dlg_->MergeDialog(), nullptr);
    EXPECT_FALSE(dlg_->Busy());
}

TEST(ConverterWindow, MinimisingItLeavesThePlayerOnScreenAndThePlayerBringsItBack) {
    QWidget player;
    player.resize(800, 450);
    player.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&player));
    EngineEnvironment env;
    env.instanceArguments = {"--no-audio", "--quiet"};
    CCompositeDlg dlg(&player, env, QDir::tempPath() + "/");
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.findChild<CButtonEx*>("min")->click();
    Pump(200);
    EXPECT_TRUE(dlg.isMinimized());
    EXPECT_FALSE(player.isMinimized());
    EXPECT_TRUE(player.isVisible());
    // The player is activated (the user clicks it): the Converter is back.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&player, &activate);
    Pump(100);
    EXPECT_FALSE(dlg.isMinimized());
}

TEST_F(ConverterDialogTest, ThePhotoPreviewComesBackAfterTheMergeWindow) {
    // Opening the merge window stops the preview; a stopped picture would keep showing whatever
    // covered it, so the input is shown again when the merge window closes.
    Choose(media_ + "/IMG_0002.JPG");
    ASSERT_TRUE(WaitUntil([&] { return dlg_->Preview()->PhotoRedrawing(); }, 10000));
    bool merged = false;
    QTimer::singleShot(500, [&] {
        if (dlg_->MergeDialog() != nullptr) {
            merged = true;
            EXPECT_FALSE(dlg_->Preview()->PhotoRedrawing());
            dlg_->MergeDialog()->close();
        }
    });
    dlg_->MergeButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return merged && dlg_->MergeDialog() == nullptr; }, 5000));
    EXPECT_EQ(dlg_->Preview()->Path().toStdString(), media_ + "/IMG_0002.JPG");
    // Drawn again, not left as it was.
    EXPECT_TRUE(WaitUntil([&] { return dlg_->Preview()->PhotoRedrawing(); }, 3000));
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
    EXPECT_EQ(boxes.captions[2].toStdString(), "Error");
    EXPECT_FALSE(merge.Merging());
    EXPECT_EQ(OutputFiles().size(), before);
}

TEST_F(ConverterDialogTest, MergeTakesVideosMarkedAsPanoramasEitherWay) {
    // One stitched file, twice over with one of its two marks made unreadable (the box renamed to
    // "free", which readers skip): version-2 metadata alone, and the version-1 box alone.
    const std::string stitched = home_ + "/s.mp4", v2 = out_ + "v2only.mp4", v1 = out_ + "v1only.mp4";
    ASSERT_EQ(orbi::test::RunProcess({ORBI_CLI_PATH, "stitch", media_ + "/VID_0001.MP4", "-o", stitched}), 0);
    std::string bytes = ReadText(stitched);
    auto renamed = [&bytes](std::initializer_list<std::string> types) {
        std::string b = bytes;
        for (const std::string& t : types) {
            const size_t at = b.find(t);
            EXPECT_NE(at, std::string::npos) << t;
            if (at != std::string::npos)
                b.replace(at, 4, "free");
        }
        return b;
    };
    std::ofstream(v2, std::ios::binary) << renamed({std::string("uuid\xFF\xCC\x82\x63", 8)});
    std::ofstream(v1, std::ios::binary) << renamed({"st3d", "sv3d"});
    ASSERT_EQ(orbi::IsStitchedFile(v2), 0);
    ASSERT_EQ(orbi::IsStitchedFile(v1), 1);
    ASSERT_EQ(ReadText(v1).find("sv3d"), std::string::npos);
    // A 2:1 video without either mark is not taken for a panorama.
    const std::string plain = home_ + "/plain21.mp4";
    ASSERT_EQ(orbi::test::MakePlainVideo(plain, {2, 640, 320, 1.0, 15, true}), "");

    CMultiCompositeDlg merge(dlg_.get(), {}, QString::fromStdString(out_));
    merge.show();
    BoxRecorder boxes;
    merge.AddFiles({QString::fromStdString(v2), QString::fromStdString(plain), QString::fromStdString(v1)});
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].endsWith(QString::fromStdString(plain))) << boxes.texts[0].toStdString();
    ASSERT_EQ(merge.List()->GetItemCount(), 2);
    merge.OnStart();
    ASSERT_TRUE(WaitUntil([&] { return boxes.texts.size() == 2; }, 60000));
    ASSERT_EQ(boxes.texts[1], "Merge file saved to: " + merge.LastOutput()) << boxes.texts[1].toStdString();
    // The result carries both marks, as every merge does.
    EXPECT_EQ(orbi::IsStitchedFile(merge.LastOutput().toStdString()), 1);
    EXPECT_NE(orbi::test::ProbeVideoStreamText(merge.LastOutput().toStdString()).find("Spherical"),
              std::string::npos);
}

TEST_F(ConverterDialogTest, UploadPanelShowsAboveAPlayingPreviewAndItsButtonsOpenTheirPage) {
    // With a file loaded the preview's video surface (a native window) covers the middle of the
    // window, where the panel opens: the panel must be on screen above it, not merely "visible".
    Choose(media_ + "/VID_0001.MP4");
    ASSERT_TRUE(WaitUntil([&] { return dlg_->Preview()->DurationMs() > 0; }, 10000));
    Pump(500);
    dlg_->UploadButton()->click();
    ASSERT_TRUE(dlg_->UploadPanel()->isVisible());
    Pump(300);
    CUploadDlg* panel = dlg_->UploadPanel();
    const QRect inPreview(dlg_->Preview()->mapTo(dlg_.get(), QPoint(13, 20)), QSize(614, 300));
    ASSERT_TRUE(inPreview.contains(panel->geometry())) << "the panel no longer opens over the preview";
    // Its plain background below the buttons, as the screen shows it.
    const QPoint probe = panel->mapToGlobal(QPoint(panel->width() / 2, panel->height() - 20));
    const QImage shot =
        QGuiApplication::primaryScreen()->grabWindow(0, probe.x() - 2, probe.y() - 2, 5, 5).toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(QColor(shot.pixel(2, 2)), QColor(237, 237, 237)) << "the preview covers the panel";
    dlg_->UploadPanel()->Button(CUploadDlg::Facebook)->click();
    EXPECT_FALSE(dlg_->UploadPanel()->isVisible());
    ASSERT_EQ(opened_.size(), 1);
    EXPECT_EQ(opened_.first(), CUploadDlg::PageOf(CUploadDlg::Facebook));
    EXPECT_EQ(CUploadDlg::PageOf(CUploadDlg::Youtube).scheme(), "https");
}

namespace {

// Mean absolute difference of the grey levels of two equal-sized pictures, 0..255.
double MeanDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull())
        return 255.0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    return sum / (a.width() * a.height());
}

} // namespace

TEST_F(ConverterDialogTest, ThePreviewTurnsWithTheCameraOrientation) {
    // The stitch turns the panorama by the chosen orientation; the preview has to show the same turn
    // rather than the camera's picture as it was taken.
    Choose(media_ + "/IMG_0002.JPG");
    ASSERT_TRUE(WaitUntil([&] { return dlg_->Preview()->PhotoRedrawing(); }, 10000));
    auto grab = [&] {
        QWidget* surface = dlg_->Preview()->Surface();
        const QPoint at = surface->mapToGlobal(QPoint(0, 0));
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, at.x(), at.y(), surface->width(), surface->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    QImage up;
    // The first drawn picture, once two grabs in a row agree.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const QImage previous = up;
            up = grab();
            return qGray(up.pixel(up.width() / 2, up.height() / 2)) > 0 && MeanDifference(previous, up) < 1.0;
        },
        10000));
    QImage right, down;
    dlg_->SetRotation(90);
    EXPECT_EQ(dlg_->Preview()->Engine().StitchRotation(), 90);
    EXPECT_TRUE(WaitUntil([&] { return MeanDifference(up, right = grab()) > 8.0; }, 5000))
        << "RIGHT left the preview as it was";
    dlg_->SetRotation(180);
    EXPECT_TRUE(WaitUntil([&] { return MeanDifference(right, down = grab()) > 8.0; }, 5000));
    EXPECT_GT(MeanDifference(up, down), 8.0);
    // Back to UP: the picture as it was first shown.
    dlg_->SetRotation(0);
    EXPECT_TRUE(WaitUntil([&] { return MeanDifference(up, grab()) < 1.0; }, 5000));
}
