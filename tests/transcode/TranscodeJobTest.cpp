// Whole transcoding jobs on clips made with ffmpeg, checked with ffprobe: every frame kept at a
// constant step, the duration kept, pause and stop, 360 metadata, and failures that say why.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "calibration/StitchedFile.h"
#include "convert/SphericalBoxWriter.h"
#include "convert/TranscodeJob.h"
#include "support/MediaFolder.h"
#include "support/MediaProbe.h"
#include "support/Process.h"
#include "support/TestClip.h"

namespace fs = std::filesystem;
using orbi::convert::TranscodeJob;
using orbi::convert::TranscodeOptions;
using orbi::convert::TranscodeResult;

namespace {

using Outcome = TranscodeResult::Outcome;

// What one ffprobe run says of a file's first video stream: its presentation times in order, its
// size and rate, the kinds of its side data, and the container's duration.
struct VideoTimes {
    // Presentation times in seconds, sorted after parsing. Packets are listed in file order, which
    // is not presentation order when frames are reordered.
    std::vector<double> pts;
    // Stays -1 when ffprobe fails or reports no container duration.
    double duration = -1;
    std::map<std::string, std::string> stream; // width, height, r_frame_rate
    std::string sideData;                      // "side_data_type=..." lines
};

// One ffprobe run on the first video stream, with the default writer and no section wrappers, so
// every line is key=value. A failing run returns an empty VideoTimes. Values of N/A are skipped,
// and any key not handled below lands in the stream map.
VideoTimes ProbeTimes(const std::string& path) {
    VideoTimes t;
    std::string out;
    if (orbi::test::RunProcess({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                "packet=pts_time:stream=width,height,r_frame_rate:stream_side_data=side_data_"
                                "type:format=duration",
                                "-of", "default=nw=1", path},
                               &out) != 0) {
        return t;
    }
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos || line.substr(eq + 1) == "N/A") {
            continue;
        }
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "pts_time") {
            t.pts.push_back(std::stod(value));
        } else if (key == "duration") {
            t.duration = std::stod(value);
        } else if (key == "side_data_type") {
            // Whole lines are kept, so callers can search for a side-data kind by its text.
            t.sideData += line + "\n";
        } else {
            t.stream[key] = value;
        }
    }
    std::sort(t.pts.begin(), t.pts.end());
    return t;
}

// "" when the times step by exactly `step` (to the container's rounding) from the first to the last.
std::string ConstantStep(const std::vector<double>& pts, double step) {
    for (size_t i = 1; i < pts.size(); ++i) {
        if (std::fabs(pts[i] - pts[i - 1] - step) > 0.0015) {
            return "step " + std::to_string(pts[i] - pts[i - 1]) + " after " + std::to_string(pts[i - 1]);
        }
    }
    return "";
}

std::string SideDataText(const std::string& path) {
    return orbi::test::ProbeVideoStreamText(path);
}

// Both strings must appear: the spherical side data and the equirectangular projection.
bool ProbedEquirectangular(const std::string& path) {
    const std::string text = SideDataText(path);
    return text.find("side_data_type=Spherical Mapping") != std::string::npos &&
           text.find("projection=equirectangular") != std::string::npos;
}

// Runs a job to its end on its worker; `during` runs on the worker at each progress report.
struct JobRun {
    // Stays default-constructed if the job does not finish within the wait below.
    TranscodeResult result;
    // Every percentage the job reported, in order; the tests expect the last one to be 100.
    std::vector<int> progress;
};

// during runs on the worker at each progress report, so it can pause or stop the job from inside.
// meanwhile runs on the calling thread after Start returns, while the job works. The call then
// waits at most 120 s for the finish callback.
JobRun RunJob(const TranscodeOptions& options, std::function<void(TranscodeJob&, int)> during = {},
              std::function<void(TranscodeJob&)> meanwhile = {}) {
    JobRun run;
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    TranscodeJob job;
    job.Start(
        options,
        [&](int percent) {
            run.progress.push_back(percent);
            if (during) {
                during(job, percent);
            }
        },
        [&](const TranscodeResult& r) {
            std::lock_guard<std::mutex> lock(m);
            run.result = r;
            done = true;
            cv.notify_all();
        });
    if (meanwhile) {
        meanwhile(job);
    }
    std::unique_lock<std::mutex> lock(m);
    // The predicate covers a finish that comes before the wait starts, as well as spurious
    // wakeups.
    cv.wait_for(lock, std::chrono::seconds(120), [&] { return done; });
    return run;
}

