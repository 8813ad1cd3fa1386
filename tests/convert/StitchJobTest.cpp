#include "CameraPhotoWriter.h"
#include "ConvertTestMedia.h"
#include "Projector.h"
#include "RecordWriter.h"
#include "convert/FisheyeFrameRemapper.h"
#include "convert/convert.h"
#include "support/CameraPhoto.h"
#include "support/CameraVideo.h"
#include "support/MediaProbe.h"
#include "support/TempFolder.h"

#include "calibration/StitchedFile.h"
#include "stitching/PhotoStitcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace convert_test;
using namespace orbi::test;

namespace {

int Stitch(std::vector<std::string> args, int rotation = 0, int highQuality = 0) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    return synth_trans(int(argv.size()), argv.data(), rotation, 0, highQuality);
}

// The Medium vector of the stitching dialog.
std::vector<std::string> MediumVector(const std::string& in, const std::string& out,
                                      const std::string& ss = "00:00:00", const std::string& t = "00:00:02") {
    return {"ffmpeg",     "-d",   "-ss",     ss,         "-i",    in,  "-t",  t,   "-b:v", "10000k",
            "-profile:v", "main", "-preset", "veryfast", "-refs", "2", "-bf", "1", out};
}

std::vector<uint8_t> LensBlock(int cameraType) {
    if (cameraType == 1)
        return orbi::recordwriter::BuildSingleFisheyeLensBlock(960.0f, 540.0f, 520.0f);
    return orbi::recordwriter::BuildDoubleFisheyeLensBlock(
        orbi::recordwriter::DefaultDoubleFisheyeCameraPara());
}

// The panorama the photo geometry makes of one decoded camera frame.
Frame ExpectedPanorama(const Frame& src, int cameraType, int rotation) {
    orbi::convert::FisheyeFrameRemapper remapper;
    int ow = 0, oh = 0;
    orbi::convert::FisheyeFrameRemapper::OutputSize(src.width, src.height, ow, oh);
    std::vector<uint8_t> lens = LensBlock(cameraType);
    EXPECT_EQ(remapper.Prepare(cameraType, lens.data(), lens.size(), src.width, src.height, ow, oh, rotation),
              "");
    Frame out;
    out.width = ow;
    out.height = oh;
    out.y.resize(size_t(ow) * oh);
    out.cb.resize(size_t(ow / 2) * (oh / 2));
    out.cr.resize(out.cb.size());
    orbi::ConstPlanarView in{src.y.data(),        src.cb.data(),       src.cr.data(), src.width,
                             (src.width + 1) / 2, (src.width + 1) / 2, src.width,     src.height};
    orbi::PlanarView dst{out.y.data(), out.cb.data(), out.cr.data(), ow, ow / 2, ow / 2, ow, oh};
    std::string error;
    EXPECT_TRUE(remapper.Remap(in, dst, error)) << error;
    return out;
}

struct ProgressLog {
    std::mutex mutex;
    std::vector<float> values;
    std::vector<void*> users;
    std::atomic<float> last{0};
};
void LogProgress(float p, void* user) {
    auto* log = static_cast<ProgressLog*>(user);
    std::lock_guard<std::mutex> lock(log->mutex);
    log->values.push_back(p);
    log->users.push_back(user);
    log->last.store(p);
}

class StitchJob : public ::testing::Test {
protected:
    void TearDown() override { setposition_callback(nullptr, nullptr); }
    TempFolder dir_;
};

} // namespace

