// `orbivanta reframe` as a user meets it: each frame is the picture `orbivanta render` draws for that
// time and view, a keyframe path reaches its views, the result is a flat video with the sound kept, and
// bad arguments, an existing output and a stop signal leave nothing behind. Needs a display (or EGL).
#include "ConvertTestMedia.h"
#include "support/CameraVideo.h"
#include "support/MediaProbe.h"
#include "support/Process.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace convert_test;
using namespace orbi::test;

namespace {

// Exit status of a tool run, -1 when it did not exit normally (for example, killed by a signal);
// `err` holds its stderr text.
struct CliRun {
    int status = -1;
    std::string err;
};

// Runs the tool with stderr captured into a file of `dir`; `duringRun` (optional) gets the pid and is
// polled every 50 ms while the tool runs. `headless` takes the X display away from it.
CliRun Cli(const std::vector<std::string>& args, const TempFolder& dir,
           const std::function<void(pid_t)>& duringRun = {}, bool headless = false) {
    // One fixed name per folder, removed once read, so later folder listings do not show it.
    const std::string errFile = dir.File("cli.err");
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only the child loses the display variables; the test process keeps them.
        if (headless) {
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            ::unsetenv("QT_QPA_PLATFORM");
        }
        // Stderr goes to a file rather than a pipe: the parent does not read while it polls, so a
        // full pipe would block the tool.
        const int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, 1);
        // The tool's path as argv[0], then the arguments, then the null that execv needs.
        std::vector<char*> argv = {const_cast<char*>(ORBI_CLI_PATH)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(ORBI_CLI_PATH, argv.data());
        ::_exit(127);
    }
    int status = 0;
    // WNOHANG returns 0 while the child is still running; each round calls `duringRun` and then
    // sleeps 50 ms.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (duringRun)
            duringRun(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    CliRun r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errFile);
    r.err.assign(std::istreambuf_iterator<char>(in), {});
    std::remove(errFile.c_str());
    return r;
}

// The whole file as bytes; an empty string when it cannot be opened.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Luma PSNR of frame `index` of a reframed video against the picture `render` draws at `seconds` with
// `view` (both compared as BT.709 limited-range Y', the output's own coding).
double PsnrAgainstRender(const TempFolder& dir, const std::string& input, const std::string& reframed,
                         int index, double seconds, const std::vector<std::string>& view,
                         const std::string& size) {
    // Per-index names for the rendered PNG and its converted copy, both removed before returning.
    const std::string png = dir.File("render-" + std::to_string(index) + ".png");
    const std::string y4m = dir.File("render-" + std::to_string(index) + ".y4m");
    char time[32];
    // Six decimals keep the frame time exact: frame 13 at 25 frames a second is "0.520000".
    std::snprintf(time, sizeof time, "%.6f", seconds);
    std::vector<std::string> args = {"render", input, "--time", time, "--size", size, "-o", png};
    args.insert(args.end(), view.begin(), view.end());
    const CliRun r = Cli(args, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    // The PNG becomes a limited-range BT.709 4:2:0 frame, the same coding as the reframed video,
    // so the two luma planes are comparable.
    EXPECT_EQ(RunProcess({"ffmpeg", "-v", "error", "-y", "-i", png, "-vf",
                          "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p", y4m}),
              0);
    const std::vector<Frame> drawn = DecodeFrames(y4m);
    const std::vector<Frame> frames = DecodeFrames(reframed);
    std::remove(png.c_str());
    std::remove(y4m.c_str());
    // Returns 0 dB when render gave no single frame or the video is too short, so the 40 dB checks
    // fail instead of indexing past the end.
    if (drawn.size() != 1 || int(frames.size()) <= index)
        return 0.0;
    return LumaPsnr(frames[size_t(index)], drawn[0]);
}

// A generated clip (moving test pattern, with a 440 Hz tone when `audio`) in `dir`.
std::string Clip(const TempFolder& dir, const std::string& name, int width, int height, double seconds,
                 bool audio, int cameraType = 0) {
    // cameraType 0 gives a plain video and any other value a camera video of that type. The fixed
    // 25 frames a second is why tests take frame n at time n / 25.
    CameraVideo clip;
    clip.cameraType = cameraType;
    clip.width = width;
    clip.height = height;
    clip.seconds = seconds;
    clip.fps = 25;
    clip.audio = audio;
    const std::string path = dir.File(name);
    const std::string error = cameraType ? MakeCameraVideo(path, clip) : MakePlainVideo(path, clip);
    EXPECT_EQ(error, "");
    return path;
}

} // namespace