TranscodeOptions Options(const std::string& in, const std::string& out, const std::string& muxer) {
    TranscodeOptions o;
    o.input = in;
    o.output = out;
    o.muxer = muxer;
    // WebM holds only VP8/VP9 video and Vorbis/Opus audio, so it gets libvpx and libvorbis. Every
    // other muxer here gets libx264 and libmp3lame.
    const bool webm = muxer == "webm";
    o.videoEncoder = webm ? "libvpx" : "libx264";
    o.audioEncoder = webm ? "libvorbis" : "libmp3lame";
    o.audioBitRate = 128000;
    return o;
}

class TranscodeJobTest : public ::testing::Test {
protected:
    // Four 320x160, 25 fps clips with audio are made once for the whole suite. They are named by
    // tenths of a second (src5, src10, src30, src100), so their names cannot clash. clips_ is
    // keyed by length in seconds.
    static void SetUpTestSuite() {
        media_ = new orbi::test::MediaFolder;
        for (double seconds : {0.5, 1.0, 3.0, 10.0}) {
            orbi::test::TestClip clip{320, 160, seconds, 25};
            clip.audio = true;
            const std::string path = media_->Path("src" + std::to_string(int(seconds * 10)) + ".mp4");
            // An ASSERT in this static function only returns from it. Any clip made after a
            // failing one is then missing from clips_.
            ASSERT_EQ(orbi::test::MakeTestClip(path, clip), "");
            clips_[seconds] = path;
        }
    }
    static void TearDownTestSuite() {
        delete media_;
        media_ = nullptr;
    }
    static orbi::test::MediaFolder* media_;
    static std::map<double, std::string> clips_;
};
orbi::test::MediaFolder* TranscodeJobTest::media_ = nullptr;
std::map<double, std::string> TranscodeJobTest::clips_;

// Every source length at the source's size and at a smaller width: frames in = frames out, a
// constant step, the video track and the whole file as long as the source to within a frame.
void ExpectEveryFrameKept(const std::map<double, std::string>& clips, orbi::test::MediaFolder& media,
                          const char* muxer, const char* extension) {
    // Every clip is transcoded twice: at width 0, which keeps the source size, and at width 160.
    // The expected height of 80 follows from the 2:1 source.
    for (const auto& [seconds, source] : clips) {
        const VideoTimes in = ProbeTimes(source);
        ASSERT_FALSE(in.pts.empty()) << source;
        for (int width : {0, 160}) {
            const std::string label = std::to_string(seconds) + " s " + muxer + (width ? " at 160 px" : "");
            const std::string out = media.Path("o" + std::to_string(int(seconds * 10)) + "_" +
                                               std::to_string(width) + "." + extension);
            TranscodeOptions o = Options(source, out, muxer);
            o.width = width;
            const JobRun run = RunJob(o);
            ASSERT_EQ(run.result.outcome, Outcome::Done) << label << ": " << run.result.error;
            const VideoTimes t = ProbeTimes(out);
            // Frames in must equal frames out: none dropped, none duplicated.
            ASSERT_EQ(t.pts.size(), in.pts.size()) << label;
            EXPECT_EQ(run.result.framesOut, int64_t(in.pts.size())) << label;
            EXPECT_EQ(ConstantStep(t.pts, 0.04), "") << label;
            // The track length is first to last time plus one 0.04 s step. For the 1 s clip, 25
            // frames give 0.96 + 0.04 = 1.0 s, and this must match the source to within one frame.
            EXPECT_NEAR(t.pts.back() + 0.04 - t.pts.front(), in.pts.back() + 0.04 - in.pts.front(), 0.04)
                << label;
            EXPECT_NEAR(t.duration, in.duration, 0.04) << label;
            EXPECT_EQ(t.stream.at("width"), width ? "160" : "320") << label;
            EXPECT_EQ(t.stream.at("height"), width ? "80" : "160") << label;
            EXPECT_EQ(t.stream.at("r_frame_rate"), "25/1") << label;
            EXPECT_FALSE(run.result.spherical) << "a flat source stays flat: " << label;
            EXPECT_EQ(t.sideData.find("Spherical"), std::string::npos) << label;
            ASSERT_FALSE(run.progress.empty()) << label;
            EXPECT_EQ(run.progress.back(), 100) << label;
        }
    }
}