TEST_F(StitchJob, DoubleFisheyeVideoBecomesASphericalPanoramaWithSoundAndProgress) {
    const std::string in = dir_.File("VID_0001.MP4"), out = dir_.File("VID_0001_orbivanta_0.mp4");
    ASSERT_EQ(MakeCameraVideo(in, {2, 640, 320, 1.0, 30, true}), "");
    ProgressLog log;
    setposition_callback(LogProgress, &log);
    ASSERT_EQ(Stitch(MediumVector(in, out)), CONVERT_OK);

    // Progress: 0..100, never back, ending at 100, always with our pointer.
    ASSERT_FALSE(log.values.empty());
    for (size_t i = 1; i < log.values.size(); ++i)
        EXPECT_GE(log.values[i], log.values[i - 1]);
    EXPECT_FLOAT_EQ(log.values.front(), 0.f);
    EXPECT_FLOAT_EQ(log.values.back(), 100.f);
    for (void* u : log.users)
        EXPECT_EQ(u, &log);

    auto v = ProbeEntries(out, "v:0", "codec_name,profile,width,height,nb_read_packets", true);
    EXPECT_EQ(v["codec_name"], "h264");
    EXPECT_EQ(v["profile"], "Main");
    EXPECT_EQ(v["width"], "640");
    EXPECT_EQ(v["height"], "320");
    EXPECT_EQ(v["nb_read_packets"], "30");
    auto a = ProbeEntries(out, "a:0", "codec_name,sample_rate");
    EXPECT_EQ(a["codec_name"], "aac");
    EXPECT_EQ(a["sample_rate"], "48000");
    // Version-2 boxes (st3d/sv3d) as ffprobe reads them, and the version-1 box in the first track.
    std::string stream = ProbeVideoStreamText(out);
    EXPECT_NE(stream.find("side_data_type=Spherical Mapping"), std::string::npos) << stream;
    EXPECT_NE(stream.find("projection=equirectangular"), std::string::npos) << stream;
    EXPECT_NE(stream.find("side_data_type=Stereo 3D"), std::string::npos) << stream;
    EXPECT_TRUE(FirstTrackHasSphericalUuid(out));
    EXPECT_EQ(orbi::IsStitchedFile(out), 1);
    // Only the input and the output are in the folder: no temporary file is left.
    EXPECT_EQ(ListDir(dir_.Path()).size(), 2u);
    // The sound is the camera's from its first sample: the encoder's priming travels along and the
    // edit list skips it, so the first frame decodes as it does from the camera file.
    EXPECT_EQ(SoundDifference(DecodeSound(in), 0, DecodeSound(out), 0, 4096, 0.0f), "");
}

TEST_F(StitchJob, StartAndDurationSelectTheRightFrames) {
    // 2 s at 30 fps; stitching 00:00:01 for 00:00:00.5 must give exactly frames 30..44, each matching the
    // panorama of its own source frame and not that of a neighbour 5 frames away.
    const std::string in = dir_.File("span.mp4"), out = dir_.File("span_out.mp4");
    ASSERT_EQ(MakeCameraVideo(in, {2, 640, 320, 2.0, 30, true}), "");
    ASSERT_EQ(Stitch(MediumVector(in, out, "00:00:01", "00:00:00.500")), CONVERT_OK);

    std::vector<Frame> source = DecodeFrames(in);
    std::vector<Frame> stitched = DecodeFrames(out);
    ASSERT_EQ(source.size(), 60u);
    ASSERT_EQ(stitched.size(), 15u);
    for (size_t k : {size_t(0), size_t(7), size_t(14)}) {
        Frame expected = ExpectedPanorama(source[30 + k], 2, 0);
        Frame neighbour = ExpectedPanorama(source[k < 7 ? 35 + k : 25 + k], 2, 0);
        double match = LumaPsnr(stitched[k], expected);
        double other = LumaPsnr(stitched[k], neighbour);
        EXPECT_GE(match, 28.0) << "frame " << k;
        EXPECT_GT(match, other + 3.0) << "frame " << k << " match " << match << " neighbour " << other;
    }
    // Audio is cut to the same span, to the sample: 1 s is not at a frame's start, so the output
    // starts inside a frame that the decoder rebuilds from the one before it.
    auto a = ProbeEntries(out, "a:0", "duration");
    EXPECT_NEAR(std::atof(a["duration"].c_str()), 0.5, 0.001);
    EXPECT_EQ(SoundDifference(DecodeSound(in), 48000, DecodeSound(out), 0, 4096), "");
}