TEST(ReframeCommand, FramesAreTheRenderersPicturesInAFlatVideoWithTheSoundKept) {
    TempFolder dir("orbi-reframe");
    const std::string input = Clip(dir, "pano.mp4", 640, 320, 1.0, true);
    const std::string out = dir.File("flat.mp4");
    const std::vector<std::string> view = {"--mode", "sphere", "--yaw", "40", "--pitch", "10", "--fov", "90"};
    std::vector<std::string> args = {"reframe", input, "-o", out, "--size", "192x108"};
    args.insert(args.end(), view.begin(), view.end());
    const CliRun r = Cli(args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Progress:100%"), std::string::npos) << r.err;

    // 25 packets: one second at 25 frames a second.
    auto video = ProbeEntries(out, "v:0", "codec_name,width,height,nb_read_packets,color_space", true);
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["width"], "192");
    EXPECT_EQ(video["height"], "108");
    EXPECT_EQ(video["nb_read_packets"], "25");
    EXPECT_EQ(video["color_space"], "bt709");
    EXPECT_EQ(ProbeEntries(out, "a:0", "codec_name")["codec_name"], "aac");
    // The sound is the input's from its first sample (the encoder's priming copied along).
    EXPECT_EQ(SoundDifference(DecodeSound(input), 0, DecodeSound(out), 0, 4096, 0.0f), "");
    const double seconds = std::atof(ProbeEntries(out, "format", "duration")["duration"].c_str());
    EXPECT_NEAR(seconds, 1.0, 0.05) << seconds;
    // A flat video: no projection boxes and no spherical side data.
    const std::string bytes = ReadAll(out);
    // The tags sv3d and st3d must appear nowhere in the file's bytes.
    EXPECT_EQ(bytes.find("sv3d"), std::string::npos);
    EXPECT_EQ(bytes.find("st3d"), std::string::npos);
    EXPECT_FALSE(FirstTrackHasSphericalUuid(out));
    // "pherical" matches both "Spherical" and "spherical" in the probed text.
    EXPECT_EQ(ProbeVideoStreamText(out).find("pherical"), std::string::npos);

    // First, middle and last frame, each compared with render at time index / 25.
    for (int index : {0, 13, 24}) {
        const double psnr = PsnrAgainstRender(dir, input, out, index, index / 25.0, view, "192x108");
        EXPECT_GE(psnr, 40.0) << "frame " << index << ": " << psnr << " dB";
    }
}

