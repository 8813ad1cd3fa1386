/*
 * Drives the transcode dialog in-process through its Qt widgets. The Dialog fixture builds and
 * shows CTranscodeDlg, and a hook on AppMessageBox records each message and returns a chosen
 * answer, so no real message box appears. The settings tests change widgets and read back
 * ReadSettings, the built chain, labels and which widgets are enabled. The job tests make clips
 * with ffmpeg, start the session and pump the event loop with WaitUntil until the engine state
 * returns to None. They then check the row status, the output through ffprobe, and that the folder
 * holds nothing extra. NoticeWatch sees the session's notices before the dialog handles them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "converter/CTranscodePreviewDlg.h"
#include "skin/AppMessageBox.h"
#include "skin/AppMessages.h"
#include "skin/CArcComboBox.h"
#include "skin/CArcEdit.h"
#include "skin/CButtonEx.h"
#include "skin/CListCtrlCl.h"
#include "skin/CMessageEvent.h"
#include "skin/CTabCtrlEx.h"
#include "support/EventLoopWait.h"
#include "support/MediaFolder.h"
#include "support/TestClip.h"
#include "transcode/CNormaSetAudioCodecDlg.h"
#include "transcode/CNormalSetResolutionDlg.h"
#include "transcode/CNormalSetSubtitleDlg.h"
#include "transcode/CNormalSetVideoCodecDlg.h"
#include "transcode/CSpinCtrl.h"
#include "transcode/CTranscodeAudioDlg.h"
#include "transcode/CTranscodeDlg.h"
#include "transcode/CTranscodeNormalsetDlg.h"
#include "transcode/CTranscodeSubtitleDlg.h"
#include "transcode/CTranscodeVideoDlg.h"

namespace fs = std::filesystem;

namespace {

// Watches the notices the session posts to the dialog before the dialog handles them.
class NoticeWatch : public QObject {
public:
    // Only events after construction are seen, so each job makes its own watch before OnStart.
    explicit NoticeWatch(CTranscodeDlg* dlg) : m_dlg(dlg) { dlg->installEventFilter(this); }
    // Returns false so every event still reaches the dialog; the filter only observes.
    bool eventFilter(QObject*, QEvent* e) override {
        if (CMessageEvent* m = CMessageEvent::Cast(e)) {
            if (m->Message() == orbi::app::UM_POSITION) {
                // Keeps the highest LParam of any UM_POSITION notice, so a later lower value
                // cannot hide how far progress got.
                bestPercent = std::max(bestPercent, static_cast<int>(m->LParam()));
            } else if (m->Message() == orbi::app::UM_ENGINE_NOTIFY && m->WParam() == 1258) {
                // Reads row 0's status as the notice arrives, before the dialog's own handler has
                // run.
                statusBeforeEnd = m_dlg->JobList()->GetItemText(0, 0);
                ended = true;
            }
        }
        return false;
    }
    int bestPercent = 0;
    QString statusBeforeEnd;
    bool ended = false;

private:
    CTranscodeDlg* m_dlg;
};

// The hook is installed before the dialog exists, so messages shown while it is built are captured
// too.
struct Dialog {
    Dialog() {
        orbi::app::AppMessageBox::setHook(
            [this](const QString& text, const QString&, QMessageBox::StandardButtons) {
                messages << text;
                // answer is read at call time, so a test can change it between one prompt and the
                // next.
                return answer;
            });
        dlg = std::make_unique<CTranscodeDlg>();
        dlg->show();
        // Runs pending events so that show() has taken effect before the test reads visibility.
        QApplication::processEvents();
    }
    ~Dialog() {
        // The dialog is reset first, while the hook, which captures this, is still installed.
        dlg.reset();
        orbi::app::AppMessageBox::setHook({});
    }
    CTranscodeNormalsetDlg* General() const { return dlg->GeneralPage(); }
    CNormalSetVideoCodecDlg* VideoCodec() const { return dlg->VideoPage()->CodecPage(); }
    CNormalSetResolutionDlg* Resolution() const { return dlg->VideoPage()->ResolutionPage(); }
    CNormaSetAudioCodecDlg* AudioCodec() const { return dlg->AudioPage()->CodecPage(); }
    // Column 0 of the job list holds each row's status text.
    QString Status(int row) const { return dlg->JobList()->GetItemText(row, 0); }
    std::unique_ptr<CTranscodeDlg> dlg;
    QStringList messages;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
};

TEST(TranscodeDialog, StartUpSettingsGiveTheDefaultChain) {
    Dialog d;
    // Spaces around the output text are dropped, as the dst in the expected chain shows.
    d.General()->OutputEdit()->setText("  /v/out.mp4 ");
    EXPECT_EQ(TranscodeChain::Build(d.dlg->ReadSettings()),
              "--sout=#transcode{vcodec=h264,acodec=mp3,ab=128,channels=2,samplerate=44100}"
              ":std{access=file,mux=mp4,dst=\"/v/out.mp4\"}");
    EXPECT_EQ(d.dlg->StatusLabel()->text(), QString::fromUtf8("无任务"));
    EXPECT_EQ(d.dlg->ProgressLabel()->text(), QString::fromUtf8("当前进度0%"));
    EXPECT_EQ(d.dlg->PageTab()->count(), 4);
    EXPECT_TRUE(d.General()->isVisible());
    EXPECT_FALSE(d.dlg->VideoPage()->isVisible());
    EXPECT_EQ(d.dlg->JobList()->columnCount(), 6);
    EXPECT_FALSE(d.dlg->Button(1048)->isEnabled());
    EXPECT_FALSE(d.dlg->Button(1075)->isEnabled());
    EXPECT_EQ(d.dlg->VideoPage()->FilterPage()->List()->count(), 37);
    // Choosing tab index 2 shows the audio page and hides the general page.
    d.dlg->PageTab()->setCurrentIndex(2);
    EXPECT_TRUE(d.dlg->AudioPage()->isVisible());
    EXPECT_FALSE(d.General()->isVisible());
}

TEST(TranscodeDialog, SpinStepsWriteTheTextsTheChainReads) {
    Dialog d;
    CSpinCtrl* width = d.Resolution()->WidthSpin();
    // Each width step is 8 px. Stepping back to position 0 shows the automatic text and reads as
    // width 0.
    width->Step(1);
    EXPECT_EQ(d.Resolution()->WidthEdit()->text(), "8 px");
    EXPECT_EQ(d.dlg->ReadSettings().width, 8);
    width->Step(-1);
    EXPECT_EQ(d.Resolution()->WidthEdit()->text(), QString::fromUtf8("自动"));
    EXPECT_EQ(d.dlg->ReadSettings().width, 0);
    // Position 99 plus one step is 100, and 100 × 8 gives 800 px.
    width->SetPos(99);
    width->Step(1);
    EXPECT_EQ(d.dlg->ReadSettings().width, 800);

    // The bitrate works the same way: 100 × 16 gives 1600 kb/s.
    d.VideoCodec()->BitrateSpin()->SetPos(99);
    d.VideoCodec()->BitrateSpin()->Step(1);
    EXPECT_EQ(d.VideoCodec()->BitrateEdit()->text(), "1600 kb/s");
    d.VideoCodec()->FrameRateSpin()->SetPos(24);
    d.VideoCodec()->FrameRateSpin()->Step(1);
    EXPECT_EQ(d.VideoCodec()->FrameRateEdit()->text(), QString::fromUtf8("25.00 帧/秒"));
    // Channels start at 2, as the default chain shows, so one step down gives 1.
    d.AudioCodec()->ChannelsSpin()->Step(-1);
    EXPECT_EQ(d.AudioCodec()->ChannelsEdit()->text(), "1");
    d.Resolution()->ScaleCombo()->setCurrentText("0.5");
    d.General()->OutputEdit()->setText("/v/o.mp4");
    // vb, fps and scale follow vcodec in that order. The width of 800 is missing because scale 0.5
    // takes its place.
    EXPECT_EQ(
        TranscodeChain::Build(d.dlg->ReadSettings()),
        "--sout=#transcode{vcodec=h264,vb=1600,fps=25.000000,scale=0.500000,acodec=mp3,ab=128,channels=1,"
        "samplerate=44100}:std{access=file,mux=mp4,dst=\"/v/o.mp4\"}");
}

TEST(TranscodeDialog, BoxesEnableAndGreyWithoutChangingWhatIsRead) {
    Dialog d;
    CTranscodeVideoDlg* video = d.dlg->VideoPage();
    CTranscodeAudioDlg* audio = d.dlg->AudioPage();
    CTranscodeSubtitleDlg* subs = d.dlg->SubtitlePage();

    // With keep on, turning video off greys the codec page and disables keep. Turning video back
    // on still leaves the sub-pages locked until keep is cleared.
    video->KeepBox()->setChecked(true);
    video->VideoBox()->setChecked(false);
    EXPECT_FALSE(video->CodecPage()->isEnabled());
    EXPECT_EQ(video->Background(), CTranscodeVideoDlg::Off());
    EXPECT_FALSE(video->KeepBox()->isEnabled());
    video->VideoBox()->setChecked(true);
    EXPECT_FALSE(video->CodecPage()->isEnabled()) << "the kept track still locks the sub-pages";
    video->KeepBox()->setChecked(false);
    EXPECT_TRUE(video->ResolutionPage()->isEnabled());
    EXPECT_EQ(video->ResolutionPage()->Background(), CTranscodePage::White());

    // Keeping audio greys its codec page, but AudioOn stays true.
    audio->KeepBox()->setChecked(true);
    EXPECT_FALSE(audio->CodecPage()->isEnabled());
    EXPECT_EQ(audio->CodecPage()->Background(), CTranscodePage::Grey());
    EXPECT_TRUE(audio->AudioOn());
    EXPECT_TRUE(d.dlg->ReadSettings().audioOn) << "keeping the track still sends the audio settings";
    audio->AudioBox()->setChecked(false);
    EXPECT_FALSE(audio->KeepBox()->isEnabled());

    EXPECT_FALSE(subs->CodecCombo()->isEnabled());
    subs->SubtitleBox()->setChecked(true);
    EXPECT_TRUE(subs->CodecCombo()->isEnabled());
    EXPECT_TRUE(subs->OverlayBox()->isEnabled());
    // With overlay checked, unchecking subtitles disables overlay and removes scodec from the
    // chain, even though overlay stays checked.
    subs->OverlayBox()->setChecked(true);
    subs->SubtitleBox()->setChecked(false);
    EXPECT_FALSE(subs->OverlayBox()->isEnabled());
    EXPECT_EQ(TranscodeChain::Build(d.dlg->ReadSettings()).find("scodec"), std::string::npos);

    EXPECT_FALSE(d.General()->SubtitleEdit()->isEnabled());
    d.General()->SubtitleBox()->setChecked(true);
    EXPECT_TRUE(d.General()->SubtitleEdit()->isEnabled());
    EXPECT_TRUE(d.General()->SubtitleBrowse()->isEnabled());
}

TEST(TranscodeDialog, SaveFilterFollowsTheContainerAndCancelKeepsTheEdit) {
    Dialog d;
    QString seenFilter;
    QString answer = "/v/movie";
    // The lambda captures answer by reference, so each BrowseOutput returns its current value; an
    // empty value stands for Cancel.
    d.General()->SetSaveChooser([&](QWidget*, const QString& filter) {
        seenFilter = filter;
        return answer;
    });
    d.General()->ContainerCombo()->setCurrentText("WebM");
    d.General()->BrowseOutput();
    EXPECT_EQ(seenFilter, QString::fromUtf8("容器(*.webm);;All File(*.*)"));
    // The container's extension is added to a name chosen without one, so /v/movie becomes
    // /v/movie.webm.
    EXPECT_EQ(d.General()->OutputPath(), "/v/movie.webm");
    // An empty answer leaves the edit as it was.
    answer.clear();
    d.General()->BrowseOutput();
    EXPECT_EQ(d.General()->OutputPath(), "/v/movie.webm");
    EXPECT_FALSE(d.General()->NameTaken());

    // The chooser asks nothing about an existing file; the page says at once that the name is taken.
    orbi::test::MediaFolder media;
    const std::string taken = media.Path("taken.mp4");
    // Creating the file lets the page's check find the name already in use.
    std::ofstream(taken) << "x";
    answer = QString::fromStdString(taken);
    d.General()->BrowseOutput();
    EXPECT_TRUE(d.General()->NameTaken());
    EXPECT_TRUE(d.General()->findChild<QLabel*>("nameTaken")->isVisible());
    // Editing the text checks the name again at once, without going through Browse.
    d.General()->OutputEdit()->setText(QString::fromStdString(media.Path("free.mp4")));
    EXPECT_FALSE(d.General()->NameTaken());

    // When several files are chosen, only the first is used.
    d.General()->SetOpenChooser([](QWidget*, const QString&) { return QStringList{"/s/a.srt", "/s/b.srt"}; });
    d.General()->BrowseSubtitle();
    EXPECT_EQ(d.General()->SubtitleFile(), "/s/a.srt");
}

// Sizes are shown in MiB. Below 1 MiB they have two decimals, and any non-zero size shows at least
// 0.01; 1048575 bytes rounds to 1.00. From 1 MiB up they are whole numbers, so 3 GiB gives 3072.
TEST(TranscodeDialog, SizesAndTheAddFilter) {
    const struct {
        qint64 bytes;
        const char* text;
    } sizes[] = {{0, "0"},          {1, "0.01"},    {367001, "0.35"},
                 {1048575, "1.00"}, {1048576, "1"}, {3ll << 30, "3072"}};
    for (const auto& c : sizes) {
        EXPECT_EQ(CTranscodeDlg::SizeText(c.bytes), c.text) << c.bytes;
    }
    // Each pattern must appear after a space, so it is a separate entry in the filter.
    for (const char* pattern : {"*.mkv", "*.webm", "*.ts", "*.mov", "*.avi", "*.mp4"}) {
        EXPECT_TRUE(CTranscodeDlg::AddFilter().contains(QString(" ") + pattern)) << pattern;
    }
}

TEST(TranscodeDialog, JobListRowsAndStartRefusals) {
    orbi::test::MediaFolder media;
    const std::string big = media.Path("big.mov");
    { std::ofstream(big, std::ios::binary).put('x'); }
    // 3ull keeps the shift out of int, where 3 << 30 = 3221225472 would not fit.
    fs::resize_file(big, 3ull << 30); // sparse: 3 GiB of nothing
    const std::string clip = media.Path("wide.mp4");
    // A 640x320 clip at 25 fps lasting 0.2 s, with every other TestClip field at its default.
    ASSERT_EQ(orbi::test::MakeTestClip(clip, {640, 320, 0.2, 25}), "");
    Dialog d;
    // The chooser returns a large file, two missing paths (one without an extension) and a real
    // clip, in that order, so rows 0 to 3 follow that order.
    d.dlg->SetFileChooser([&](QWidget*, const QString&) {
        return QStringList{QString::fromStdString(big), "/no/such/clip.mp4", "/no/such/noext",
                           QString::fromStdString(clip)};
    });
    d.dlg->OnAdd();
    CListCtrlCl* list = d.dlg->JobList();
    ASSERT_EQ(list->GetItemCount(), 4);
    // Row 0's columns hold status, name, picture size (empty here), size in MiB, extension and the
    // full path.
    const QStringList row0 = {QString::fromUtf8("未转换"), "big.mov", "", "3072", "mov",
                              QString::fromStdString(big)};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(list->GetItemText(0, c), row0[c]) << c;
    }
    EXPECT_EQ(list->GetItemText(3, 2), "640*320") << "a video shows its own picture size";
    EXPECT_NE(list->GetItemText(3, 3), "0") << "a file under 1 MB has a size";
    EXPECT_EQ(list->item(0, 5)->toolTip(), QString::fromStdString(big)) << "the whole path is at hand";
    EXPECT_EQ(list->item(0, 1)->toolTip(), QString::fromStdString(big));
    EXPECT_EQ(list->textElideMode(), Qt::ElideMiddle);
    EXPECT_EQ(list->GetItemText(1, 3), "") << "unreadable file: no size";
    // Without a dot, the whole name goes into the extension column.
    EXPECT_EQ(list->GetItemText(2, 4), "noext");
    EXPECT_TRUE(d.dlg->Button(1048)->isEnabled());

    // Start is refused three times in turn: with no row selected, with no output path, and with an
    // output that already exists. Each refusal adds one message and starts nothing.
    d.dlg->OnStart();
    ASSERT_EQ(d.messages.size(), 1);
    EXPECT_EQ(d.messages.last(), QString::fromUtf8("请选择需要转换的视频!"));
    list->SetSelectedRow(0);
    d.dlg->OnStart();
    EXPECT_EQ(d.messages.last(), QString::fromUtf8("请选择保存路径!"));
    const std::string taken = media.Path("taken.mp4");
    std::ofstream(taken) << "precious";
    d.General()->OutputEdit()->setText(QString::fromStdString(taken));
    d.dlg->OnStart();
    EXPECT_EQ(d.messages.size(), 3);
    EXPECT_EQ(d.dlg->Session().State(), EngineState::None);
    // The existing file keeps its 8 bytes ("precious"), so the refused start did not truncate it.
    EXPECT_EQ(fs::file_size(taken), 8u);

    // Delete removes the selected row. Empty removes every row and disables both buttons again.
    d.dlg->OnDelete();
    EXPECT_EQ(list->GetItemCount(), 3);
    d.dlg->OnEmpty();
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_FALSE(d.dlg->Button(1048)->isEnabled());
    EXPECT_FALSE(d.dlg->Button(1075)->isEnabled());

    // AddFirstJob puts open.mp4 on top and selects it. A later AddFirstJob with an already listed
    // path neither adds nor moves a row, so two rows remain and row 0 stays selected.
    d.dlg->AddFirstJob("/v/open.mp4");
    d.dlg->AddFiles({"/v/second.mp4"});
    d.dlg->AddFirstJob("/v/second.mp4");
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(0, 1), "open.mp4");
    EXPECT_EQ(list->GetSelectedRow(), 0);
}

// ffprobe's "key=value" lines for the first video stream and the container.
std::string Probe(const std::string& path) {
    // Single-quotes the path for the shell and writes each embedded ' as '\'' (close, escaped
    // quote, reopen). Spaces, double quotes and braces then reach ffprobe as they are.
    std::string quoted = "'";
    for (char c : path) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    quoted += "'";
    const std::string command = "ffprobe -v error -select_streams v:0 -show_entries "
                                "stream=width,height:format=format_name -of default=nw=1 " +
                                quoted + " 2>&1";
    std::string out;
    // If popen fails, the result is empty and the find checks on it fail.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            out += buffer;
        }
        ::pclose(pipe);
    }
    return out;
}

std::size_t Entries(const std::string& dir) {
    // Counts every entry in the folder; with no error_code passed, an unreadable folder throws.
    return std::distance(fs::directory_iterator(dir), fs::directory_iterator());
}

// A clip of the moving test pattern with a 440 Hz sound track.
std::string Clip(orbi::test::MediaFolder& media, const std::string& name, int seconds, int width,
                 int height) {
    // Sets size, length and 25 fps through the TestClip constructor, then adds the AAC sine track.
    orbi::test::TestClip clip{width, height, double(seconds), 25};
    clip.audio = true;
    const std::string out = media.Path(name);
    // An empty result means ffmpeg failed; callers assert on it.
    return orbi::test::MakeTestClip(out, clip).empty() ? out : std::string();
}

TEST(TranscodeDialogJobs, ClipsBecomeMp4AndMatroskaWithTheChosenWidth) {
    orbi::test::MediaFolder media;
    const std::string clip = Clip(media, "in.mp4", 3, 320, 160);
    ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the clip";
    // The folder name contains a comma, a brace, a colon, an equals sign, a double quote and a
    // single quote, so dst quoting is checked all the way to the file system.
    const fs::path outDir = fs::path(media.Dir()) / "out, dir}: =\"q'";
    fs::create_directory(outDir);
    Dialog d;
    d.dlg->AddFiles({QString::fromStdString(clip)});
    const struct {
        const char* container;
        const char* name;
        const char* format;
    } cases[] = {{"MP4/MOV", "a}b,c:d=e.mp4", "format_name=mov"},
                 {"MKV", "clip \"2\".mkv", "format_name=matroska"}};
    // One dialog runs both jobs in turn, so the second job also shows that a finished session can
    // start again.
    for (const auto& c : cases) {
        const std::string out = (outDir / c.name).string();
        // Each run selects row 0 again and sets the width through its display text, which
        // ReadSettings reads as 160.
        d.dlg->JobList()->SetSelectedRow(0);
        d.General()->ContainerCombo()->setCurrentText(c.container);
        d.Resolution()->WidthEdit()->setText("160 px");
        d.General()->OutputEdit()->setText(QString::fromStdString(out));
        // A fresh watch for each job means ended and bestPercent describe only that job.
        NoticeWatch watch(d.dlg.get());
        d.dlg->OnStart();
        // Waits up to 60 s until the end notice has been seen and the session state is None.
        ASSERT_TRUE(orbi::test::WaitUntil(
            [&] { return watch.ended && d.dlg->Session().State() == EngineState::None; }, 60000));
        EXPECT_EQ(d.Status(0), CTranscodeDlg::StatusDone()) << d.messages.join("\n").toStdString();
        // The row still showed the running status when the end notice arrived; the done status is
        // set after it.
        EXPECT_EQ(watch.statusBeforeEnd, CTranscodeDlg::StatusRunning());
        EXPECT_GE(watch.bestPercent, 50) << "progress followed the job to its end";
        // After the end, the progress label shows its finished text at 0%, whatever bestPercent
        // reached.
        EXPECT_EQ(d.dlg->ProgressLabel()->text(), QString::fromUtf8("完成0%"));
        EXPECT_TRUE(d.dlg->JobList()->isEnabled());
        EXPECT_TRUE(d.General()->NameTaken()) << "the finished file holds the name now";
        const std::string probe = Probe(out);
        EXPECT_NE(probe.find(c.format), std::string::npos) << probe;
        EXPECT_NE(probe.find("width=160"), std::string::npos) << probe;
        EXPECT_TRUE(d.messages.isEmpty()) << d.messages.join("\n").toStdString();
    }
    // Only the two outputs remain, so no working file from either job was left.
    EXPECT_EQ(Entries(outDir.string()), 2u) << "no working files are left behind";
}

// The longest time the event loop went without running a 5 ms timer while `action` ran in it.
double LongestBlockSeconds(const std::function<void()>& action, int watchMs) {
    // A 5 ms timer records the largest gap between its ticks while action runs inside the pumped
    // loop. For example, if action blocks for 300 ms, one gap is about 300 ms and the result is
    // about 0.3.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(5);
    // Running action 50 ms in gives the timer time to tick steadily before the measurement that
    // matters.
    QTimer::singleShot(50, action);
    orbi::test::Pump(watchMs);
    tick.stop();
    return longest / 1000.0;
}

TEST(TranscodeDialogJobs, PauseResumeAndAStopThatDoesNotBlock) {
    orbi::test::MediaFolder media;
    const std::string clip = Clip(media, "long.mp4", 20, 1280, 640);
    ASSERT_FALSE(clip.empty());
    Dialog d;
    d.dlg->AddFiles({QString::fromStdString(clip)});
    d.dlg->JobList()->SetSelectedRow(0);
    // Sends the row-click notice directly to the dialog, which loads row 0's clip into the
    // preview.
    CMessageEvent::Send(d.dlg.get(), UM_LIST_ROW_CLICK, 0, 0);
    EXPECT_EQ(d.dlg->Preview()->Path(), QString::fromStdString(clip)) << "a clicked row plays in the preview";
    const fs::path out = fs::path(media.Dir()) / "sub" / "stopped.mp4";
    fs::create_directory(out.parent_path());
    d.General()->OutputEdit()->setText(QString::fromStdString(out.string()));
    // Pausing right after Start keeps the 20 s clip running when the checks below are made.
    d.dlg->OnStart();
    d.dlg->OnPause();
    EXPECT_EQ(d.dlg->Session().State(), EngineState::Paused);
    ASSERT_TRUE(orbi::test::WaitUntil([&] { return d.Status(0) == CTranscodeDlg::StatusRunning(); }, 20000));
    EXPECT_FALSE(d.dlg->JobList()->isEnabled());
    EXPECT_EQ(d.dlg->StatusLabel()->text(),
              QString::fromUtf8("当前正在转换：") + QString::fromStdString(clip));
    const std::string chain = d.dlg->LastChain();
    // Start while paused resumes without building a new chain; a second Start while playing
    // changes nothing.
    d.dlg->OnStart();
    EXPECT_EQ(d.dlg->Session().State(), EngineState::Playing);
    EXPECT_EQ(d.dlg->LastChain(), chain) << "resuming builds no new chain";
    d.dlg->OnStart();
    EXPECT_EQ(d.dlg->Session().State(), EngineState::Playing);
    // Gives the job 300 ms of running so that Stop meets an encoder that is working.
    orbi::test::Pump(300);
    ASSERT_EQ(d.dlg->Session().State(), EngineState::Playing) << "the job is still running";

    // Stop returns at once; the encoder winds down on its worker.
    const double blocked = LongestBlockSeconds([&] { d.dlg->OnStop(); }, 400);
    // Fewer than 0.2 s without a tick means Stop gave control back to the event loop quickly. The
    // value is also recorded as a gtest property.
    EXPECT_LT(blocked, 0.2) << "the user-interface thread was blocked during Stop";
    ::testing::Test::RecordProperty("longest_block_during_stop_ms", int(blocked * 1000));
    EXPECT_EQ(d.dlg->Session().State(), EngineState::None);
    EXPECT_EQ(d.Status(0), CTranscodeDlg::StatusStopped());
    EXPECT_EQ(d.dlg->ProgressLabel()->text(), QString::fromUtf8("完成0%"));
    EXPECT_TRUE(d.dlg->JobList()->isEnabled());
    // The folder can only be checked for leftovers once WindingDown is 0.
    ASSERT_TRUE(orbi::test::WaitUntil([&] { return d.dlg->Session().WindingDown() == 0; }, 20000));
    EXPECT_EQ(Entries(out.parent_path().string()), 0u) << "neither the output nor its working file remains";
    // The stopped job's late end must not replace the stopped status.
    EXPECT_EQ(d.Status(0), CTranscodeDlg::StatusStopped()) << "the stopped job's end changes nothing";
}

TEST(TranscodeDialogJobs, AFailedJobShowsFailedWithItsReason) {
    orbi::test::MediaFolder media;
    const std::string clip = Clip(media, "in.mp4", 1, 320, 160);
    ASSERT_FALSE(clip.empty());
    Dialog d;
    d.dlg->AddFiles({QString::fromStdString(clip)});
    d.dlg->JobList()->SetSelectedRow(0);
    // WebM holds no H.264, the start-up codec.
    d.General()->ContainerCombo()->setCurrentText("WebM");
    const std::string out = media.Path("out.webm");
    d.General()->OutputEdit()->setText(QString::fromStdString(out));
    d.dlg->OnStart();
    // The failure brings the session state back to None.
    ASSERT_TRUE(orbi::test::WaitUntil([&] { return d.dlg->Session().State() == EngineState::None; }, 20000));
    EXPECT_EQ(d.Status(0), CTranscodeDlg::StatusFailed());
    // Exactly one message is shown: the failure report, with the reason given by the engine.
    ASSERT_EQ(d.messages.size(), 1);
    EXPECT_TRUE(d.messages[0].startsWith(QString::fromUtf8("转换失败："))) << d.messages[0].toStdString();
    EXPECT_TRUE(d.messages[0].contains("cannot hold h264 video")) << d.messages[0].toStdString();
    EXPECT_FALSE(fs::exists(out));
    // The source is the only file left: there is neither an output nor a partial file.
    EXPECT_EQ(Entries(media.Dir()), 1u) << "only the source remains";
}

// The subtitle page and the general page's subtitle file reach the job: burnt in with overlay, a
// job that would have to leave them out fails and says why.
TEST(TranscodeDialogJobs, SubtitleSettingsAreBurntInOrRefused) {
    orbi::test::MediaFolder media;
    const std::string clip = Clip(media, "in.mp4", 1, 320, 160);
    ASSERT_FALSE(clip.empty());
    // A single cue lasting one second covers the whole clip.
    const std::string srt = media.Path("in.srt");
    { std::ofstream(srt) << "1\n00:00:00,000 --> 00:00:01,000\nWWWWWW\n\n"; }
    Dialog d;
    d.dlg->AddFiles({QString::fromStdString(clip)});
    d.dlg->JobList()->SetSelectedRow(0);
    d.General()->SubtitleBox()->setChecked(true);
    d.General()->SubtitleEdit()->setText(QString::fromStdString(srt));
    // Subtitles are on in both places, with the default codec and no overlay, so the first job is
    // expected to fail.
    d.dlg->SubtitlePage()->SubtitleBox()->setChecked(true);

    const std::string refused = media.Path("refused.mp4");
    d.General()->OutputEdit()->setText(QString::fromStdString(refused));
    d.dlg->OnStart();
    ASSERT_TRUE(orbi::test::WaitUntil([&] { return d.dlg->Session().State() == EngineState::None; }, 20000));
    EXPECT_EQ(d.Status(0), CTranscodeDlg::StatusFailed());
    ASSERT_EQ(d.messages.size(), 1);
    EXPECT_TRUE(d.messages[0].contains("DVB subtitle stream cannot be made")) << d.messages[0].toStdString();
    EXPECT_FALSE(fs::exists(refused));

    // The clip has no subtitle stream of its own, so only the chosen file lets this job succeed.
    d.dlg->SubtitlePage()->OverlayBox()->setChecked(true);
    const std::string burnt = media.Path("burnt.mp4");
    d.General()->OutputEdit()->setText(QString::fromStdString(burnt));
    d.dlg->OnStart();
    ASSERT_TRUE(orbi::test::WaitUntil([&] { return d.dlg->Session().State() == EngineState::None; }, 20000));
    // Any second message is printed to explain a failure; the first one belongs to the refused
    // job.
    EXPECT_EQ(d.Status(0), CTranscodeDlg::StatusDone())
        << (d.messages.size() > 1 ? d.messages[1].toStdString() : "");
    EXPECT_TRUE(fs::exists(burnt));
}

TEST(TranscodeDialogJobs, ClosingWhileAJobRunsAsksAndStopsIt) {
    orbi::test::MediaFolder media;
    const std::string clip = Clip(media, "long.mp4", 20, 1280, 640);
    ASSERT_FALSE(clip.empty());
    Dialog d;
    d.dlg->AddFiles({QString::fromStdString(clip)});
    d.dlg->JobList()->SetSelectedRow(0);
    const fs::path out = fs::path(media.Dir()) / "sub" / "closed.mp4";
    fs::create_directory(out.parent_path());
    d.General()->OutputEdit()->setText(QString::fromStdString(out.string()));
    d.dlg->OnStart();
    d.dlg->OnPause(); // keeps the job running however fast the machine is

    // Cancel on the close question keeps the dialog open and leaves the paused job as it was.
    d.answer = QMessageBox::Cancel;
    d.dlg->Button(1101)->click();
    EXPECT_EQ(d.messages.size(), 1) << "closing asks first";
    EXPECT_TRUE(d.dlg->isVisible());
    EXPECT_EQ(d.dlg->Session().State(), EngineState::Paused);

    d.answer = QMessageBox::Ok;
    // With Ok, close hides the dialog and sets the session to None at once; WindingDown then
    // follows the encoder to its end.
    d.dlg->close(); // the window manager's close asks the same
    EXPECT_EQ(d.messages.size(), 2);
    EXPECT_FALSE(d.dlg->isVisible());
    EXPECT_EQ(d.dlg->Session().State(), EngineState::None);
    ASSERT_TRUE(orbi::test::WaitUntil([&] { return d.dlg->Session().WindingDown() == 0; }, 20000));
    EXPECT_EQ(Entries(out.parent_path().string()), 0u);

    // Shown again with no job, the same button closes without asking.
    d.dlg->show();
    d.dlg->Button(1101)->click();
    EXPECT_EQ(d.messages.size(), 2) << "nothing to ask without a job";
}

} // namespace