TEST_F(StitchJob, SingleFisheyeLowQualityAtFifteenFramesPerSecond) {
    const std::string in = dir_.File("single.mp4"), out = dir_.File("single_out.mp4");
    ASSERT_EQ(MakeCameraVideo(in, {1, 640, 480, 1.0, 30, false}), "");
    ASSERT_EQ(Stitch({"ffmpeg",   "-d",       "-ss",   "00:00:00", "-i",  in,           "-t",
                      "00:00:01", "-b:v",     "4096k", "-r",       "15",  "-profile:v", "main",
                      "-preset",  "veryfast", "-refs", "1",        "-bf", "0",          out},
                     90),
              CONVERT_OK);
    auto v = ProbeEntries(out, "v:0", "width,height,avg_frame_rate,nb_read_packets", true);
    EXPECT_EQ(v["width"], "640");
    EXPECT_EQ(v["height"], "320");
    EXPECT_EQ(v["avg_frame_rate"], "15/1");
    EXPECT_EQ(v["nb_read_packets"], "15");
    std::vector<Frame> source = DecodeFrames(in);
    std::vector<Frame> stitched = DecodeFrames(out);
    ASSERT_EQ(stitched.size(), 15u);
    EXPECT_GE(LumaPsnr(stitched[5], ExpectedPanorama(source[10], 1, 90)), 28.0);
    EXPECT_TRUE(FirstTrackHasSphericalUuid(out));
}

TEST_F(StitchJob, ProjectedCameraVideosGiveThePanoramaBack) {
    // Camera videos projected from a known moving panorama: each stitched frame matches the panorama
    // of its own frame on the area the lenses cover (all of it for two 190-degree lenses; the upper
    // 90 degrees for one lens pointing up).
    struct Case {
        int cameraType;
        int camWidth, camHeight;
    };
    for (const Case& c : {Case{2, 640, 320}, Case{1, 640, 480}}) {
        SCOPED_TRACE(c.cameraType);
        const std::string in = dir_.File("proj.mp4"), out = dir_.File("proj_out.mp4");
        ASSERT_EQ(MakeProjectedCameraVideo(in, {c.cameraType, c.camWidth, c.camHeight, 0.5, 30, true}, 640),
                  "");
        ASSERT_EQ(Stitch(MediumVector(in, out)), CONVERT_OK);
        std::vector<Frame> stitched = DecodeFrames(out);
        ASSERT_EQ(stitched.size(), 15u);
        std::vector<uint8_t> mask(stitched[0].y.size(), 1);
        if (c.cameraType == 1)
            std::fill(mask.begin() + std::ptrdiff_t(mask.size() / 2), mask.end(), 0);
        for (int k : {0, 14}) {
            Frame pano = TestPanoramaFrame(640, k, 15);
            double psnr = LumaPsnr(stitched[size_t(k)], pano, mask);
            double neighbour = LumaPsnr(stitched[size_t(k)], TestPanoramaFrame(640, (k + 5) % 15, 15), mask);
            EXPECT_GE(psnr, 28.0) << "frame " << k;
            EXPECT_GT(psnr, neighbour)
                << "frame " << k << ": " << psnr << " dB, neighbour " << neighbour << " dB";
        }
        std::remove(in.c_str());
        std::remove(out.c_str());
    }
}