TEST_F(TranscodeJobTest, Mp4KeepsEveryFrame) {
    ExpectEveryFrameKept(clips_, *media_, "mp4", "mp4");
}

TEST_F(TranscodeJobTest, MatroskaKeepsEveryFrame) {
    ExpectEveryFrameKept(clips_, *media_, "matroska", "mkv");
}

TEST_F(TranscodeJobTest, WebmKeepsEveryFrame) {
    ExpectEveryFrameKept(clips_, *media_, "webm", "webm");
}

TEST_F(TranscodeJobTest, ARequestedFrameRateFillsEveryStep) {
    const std::string out = media_->Path("rate50.mkv");
    TranscodeOptions o = Options(clips_.at(1.0), out, "matroska");
    // Asking for 50 fps from the 1 s, 25 fps clip must give 50 frames 0.02 s apart. The new rate
    // is met by filling every step, not by leaving gaps or stretching time.
    o.frameRate = 50;
    const JobRun run = RunJob(o);
    ASSERT_EQ(run.result.outcome, Outcome::Done) << run.result.error;
    const VideoTimes t = ProbeTimes(out);
    EXPECT_EQ(t.pts.size(), 50u);
    EXPECT_EQ(ConstantStep(t.pts, 0.02), "");
}

TEST_F(TranscodeJobTest, APauseLeavesNoGap) {
    const std::string source = clips_.at(10.0);
    const std::string out = media_->Path("paused.mp4");
    std::atomic<bool> paused{false};
    const auto started = std::chrono::steady_clock::now();
    const JobRun run = RunJob(
        Options(source, out, "mp4"),
        [&](TranscodeJob& job, int percent) {
            // exchange makes the first report at 10 % or more the only one that pauses.
            if (percent >= 10 && !paused.exchange(true)) {
                job.Pause();
            }
        },
        [&](TranscodeJob& job) {
            // On the test thread: wait until the worker has paused, hold the pause for 3 s, then
            // resume.
            while (!paused.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            std::this_thread::sleep_for(std::chrono::seconds(3));
            job.Resume();
        });
    ASSERT_EQ(run.result.outcome, Outcome::Done) << run.result.error;
    // The elapsed time shows that the pause really held. The checks below show it left no gap or
    // jump in the output times.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(3)) << "the job did wait";
    const VideoTimes in = ProbeTimes(source);
    const VideoTimes t = ProbeTimes(out);
    EXPECT_EQ(t.pts.size(), in.pts.size());
    EXPECT_EQ(ConstantStep(t.pts, 0.04), "");
    EXPECT_NEAR(t.duration, in.duration, 0.04);
}

TEST_F(TranscodeJobTest, AStopEndsAtOnceAndRemovesTheOutput) {
    const std::string out = media_->Path("stopped.mp4");
    { std::ofstream(out).put('x'); }
    double stopSeconds = -1;
    const JobRun run = RunJob(Options(clips_.at(10.0), out, "mp4"), [&](TranscodeJob& job, int percent) {
        if (percent >= 5 && stopSeconds < 0) {
            const auto t0 = std::chrono::steady_clock::now();
            // Timed on the worker thread, inside its own progress report. Returning in under 0.2 s
            // means the request only asks for the stop and does not wait for the job to end.
            job.RequestStop();
            stopSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
    });
    EXPECT_EQ(run.result.outcome, Outcome::Stopped);
    // A stop is not a failure, so it carries no error text.
    EXPECT_TRUE(run.result.error.empty()) << run.result.error;
    EXPECT_LT(stopSeconds, 0.2);
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(TranscodeJobTest, FailuresSayWhyAndLeaveNoFile) {
    // reason is a substring the error text must contain. The output path is pre-filled in every
    // row, so each failure must also remove a file that was already there.
    const struct {
        const char* what;
        std::string input;
        const char* muxer;
        const char* video;
        const char* audio;
        const char* reason;
    } cases[] = {
        {"H.264 in WebM", clips_.at(1.0), "webm", "libx264", "libvorbis", "cannot hold h264 video"},
        {"a missing source", media_->Path("none.mp4"), "mp4", "libx264", "libmp3lame", "opening the source"},
        {"H.263 at 320x160", clips_.at(1.0), "avi", "h263", "", "opening the h263 encoder at 320x160"},
        {"nothing chosen", clips_.at(1.0), "mp4", "", "", "nothing to convert"},
    };
    for (const auto& c : cases) {
        // The same path is used for every row; the byte written next makes sure it exists before
        // each run.
        const std::string out = media_->Path("failed.out");
        { std::ofstream(out).put('x'); }
        TranscodeOptions o = Options(c.input, out, c.muxer);
        o.videoEncoder = c.video;
        o.audioEncoder = c.audio;
        const JobRun run = RunJob(o);
        EXPECT_EQ(run.result.outcome, Outcome::Failed) << c.what;
        EXPECT_NE(run.result.error.find(c.reason), std::string::npos) << c.what << ": " << run.result.error;
        EXPECT_FALSE(fs::exists(out)) << c.what;
    }
}

TEST_F(TranscodeJobTest, ThreeSixtyMetadataIsKeptInEveryContainer) {
    // A stitched panorama as the stitcher marks it (the version-1 box only) ...
    const std::string v1 = media_->Path("pano_v1.mp4");
    // A flat clip made into a stitched panorama by inserting the spherical box. IsStitchedFile
    // must then report it as stitched before any transcoding.
    orbi::test::TestClip clip{320, 160, 1.0, 25};
    ASSERT_EQ(orbi::test::MakeTestClip(v1, clip), "");
    ASSERT_EQ(orbi::convert::SphericalBoxWriter::InsertInto(v1), "");
    ASSERT_EQ(orbi::IsStitchedFile(v1), 1);

    // ... becomes MP4 with both versions and Matroska/WebM with the projection elements.
    const std::string mp4 = media_->Path("pano.mp4");
    const std::string mkv = media_->Path("pano.mkv");
    const std::string webm = media_->Path("pano.webm");
    // The same marked source goes into each container. The job must report the output as
    // spherical, and ffprobe must read an equirectangular mapping from each output.
    for (const auto& [out, muxer] : {std::pair{mp4, "mp4"}, {mkv, "matroska"}, {webm, "webm"}}) {
        const JobRun run = RunJob(Options(v1, out, muxer));
        ASSERT_EQ(run.result.outcome, Outcome::Done) << muxer << ": " << run.result.error;
        EXPECT_TRUE(run.result.spherical) << muxer;
        EXPECT_TRUE(ProbedEquirectangular(out)) << muxer << "\n" << SideDataText(out);
    }
    EXPECT_EQ(orbi::IsStitchedFile(mp4), 1);
    // The MP4 output must also carry stereo 3D side data, as well as the spherical mapping.
    EXPECT_NE(SideDataText(mp4).find("Stereo 3D"), std::string::npos);

    // A source known only by its projection elements gives an MP4 with both versions again.
    const std::string back = media_->Path("pano_back.mp4");
    // The Matroska output, which carries only projection elements, becomes the source here. Going
    // back to MP4 must restore what IsStitchedFile looks for.
    const JobRun run = RunJob(Options(mkv, back, "mp4"));
    ASSERT_EQ(run.result.outcome, Outcome::Done) << run.result.error;
    EXPECT_EQ(orbi::IsStitchedFile(back), 1);
    EXPECT_TRUE(ProbedEquirectangular(back));
}

// Every frame of `path` as gray bytes of rows y .. y + h (full width `w`), one ffmpeg run.
std::vector<std::string> GrayFrames(const std::string& path, int w, int y, int h) {
    std::string out;
    if (orbi::test::RunProcess({"ffmpeg", "-v", "error", "-i", path, "-an", "-vf",
                                "crop=" + std::to_string(w) + ":" + std::to_string(h) +
                                    ":0:" + std::to_string(y) + ",format=gray",
                                "-f", "rawvideo", "-"},
                               &out) != 0) {
        return {};
    }
    std::vector<std::string> frames;
    const size_t size = size_t(w) * h;
    for (size_t at = 0; at + size <= out.size(); at += size) {
        frames.push_back(out.substr(at, size));
    }
    return frames;
}

// The share of pixels that changed by more than a quarter of the range.
double ChangedShare(const std::string& a, const std::string& b) {
    size_t changed = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        changed += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i]))) > 64 ? 1 : 0;
    }
    return a.empty() ? 0 : double(changed) / double(a.size());
}