TEST(ReframeCommand, CameraVideoFollowsAKeyframePathThroughEachKeyAndTheMidpoint) {
    TempFolder dir("orbi-reframe");
    const std::string input = Clip(dir, "camera.mp4", 640, 320, 1.0, false, 2);
    const std::string path = dir.File("path.csv");
    // Keys at 0.2 s and 0.8 s fall on frames 5 and 20 at 25 frames a second.
    std::ofstream(path) << "time,yaw,pitch,fov\n0.2,-20,0,80\n0.8,60,20,120\n";
    const std::string out = dir.File("path.mp4");
    const CliRun r =
        Cli({"reframe", input, "-o", out, "--size", "160x96", "--mode", "sphere", "--path", path}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    struct Check {
        int index;
        const char* yaw;
        const char* pitch;
        const char* fov;
    };
    // Frames 5 and 20 are the keyframes' times and frame 0 holds the first view; a yaw of -20 is the
    // view `render --yaw 340` draws.
    for (const Check& c :
         {Check{0, "340", "0", "80"}, Check{5, "340", "0", "80"}, Check{20, "60", "20", "120"}}) {
        const double psnr = PsnrAgainstRender(
            dir, input, out, c.index, c.index / 25.0,
            {"--mode", "sphere", "--yaw", c.yaw, "--pitch", c.pitch, "--fov", c.fov}, "160x96");
        EXPECT_GE(psnr, 40.0) << "frame " << c.index << ": " << psnr << " dB";
    }
    // The midpoint in time is the midpoint of the views.
    std::ofstream(path) << "0.0,-20,0,80\n0.8,60,20,120\n";
    const std::string mid = dir.File("mid.mp4");
    ASSERT_EQ(Cli({"reframe", input, "-o", mid, "--size", "160x96", "--mode", "sphere", "--path", path}, dir)
                  .status,
              0);
    // Halfway values: yaw (-20 + 60) / 2 = 20, pitch (0 + 20) / 2 = 10, fov (80 + 120) / 2 = 100.
    const double psnr =
        PsnrAgainstRender(dir, input, mid, 10, 0.4,
                          {"--mode", "sphere", "--yaw", "20", "--pitch", "10", "--fov", "100"}, "160x96");
    EXPECT_GE(psnr, 40.0) << "midpoint: " << psnr << " dB";
}

// The mesh modes are drawn on the CPU by default; each must still be the renderer's picture: views
// looking up and down, a yaw past 360 and below 0 (where the panorama's texture wraps), the little
// planet and the camera modes with their lens tables (the two-lens cross-fade included). The same
// views drawn with --gl give the same pictures.
TEST(ReframeCommand, CpuDrawnFramesAreTheRenderersPictures) {
    TempFolder dir("orbi-reframe");
    const std::string pano = Clip(dir, "pano.mp4", 640, 320, 0.4, false);
    const std::string two = Clip(dir, "two.mp4", 640, 320, 0.4, false, 2);
    const std::string one = Clip(dir, "one.mp4", 640, 480, 0.4, false, 1);
    struct Case {
        const std::string* input;
        std::vector<std::string> view;
        const char* size;
        bool defaultMode = false; // reframe without --mode; render is asked for "inside"
    };
    const Case cases[] = {
        // From the sphere's centre: a wide view reaches the corners that fall nearest the eye.
        {&pano, {"--mode", "inside", "--yaw", "-10", "--pitch", "-35", "--fov", "120"}, "192x108"},
        {&pano, {"--yaw", "200", "--pitch", "15", "--fov", "90"}, "160x96", true},
        {&two, {"--mode", "inside", "--yaw", "90", "--pitch", "20", "--fov", "100"}, "192x108"},
        {&one, {"--mode", "inside", "--yaw", "30", "--pitch", "60"}, "192x108"},
        {&pano, {"--mode", "sphere", "--yaw", "-10", "--pitch", "-35", "--fov", "110"}, "192x108"},
        {&pano, {"--mode", "sphere", "--yaw", "540", "--pitch", "60"}, "160x96"},
        {&pano, {"--mode", "tile", "--yaw", "179", "--pitch", "89"}, "128x128"},
        {&pano, {"--mode", "planet", "--yaw", "30"}, "192x108"},
        {&two, {"--mode", "sphere", "--yaw", "90", "--pitch", "20", "--fov", "120"}, "192x108"},
        {&two, {"--mode", "planet", "--yaw", "200"}, "160x96"},
        {&one, {"--mode", "halfball", "--yaw", "45"}, "192x108"},
        {&one, {"--mode", "indome", "--yaw", "300", "--pitch", "30"}, "192x108"},
    };
    // Each case is drawn twice, by default and with --gl, and both results are compared with
    // render; each output is removed after its check.
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.view)
            line += a + " ";
        for (const bool gl : {false, true}) {
            const std::string out = dir.File(gl ? "gl.mp4" : "cpu.mp4");
            std::vector<std::string> args = {"reframe", *c.input, "-o",        out,
                                             "--size",  c.size,   "--quality", "high"};
            args.insert(args.end(), c.view.begin(), c.view.end());
            if (gl)
                args.push_back("--gl");
            const CliRun r = Cli(args, dir);
            ASSERT_EQ(r.status, 0) << line << r.err;
            // Stderr states which path drew the frames, so a silent fallback from one path to the
            // other fails here.
            EXPECT_NE(r.err.find(gl ? "drawn with OpenGL" : "drawn on the CPU"), std::string::npos) << r.err;
            std::vector<std::string> renderView = c.view;
            if (c.defaultMode)
                renderView.insert(renderView.begin(), {"--mode", "inside"});
            // Frame 7 lies at 0.28 s.
            const double psnr = PsnrAgainstRender(dir, *c.input, out, 7, 7 / 25.0, renderView, c.size);
            EXPECT_GE(psnr, 40.0) << line << (gl ? "(OpenGL): " : "(CPU): ") << psnr << " dB";
            std::remove(out.c_str());
        }
    }
}