TEST_F(StitchJob, FailuresAreNamedAndLeaveNothingBehind) {
    const std::string camera = dir_.File("cam.mp4"), plain = dir_.File("plain.mp4");
    ASSERT_EQ(MakeCameraVideo(camera, {2, 320, 160, 0.3, 30, false}), "");
    ASSERT_EQ(MakePlainVideo(plain, {2, 320, 160, 0.3, 30, false}), "");
    const std::string existing = dir_.File("existing.mp4");
    { std::ofstream(existing) << "keep me"; }
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        int rotation;
        int expected;
    };
    const std::vector<Case> cases = {
        {"missing input", MediumVector(dir_.File("nope.mp4"), dir_.File("o1.mp4")), 0, CONVERT_ERR_INPUT},
        {"not a camera file", MediumVector(plain, dir_.File("o2.mp4")), 0, CONVERT_ERR_NO_CALIBRATION},
        {"missing output folder", MediumVector(camera, dir_.File("no/such/dir/o.mp4")), 0,
         CONVERT_ERR_CREATE_OUTPUT},
        {"existing output", MediumVector(camera, existing), 0, CONVERT_ERR_CREATE_OUTPUT},
        {"bad rotation", MediumVector(camera, dir_.File("o3.mp4")), 45, CONVERT_ERR_BAD_ARGUMENTS},
        {"unknown option",
         {"ffmpeg", "-d", "-i", camera, "-vf", "scale=2:2", dir_.File("o4.mp4")},
         0,
         CONVERT_ERR_BAD_ARGUMENTS},
        {"start past the end", MediumVector(camera, dir_.File("o5.mp4"), "00:00:05"), 0, CONVERT_ERR_DECODER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Stitch(c.argv, c.rotation), c.expected) << c.what;
    std::vector<char*> nullEntry = {const_cast<char*>("ffmpeg"), const_cast<char*>("-d"),
                                    const_cast<char*>("-i"), nullptr, const_cast<char*>("out.mp4")};
    EXPECT_EQ(synth_trans(5, nullEntry.data(), 0, 0, 0), CONVERT_ERR_BAD_ARGUMENTS);
    EXPECT_EQ(synth_trans(0, nullptr, 0, 0, 0), CONVERT_ERR_BAD_ARGUMENTS);

    std::ifstream keep(existing);
    std::string content((std::istreambuf_iterator<char>(keep)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "keep me");
    EXPECT_EQ(ListDir(dir_.Path()).size(), 3u); // cam.mp4, plain.mp4, existing.mp4
}

TEST_F(StitchJob, StopEndsTheJobPromptlyWithoutOutput) {
    // Stopped while frames are being encoded, and while the tables of a large frame are still being
    // built: either way the call returns long before the job could have finished (it typically takes
    // well under a second; the bound leaves room for the sanitizer tree on a loaded machine) and
    // nothing is left in the folder.
    struct Case {
        const char* what;
        CameraVideo video;
        float stopAtPercent; // 0: stop right away
    };
    const std::vector<Case> cases = {{"while encoding", {2, 960, 480, 4.0, 30, true}, 1.0f},
                                     {"while building tables", {2, 3840, 1920, 0.2, 30, false}, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string in = dir_.File("long.mp4"), out = dir_.File("long_out.mp4");
        ASSERT_EQ(MakeCameraVideo(in, c.video), "");
        ProgressLog log;
        setposition_callback(LogProgress, &log);
        std::atomic<int> result{1};
        std::atomic<bool> done{false};
        std::thread job([&] {
            result = Stitch(MediumVector(in, out, "00:00:00", "00:00:04"), 0, 1);
            done = true;
        });
        auto waitStart = std::chrono::steady_clock::now();
        while (c.stopAtPercent > 0 && log.last.load() < c.stopAtPercent && !done &&
               std::chrono::steady_clock::now() - waitStart < std::chrono::seconds(60))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (c.stopAtPercent == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_FALSE(done.load()) << "the job ended before it could be stopped";
        auto stopAt = std::chrono::steady_clock::now();
        stop_transcoding();
        job.join();
        auto took = std::chrono::steady_clock::now() - stopAt;
        EXPECT_EQ(result.load(), CONVERT_ERR_STOPPED);
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 5000);
        EXPECT_FALSE(FileExists(out));
        EXPECT_EQ(ListDir(dir_.Path()).size(), 1u);
        std::remove(in.c_str());
    }
}

#ifdef ORBI_CLI_PATH
namespace {

// Runs the CLI; when interruptAfterMs >= 0 sends SIGINT that long after the first progress line.
int RunCli(const std::vector<std::string>& args, int interruptAfterMs, long* msAfterSignal) {
    pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> argv;
        std::string cli = ORBI_CLI_PATH;
        argv.push_back(cli.data());
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::freopen("/dev/null", "w", stdout);
        ::freopen("/dev/null", "w", stderr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (interruptAfterMs >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(interruptAfterMs));
        auto sent = std::chrono::steady_clock::now();
        ::kill(pid, SIGINT);
        ::waitpid(pid, &status, 0);
        *msAfterSignal = long(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent)
                .count());
    } else {
        ::waitpid(pid, &status, 0);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST_F(StitchJob, CommandLinePicksTheNextFreeNameAndStopsCleanlyOnInterrupt) {
    const std::string in = dir_.File("clip.mp4.mp4");
    ASSERT_EQ(MakeCameraVideo(in, {2, 320, 160, 0.5, 30, true}), "");
    const std::string outDir = dir_.Path() + "/";
    long unused = 0;
    ASSERT_EQ(RunCli({"stitch", in, "-o", outDir, "--quality", "low"}, -1, &unused), 0);
    ASSERT_EQ(RunCli({"stitch", in, "-o", outDir}, -1, &unused), 0);
    EXPECT_TRUE(FileExists(dir_.File("clip_orbivanta_0.mp4_orbivanta_0.mp4")));
    EXPECT_TRUE(FileExists(dir_.File("clip_orbivanta_1.mp4_orbivanta_1.mp4")));
    EXPECT_EQ(orbi::IsStitchedFile(dir_.File("clip_orbivanta_1.mp4_orbivanta_1.mp4")), 1);
    auto v = ProbeEntries(dir_.File("clip_orbivanta_0.mp4_orbivanta_0.mp4"), "v:0", "avg_frame_rate");
    EXPECT_EQ(v["avg_frame_rate"], "15/1");

    // Bad input: a non-zero exit and nothing written.
    EXPECT_NE(RunCli({"stitch", dir_.File("missing.mp4"), "-o", outDir}, -1, &unused), 0);
    EXPECT_EQ(RunCli({"stitch", in, "--rotation", "45"}, -1, &unused), 2);

    // Interrupt during a longer job: exits promptly (well within a second on a quiet machine; the bound
    // leaves room for a loaded one, still far below finishing the job), the partial output is gone.
    const std::string longIn = dir_.File("long.mp4");
    ASSERT_EQ(MakeCameraVideo(longIn, {2, 960, 480, 4.0, 30, false}), "");
    const size_t filesBefore = ListDir(dir_.Path()).size();
    long ms = 0;
    int rc = RunCli({"stitch", longIn, "-o", outDir, "--quality", "high"}, 1500, &ms);
    EXPECT_NE(rc, 0);
    EXPECT_LT(ms, 3000);
    EXPECT_FALSE(FileExists(dir_.File("long_orbivanta_0.mp4")));
    EXPECT_EQ(ListDir(dir_.Path()).size(), filesBefore);
}
#endif

TEST_F(StitchJob, PhotosGoThroughThePhotoStitcher) {
    // synth_image: a projected double-fisheye camera photo becomes a 2:1 JPEG; bad vectors and an
    // occupied output are refused without touching anything.
    const std::string in = dir_.File("IMG_0001.jpg"), out = dir_.File("IMG_0001_orbivanta_0.jpg");
    ASSERT_EQ(MakeTestCameraPhoto(in, {2, 640, 320}), "");

    auto call = [](std::vector<std::string> args, int rotation = 0) {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        return synth_image(int(argv.size()), argv.data(), rotation, 0, 1);
    };
    ASSERT_EQ(call({"stitch", in, out}), CONVERT_OK);
    auto v = ProbeEntries(out, "v:0", "codec_name,width,height");
    EXPECT_EQ(v["codec_name"], "mjpeg");
    EXPECT_EQ(v["width"], "640");
    EXPECT_EQ(v["height"], "320");
    EXPECT_EQ(call({"stitch", "-i", in, out}), orbi::kStitchNoMemoryOrOutput) << "an existing output is kept";
    EXPECT_EQ(call({"stitch", "-x", in, dir_.File("b.jpg")}), CONVERT_ERR_BAD_ARGUMENTS);
    EXPECT_EQ(call({"stitch", in}), CONVERT_ERR_BAD_ARGUMENTS);
    EXPECT_EQ(call({"stitch", in, dir_.File("c.jpg")}, 45), CONVERT_ERR_BAD_ARGUMENTS);
    EXPECT_EQ(ListDir(dir_.Path()).size(), 2u);
}