// Mean absolute difference per byte, over the shorter length and divided by a's size; an empty a
// gives 0.
double MeanDifference(const std::string& a, const std::string& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        sum += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
    }
    return a.empty() ? 0 : sum / double(a.size());
}

TEST_F(TranscodeJobTest, DeinterlacingKeepsEveryFrame) {
    // Interlaced 25 fps: two moments per picture, one in each field, coded as interlaced.
    const std::string source = media_->Path("interlaced.mp4");
    // testsrc2 at 50 fps for 2 s gives 100 pictures. tinterlace interleave_top weaves each pair
    // into one frame, which leaves 50 frames at 25 fps. They are coded as interlaced with the top
    // field first.
    ASSERT_EQ(orbi::test::RunProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                      "testsrc2=size=320x160:rate=50:duration=2,tinterlace=interleave_top",
                                      "-c:v", "libx264", "-preset", "ultrafast", "-flags", "+ilme+ildct",
                                      "-top", "1", source}),
              0);
    const VideoTimes in = ProbeTimes(source);
    ASSERT_EQ(in.pts.size(), 50u);

    const std::string plain = media_->Path("interlaced_plain.mkv");
    const std::string out = media_->Path("deinterlaced.mkv");
    // One run without deinterlacing and one with it, from the same source. Both must read and
    // write exactly 50 frames, so the deinterlacer neither doubles nor drops frames.
    for (const auto& [path, deinterlace] : {std::pair{plain, false}, {out, true}}) {
        TranscodeOptions o = Options(source, path, "matroska");
        o.deinterlace = deinterlace;
        const JobRun run = RunJob(o);
        ASSERT_EQ(run.result.outcome, Outcome::Done) << run.result.error;
        EXPECT_EQ(run.result.framesIn, 50);
        EXPECT_EQ(run.result.framesOut, 50);
    }
    const VideoTimes t = ProbeTimes(out);
    ASSERT_EQ(t.pts.size(), in.pts.size());
    EXPECT_EQ(ConstantStep(t.pts, 0.04), "");
    // The deinterlaced output must still start at time 0, with no delay from the filter.
    EXPECT_NEAR(t.pts.front(), 0.0, 0.001);
    EXPECT_NEAR(t.duration, in.duration, 0.04);

    // The deinterlacer really ran: its pictures differ from the combed ones, and the last picture
    // (which it holds back until the end) is there.
    const std::vector<std::string> a = GrayFrames(plain, 320, 0, 160);
    const std::vector<std::string> b = GrayFrames(out, 320, 0, 160);
    ASSERT_EQ(a.size(), 50u);
    ASSERT_EQ(b.size(), 50u);
    // Frame 25 is from the middle and 49 is the last. A mean difference above 1 in each shows the
    // filter changed the picture, and that the last frame came out of the deinterlacer too.
    EXPECT_GT(MeanDifference(a[25], b[25]), 1.0);
    EXPECT_GT(MeanDifference(a[49], b[49]), 1.0);
}