TEST(ReframeCommand, BadArgumentsAndInputsAreRefusedAndNothingIsWritten) {
    TempFolder dir("orbi-reframe");
    const std::string pano = Clip(dir, "pano.mp4", 320, 160, 0.5, false);
    const std::string flat = Clip(dir, "wide.mp4", 320, 180, 0.5, false);
    const std::string picture = dir.File("pano.png");
    ASSERT_EQ(RunProcess({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x160", "-frames:v",
                          "1", picture}),
              0);
    const std::string badPath = dir.File("bad.csv");
    std::ofstream(badPath) << "0,0,0,90\n0.1,east,0,90\n";
    // Finite, but the easing between two such keyframes overflows into NaN: every frame black.
    const std::string hugePath = dir.File("huge.csv");
    std::ofstream(hugePath) << "0,1e308,0\n1,-1e308,0\n";
    const std::string existing = dir.File("existing.mp4");
    std::ofstream(existing) << "keep me";
    const std::string out = dir.File("out.mp4");

    struct Case {
        std::vector<std::string> args;
        int status;
        const char* reason;
    };
    // Status 2 for refused arguments or inputs; status 1 for a readable input the tool cannot
    // reframe (a flat video, or a mode the input does not offer).
    const Case cases[] = {
        {{"reframe", "-o", out}, 2, "no input file"},
        {{"reframe", pano}, 2, "no output file"},
        {{"reframe", pano, "-o", dir.File("out.mkv")}, 2, "must end in .mp4"},
        {{"reframe", pano, "-o", out, "--size", "161x90"}, 2, "even numbers"},
        {{"reframe", pano, "-o", out, "--size", "4294967312x16"}, 2, "even numbers"},
        {{"reframe", pano, "-o", out, "--size", "8192x8192"}, 2, "at most 4096x2304 pixels"},
        {{"reframe", pano, "-o", out, "--yaw", "1e308"}, 2, "--yaw takes degrees"},
        {{"reframe", pano, "-o", out, "--path", hugePath}, 2, "turns the view by more than"},
        {{"reframe", pano, "-o", out, "--fov", "180"}, 2, "--fov takes degrees"},
        {{"reframe", pano, "-o", out, "--mode", "globe"}, 2, "--mode takes"},
        {{"reframe", pano, "-o", out, "--quality", "best"}, 2, "--quality takes"},
        {{"reframe", pano, "-o", out, "--duration", "0"}, 2, "longer than zero"},
        {{"reframe", pano, "-o", out, "--yaw"}, 2, "needs a value"},
        {{"reframe", pano, "-o", out, "--speed", "2"}, 2, "unknown option"},
        {{"reframe", pano, "-o", out, "--path", badPath, "--yaw", "3"}, 2, "leave out --yaw"},
        {{"reframe", pano, "-o", out, "--path", badPath}, 2, "line 2: not a number"},
        {{"reframe", pano, "-o", out, "--path", dir.File("none.csv")}, 2, "--path"},
        {{"reframe", pano, "-o", out, "--start", "30"}, 2, "past the end"},
        {{"reframe", pano, "-o", existing}, 2, "already exists"},
        {{"reframe", picture, "-o", out}, 2, "reframe takes videos"},
        {{"reframe", dir.File("missing.mp4"), "-o", out}, 2, "missing.mp4"},
        {{"reframe", flat, "-o", out}, 1, "not captured by a qualified camera"},
        {{"reframe", pano, "-o", out, "--mode", "halfball"}, 1, "not offered"},
    };
    for (const Case& c : cases) {
        const CliRun r = Cli(c.args, dir);
        std::string line;
        for (const std::string& a : c.args)
            line += a + " ";
        EXPECT_EQ(r.status, c.status) << line << "\n" << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << line << "\n" << r.err;
    }
    // The existing output keeps its bytes.
    EXPECT_EQ(ReadAll(existing), "keep me");
    EXPECT_FALSE(FileExists(out));
    // Only the files this test made remain: no run left an output, a temporary or its stderr file.
    for (const std::string& name : ListDir(dir.Path()))
        EXPECT_TRUE(name == "pano.mp4" || name == "wide.mp4" || name == "pano.png" || name == "bad.csv" ||
                    name == "huge.csv" || name == "existing.mp4")
            << "left behind: " << name;
}

TEST(ReframeCommand, ACutShortInputSaysHowMuchWasReframed) {
    TempFolder dir("orbi-reframe");
    // The movie box first, as a camera writes it, so that the cut file still opens.
    const std::string whole = Clip(dir, "whole.mp4", 320, 160, 3.0, false);
    // Faststart moves the movie box before the media data.
    const std::string fast = dir.File("fast.mp4");
    ASSERT_EQ(
        RunProcess({"ffmpeg", "-v", "error", "-i", whole, "-c", "copy", "-movflags", "+faststart", fast}), 0);
    const std::string bytes = ReadAll(fast);
    const std::string cut = dir.File("cut.mp4");
    // The first third keeps the movie box and some samples, so the file opens but its media data
    // breaks off.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    const CliRun r = Cli({"reframe", cut, "-o", dir.File("flat.mp4"), "--size", "160x96"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("the input breaks off early"), std::string::npos) << r.err;
    // The report gives the length that was asked for: the clip's three seconds.
    EXPECT_NE(r.err.find("of 00:00:03 were reframed"), std::string::npos) << r.err;
    // The whole clip says nothing of the kind.
    const CliRun full = Cli({"reframe", whole, "-o", dir.File("whole-flat.mp4"), "--size", "160x96"}, dir);
    EXPECT_EQ(full.status, 0) << full.err;
    EXPECT_EQ(full.err.find("breaks off"), std::string::npos) << full.err;
}

TEST(ReframeCommand, AFieldOfViewBeyondTheModesLimitsIsSaid) {
    TempFolder dir("orbi-reframe");
    const std::string pano = Clip(dir, "pano.mp4", 320, 160, 0.3, false);
    const std::string path = dir.File("wide.csv");
    std::ofstream(path) << "0,0,0,90\n0.2,10,0,175\n";
    struct Case {
        std::vector<std::string> view;
        const char* said;
    } cases[] = {
        {{"--fov", "170"}, "--fov 170 is outside the sphere mode's field of view"},
        {{"--mode", "tile", "--fov", "100"}, "the tile mode has a fixed field of view"},
        {{"--path", path}, "the --path field of view 175 is outside"},
        {{"--fov", "90"}, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"reframe", pano, "-o", dir.File("out.mp4"), "--size", "96x64"};
        args.insert(args.end(), c.view.begin(), c.view.end());
        const CliRun r = Cli(args, dir);
        // Every case succeeds: a field of view outside a mode's limits only draws a remark.
        EXPECT_EQ(r.status, 0) << c.view.back() << ": " << r.err;
        if (c.said)
            EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        else
            EXPECT_EQ(r.err.find("field of view"), std::string::npos) << r.err;
        std::remove(dir.File("out.mp4").c_str());
    }
}

TEST(ReframeCommand, StopSignalEndsTheJobAndLeavesNothing) {
    TempFolder dir("orbi-reframe");
    // Large and long enough that the job is still running when the stop is sent.
    const std::string input = Clip(dir, "long.mp4", 1024, 512, 20.0, true);
    const std::string out = dir.File("flat.mp4");
    bool sent = false;
    const CliRun r = Cli({"reframe", input, "-o", out, "--size", "1280x720"}, dir, [&](pid_t pid) {
        // Once the job writes its hidden temporary file, the stop arrives in the middle of the work.
        for (const std::string& name : ListDir(dir.Path())) {
            // The hidden temporary output starts with '.' and contains "flat"; the length check
            // leaves out the "." entry. `sent` makes sure only one signal is sent.
            if (!sent && name.size() > 1 && name[0] == '.' && name.find("flat") != std::string::npos) {
                // The wait puts the stop in the middle of the work, past the start of the output.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                ::kill(pid, SIGINT);
                sent = true;
            }
        }
    });
    ASSERT_TRUE(sent) << "the job ended before a stop could be sent: " << r.err;
    EXPECT_EQ(r.status, 1) << r.err;
    // Exit status 1 and the stated message, with no output kept.
    EXPECT_NE(r.err.find("Stopped; no output was kept."), std::string::npos) << r.err;
    EXPECT_FALSE(FileExists(out));
    // Only the input remains: the temporary and the output are both gone.
    for (const std::string& name : ListDir(dir.Path()))
        EXPECT_EQ(name, "long.mp4") << "left behind: " << name;
}

TEST(ReframeCommand, WithoutADisplayDrawsTheSamePicturesThroughEglOrSaysADisplayIsNeeded) {
    TempFolder dir("orbi-reframe");
    const std::string input = Clip(dir, "pano.mp4", 320, 160, 0.4, false);
    const std::string out = dir.File("headless.mp4");
    const std::vector<std::string> view = {"--mode", "tile", "--yaw", "-70"};
    std::vector<std::string> args = {"reframe", input, "-o", out, "--size", "96x54"};
    args.insert(args.end(), view.begin(), view.end());
    // Run without display variables; the reference render below is still run with them.
    const CliRun r = Cli(args, dir, {}, true);
    // A refusal must carry status 2 and its reason, write nothing, and then the rest of the test
    // is skipped.
    if (r.status != 0) {
        // Only a driver without EGL may refuse, and then with the reason and nothing written.
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("needs a display"), std::string::npos) << r.err;
        EXPECT_FALSE(FileExists(out));
        GTEST_SKIP() << "no EGL here: " << r.err;
    }
    // Frame 4 lies at 0.16 s.
    const double psnr = PsnrAgainstRender(dir, input, out, 4, 4 / 25.0, view, "96x54");
    EXPECT_GE(psnr, 40.0) << psnr << " dB";
}