TEST_F(TranscodeJobTest, BurntInSubtitlesShowInTheirSpanOnly) {
    // A name full of what a filter description would read as syntax.
    const std::string srt = media_->Path("sub ',:[x];=\\.srt");
    { std::ofstream(srt) << "1\n00:00:01,000 --> 00:00:02,000\nWWWWWW MMMMMM\n\n"; }
    const std::string plain = media_->Path("black.mp4");
    orbi::test::TestClip clip{320, 160, 3.0, 25, "color"}; // black
    ASSERT_EQ(orbi::test::MakeTestClip(plain, clip), "");
    // The same picture with the subtitles as its own stream, starting at 1.4 s as broadcasts do.
    const std::string carrying = media_->Path("black_subs.mkv");
    // -output_ts_offset moves every stream in the file by 1.4 s. The cue keeps its place relative
    // to the picture, so the job must measure subtitle times from the video start.
    ASSERT_EQ(
        orbi::test::RunProcess({"ffmpeg", "-v", "error", "-y", "-i", plain, "-i", srt, "-map", "0:v", "-map",
                                "1", "-c:v", "copy", "-c:s", "srt", "-output_ts_offset", "1.4", carrying}),
        0);
    // The lowest 48 rows, 112 to 159, where the burnt text is expected. 3 s at 25 fps is 75
    // frames.
    const std::vector<std::string> before = GrayFrames(plain, 320, 112, 48);
    ASSERT_EQ(before.size(), 75u);

    const struct {
        const char* what;
        std::string source;
        std::string file;
    } cases[] = {{"a subtitle file", plain, srt}, {"the source's own subtitles", carrying, ""}};
    for (const auto& c : cases) {
        const std::string out = media_->Path("burnt.mp4");
        // The same output path is reused for each case.
        fs::remove(out);
        TranscodeOptions o = Options(c.source, out, "mp4");
        o.burnSubtitles = true;
        o.subtitleFile = c.file;
        const JobRun run = RunJob(o);
        ASSERT_EQ(run.result.outcome, Outcome::Done) << c.what << ": " << run.result.error;
        EXPECT_EQ(run.result.framesOut, 75) << c.what;

        // The lowest 48 rows against the plain picture: the same outside 1 s .. 2 s, text inside.
        const std::vector<std::string> after = GrayFrames(out, 320, 112, 48);
        ASSERT_EQ(after.size(), 75u) << c.what;
        // Frames 0, 20, 55 and 74 are at 0 s, 0.8 s, 2.2 s and 2.96 s, all outside the cue: under
        // 0.1 % of their pixels may change.
        for (int frame : {0, 20, 55, 74}) {
            EXPECT_LT(ChangedShare(before[frame], after[frame]), 0.001) << c.what << ", frame " << frame;
        }
        // Frames 27, 37 and 47 are at 1.08 s, 1.48 s and 1.88 s, inside the cue: more than 0.5 %
        // of their pixels must change.
        for (int frame : {27, 37, 47}) {
            EXPECT_GT(ChangedShare(before[frame], after[frame]), 0.005) << c.what << ", frame " << frame;
        }
    }
}

TEST_F(TranscodeJobTest, SubtitlesThatCannotBeBurntInFail) {
    const struct {
        const char* what;
        std::string file;
        std::string refusal;
        const char* reason;
    } cases[] = {
        {"the source has none", "", "", "the source has no subtitle stream"},
        {"a missing file", media_->Path("none.srt"), "", "opening the subtitle file"},
        {"a refused setting", "", "writing the subtitles: refused", "writing the subtitles: refused"},
    };
    for (const auto& c : cases) {
        const std::string out = media_->Path("sub_failed.mp4");
        TranscodeOptions o = Options(clips_.at(1.0), out, "mp4");
        o.burnSubtitles = c.refusal.empty();
        o.subtitleFile = c.file;
        o.refusal = c.refusal;
        const JobRun run = RunJob(o);
        EXPECT_EQ(run.result.outcome, Outcome::Failed) << c.what;
        EXPECT_NE(run.result.error.find(c.reason), std::string::npos) << c.what << ": " << run.result.error;
        // The output path is not pre-filled here, so this shows that the failed job leaves nothing
        // behind.
        EXPECT_FALSE(fs::exists(out)) << c.what;
    }
}

// From a 1920x960 source, a scale wins over any width or height. One given side gives the other at
// 2:1: a width of 1000 gives a height of 500, and a height of 301 gives 602x300, with the height
// coming out even. Both sides given are used as they are. Nothing given keeps the source size. A
// scale of 0.001 gives no less than 2x2.
TEST(TranscodeOutputSize, ScaleThenWidthOrHeightThenTheSource) {
    const struct {
        double scale;
        int width, height, outW, outH;
    } cases[] = {
        {0.5, 999, 999, 960, 480}, {0, 1000, 0, 1000, 500}, {0, 0, 301, 602, 300},
        {0, 640, 480, 640, 480},   {0, 0, 0, 1920, 960},    {0.001, 0, 0, 2, 2},
    };
    for (const auto& c : cases) {
        int w = 0, h = 0;
        orbi::convert::TranscodePipeline::OutputSize(1920, 960, c.scale, c.width, c.height, w, h);
        EXPECT_EQ(w, c.outW) << c.scale << " " << c.width << " " << c.height;
        EXPECT_EQ(h, c.outH) << c.scale << " " << c.width << " " << c.height;
    }
}

} // namespace
