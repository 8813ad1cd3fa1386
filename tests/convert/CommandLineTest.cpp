// The `orbivanta` tool as a user meets it: hostile file names, special files, stop signals, concurrent
// runs, merges that cannot be joined, exit statuses and the metadata of what it writes. Media are
// made at test time.
#include "CameraPhotoWriter.h"
#include "ConvertTestMedia.h"
#include "Projector.h"
#include "RecordWriter.h"
#include "convert/ConcatList.h"
#include "convert/SphericalBoxWriter.h"
#include "convert/convert.h"
#include "support/CameraPhoto.h"
#include "support/CameraVideo.h"
#include "support/MediaProbe.h"
#include "support/Process.h"
#include "support/TempFolder.h"

#include "calibration/StitchedFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifdef ORBI_CLI_PATH

using namespace convert_test;
using namespace orbi::test;

namespace {

// One run's outcome: its exit status and everything it wrote to stdout and stderr.
struct Result {
    int status = -1; // exit status; -1 when killed (a hang ends with the timeout)
    std::string out, err;
};

// Runs the tool with its output captured; a run still going after `timeoutSeconds` is killed.
// `whileRunning` (optional) is called with the child's pid and the stderr read so far until it
// returns true.
Result RunCli(const std::vector<std::string>& args, int timeoutSeconds = 60, const std::string& cwd = {},
              const std::function<bool(pid_t, const std::string&)>& whileRunning = {}) {
    // Both pipes are made before fork, so the child inherits the write ends it redirects to stdout
    // and stderr.
    int outPipe[2], errPipe[2];
    EXPECT_EQ(::pipe(outPipe), 0);
    EXPECT_EQ(::pipe(errPipe), 0);
    const pid_t pid = ::fork();
    // Child side. It redirects output, closes the read ends, optionally changes folder and execs
    // the tool, with the tool's path as argv[0].
    if (pid == 0) {
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        // A failed chdir exits with 126 and a failed exec with 127, so a test sees either as a
        // wrong status.
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        // execv takes non-const char pointers. The strings stay alive because the child either
        // execs or exits.
        std::vector<char*> argv = {const_cast<char*>(ORBI_CLI_PATH)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(ORBI_CLI_PATH, argv.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    ::fcntl(outPipe[0], F_SETFL, O_NONBLOCK);
    ::fcntl(errPipe[0], F_SETFL, O_NONBLOCK);
    // The read ends were made non-blocking, so each turn drains whatever is buffered without
    // stalling. With the write ends closed in the parent, the pipes reach end of file once the
    // child is gone.
    Result r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    // Starts as true when no callback is given, so the loop never calls an empty function.
    bool callbackDone = !whileRunning;
    int status = 0;
    // Each turn drains both pipes, checks for exit without blocking, calls the callback until it
    // returns true, enforces the deadline and sleeps 20 ms. Draining every turn keeps the child
    // from blocking on a full pipe.
    while (true) {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(outPipe[0], buf, sizeof buf)) > 0)
            r.out.append(buf, size_t(n));
        while ((n = ::read(errPipe[0], buf, sizeof buf)) > 0)
            r.err.append(buf, size_t(n));
        // With WNOHANG, waitpid returns the pid only once the child has ended, and status then
        // holds its wait status.
        if (::waitpid(pid, &status, WNOHANG) == pid)
            break;
        // The callback sees all stderr read so far, not just the new part. After it returns true,
        // it is not called again.
        if (!callbackDone)
            callbackDone = whileRunning(pid, r.err);
        // Past the deadline the child is killed and reaped. Its status then records a signal, so
        // r.status becomes -1.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "hung: orbivanta " << args.front();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A last drain after exit collects output written between the final read and the child's end.
    char buf[4096];
    ssize_t n;
    while ((n = ::read(outPipe[0], buf, sizeof buf)) > 0)
        r.out.append(buf, size_t(n));
    while ((n = ::read(errPipe[0], buf, sizeof buf)) > 0)
        r.err.append(buf, size_t(n));
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    // Only a normal exit yields a status. Death by a signal, including the timeout's SIGKILL,
    // gives -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Calls the conversion library directly, without the command-line tool, with an ffmpeg-style
// argument list: a cut of span from the start, at 4096k with the given encoder settings.
int Stitch(const std::string& in, const std::string& out, const std::string& span = "00:00:05") {
    std::vector<std::string> args = {"ffmpeg", "-d",   "-ss",   "00:00:00",   "-i",   in,        "-t",
                                     span,     "-b:v", "4096k", "-profile:v", "main", "-preset", "veryfast",
                                     "-refs",  "2",    "-bf",   "1",          out};
    // a.data() gives a writable char pointer into args, which outlive the synth_trans call.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    return synth_trans(int(argv.size()), argv.data(), 0, 0, 0);
}

// Merges through the library using ffmpeg's concat form: a list file as input, with stream copy.
int MergeList(const std::string& list, const std::string& out) {
    std::vector<std::string> args = {"ffmpeg", "-f", "concat", "-i", list, "-c", "copy", out};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    return synth_trans(int(argv.size()), argv.data(), 0, 0, 0);
}

// Makes a camera video, stitches it through the library, deletes the camera file and returns the
// stitched path. Failures are recorded with EXPECT, so the path is returned either way.
std::string StitchedClip(const TempFolder& dir, const std::string& name, const CameraVideo& video) {
    const std::string camera = dir.File(name + ".camera.mp4"), out = dir.File(name);
    EXPECT_EQ(MakeCameraVideo(camera, video), "");
    EXPECT_EQ(Stitch(camera, out), CONVERT_OK) << name;
    std::remove(camera.c_str());
    return out;
}

// Reads a whole file as a string; a missing file gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Names of the top-level boxes of an MP4, in file order.
std::vector<std::string> TopLevelBoxes(const std::string& path) {
    // Steps through the boxes by their sizes. A 64-bit size is used when the 32-bit field is 1 and
    // 16 header bytes exist.
    const std::string bytes = ReadAll(path);
    std::vector<std::string> names;
    for (size_t pos = 0; pos + 8 <= bytes.size();) {
        // Widens byte i of the current box to 64 bits, so the shifts cannot overflow.
        auto byte = [&](size_t i) { return uint64_t(uint8_t(bytes[pos + i])); };
        uint64_t size = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        if (size == 1 && pos + 16 <= bytes.size()) {
            size = 0;
            for (size_t i = 8; i < 16; ++i)
                size = size << 8 | byte(i);
        }
        // The name is recorded before the size check, so a box with a size below 8 still appears
        // as the last name.
        names.push_back(bytes.substr(pos + 4, 4));
        if (size < 8)
            break;
        pos += size;
    }
    return names;
}

// The text after the version and flags of every spherical header box.
std::vector<std::string> SphericalSources(const std::string& path) {
    const std::string bytes = ReadAll(path);
    std::vector<std::string> sources;
    // Plain text search for the box type. at + 8 skips the four type bytes and four
    // version-and-flag bytes, and building the string from a char pointer stops at the first zero
    // byte. The search resumes four bytes on.
    for (size_t at = bytes.find("svhd"); at != std::string::npos; at = bytes.find("svhd", at + 4))
        sources.push_back(std::string(bytes.c_str() + at + 8));
    return sources;
}

// getline drops the newlines, and a trailing newline adds no empty last line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

// Names that look like protocol prefixes or addresses must name plain relative files.
TEST(CommandLine, LocalNamesShapedLikeAddressesNameExactlyThatFile) {
    TempFolder dir;
    const std::string camera = dir.File("camera.mp4");
    ASSERT_EQ(MakeCameraVideo(camera, {2, 256, 128, 0.4, 15, false}), "");
    ASSERT_EQ(::mkdir(dir.File("http:").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.File("http:/127.0.0.1:9").c_str(), 0700), 0);
    // Relative names, as a user types them in the folder; none of them may reach another file or
    // the network.
    for (const std::string name : {"file:y.mp4", "concat:x.mp4", "http://127.0.0.1:9/clip.mp4"}) {
        // The one camera file is renamed to each name in turn and back afterwards, so every run
        // reads the same bytes.
        ASSERT_EQ(std::rename(camera.c_str(), dir.File(name).c_str()), 0) << name;
        // Runs in the test folder, so the name is taken relative to it, as a user would type it.
        const Result r = RunCli({"stitch", name, "-o", "out.mp4"}, 60, dir.Path());
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(orbi::IsStitchedFile(dir.File("out.mp4")), 1) << name;
        std::remove(dir.File("out.mp4").c_str());
        ASSERT_EQ(std::rename(dir.File(name).c_str(), camera.c_str()), 0);
    }
    ::rmdir(dir.File("http:/127.0.0.1:9").c_str());
    ::rmdir(dir.File("http:").c_str());
}

// Gives a FIFO and a folder to each command. Each must fail at once with the case's status and a
// reason naming the kind of file, and must create nothing.
TEST(CommandLine, SpecialFilesAreRefusedAtOnceAndNamedForWhatTheyAre) {
    TempFolder dir;
    const std::string fifo = dir.File("pipe.mp4"), folder = dir.File("folder.mp4");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    struct Case {
        std::vector<std::string> args; // the special file is appended
        int status;
    };
    // probe, stitch and render refuse with status 2; merge refuses the whole job with status 1.
    const Case cases[] = {
        {{"probe"}, 2},
        {{"stitch", "-o", dir.File("s.mp4")}, 2},
        {{"render", "--size", "64x32", "-o", dir.File("r.png")}, 2},
        // A merge refuses the whole job when any input cannot be read.
        {{"merge", "-o", dir.File("m.mp4")}, 1},
    };
    for (const Case& c : cases) {
        for (const auto& [path, reason] : {std::pair<std::string, std::string>{fifo, "is not a regular file"},
                                           {folder, "is a directory"}}) {
            std::vector<std::string> args = c.args;
            args.push_back(path);
            // A 20-second limit. Opening a FIFO for reading blocks until a writer appears, so a
            // tool that tried to read it would hang until RunCli kills it, and the test would
            // fail.
            const Result r = RunCli(args, 20);
            EXPECT_EQ(r.status, c.status) << args.front() << " " << path << ": " << r.err;
            EXPECT_NE(r.err.find(reason), std::string::npos) << args.front() << ": " << r.err;
        }
    }
    // Only the two special files may remain, so no command left an output or a hidden file behind.
    EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"folder.mp4", "pipe.mp4"}));
    ::rmdir(folder.c_str());

    // The library itself: a FIFO as input or as the merge list, and an endless device as the list.
    EXPECT_EQ(Stitch(fifo, dir.File("s.mp4")), CONVERT_ERR_INPUT);
    EXPECT_EQ(MergeList(fifo, dir.File("m.mp4")), CONVERT_ERR_INPUT);
    EXPECT_EQ(MergeList("/dev/zero", dir.File("m.mp4")), CONVERT_ERR_INPUT);
    // A list far larger than any list of files.
    const std::string bigList = dir.File("big.txt");
    {
        // Writes the line while the running total is at most kMaxListBytes, so the file always
        // ends up over the limit. For example, with 50-byte lines and a limit of 100, writes at
        // totals 0, 50 and 100 give 150 bytes.
        std::ofstream f(bigList);
        const std::string line = orbi::convert::ConcatList::QuoteLine(dir.File("a.mp4"));
        for (size_t written = 0; written <= orbi::convert::ConcatList::kMaxListBytes; written += line.size())
            f << line;
    }
    // The oversized list is refused, and the listing below shows that no m.mp4 was made.
    EXPECT_EQ(MergeList(bigList, dir.File("m.mp4")), CONVERT_ERR_INPUT);
    // The folder was removed above, so only the list and the FIFO remain.
    EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"big.txt", "pipe.mp4"}));
}

// Stopping a stitch by signal must exit with status 1, leave a user's file at the output name
// untouched and leave nothing else behind.
TEST(CommandLine, StopSignalsRemoveOnlyTheJobsOwnFilesAndTheEstimateMoves) {
    TempFolder dir;
    const std::string in = dir.File("long.mp4"), out = dir.File("out.mp4");
    // Long enough that even a quiet machine is still stitching when the first real estimate shows
    // (estimates start after two seconds); each run is stopped then, so the length costs little.
    ASSERT_EQ(MakeCameraVideo(in, {2, 960, 480, 24.0, 30, false}), "");
    // Each signal gets a fresh run on the same input.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        std::string estimate;
        const Result r = RunCli(
            {"stitch", in, "-o", out, "--quality", "high"}, 120, {}, [&](pid_t pid, const std::string& err) {
                // Wait for a real time-left estimate, then let a user's file
                // appear under the output name, then stop the job.
                for (const std::string& line : Lines(err)) {
                    // A line counts as an estimate only when it has "Time Left:" and neither the
                    // placeholder nor a zero time. The last such line wins.
                    const size_t at = line.find("Time Left:");
                    if (at != std::string::npos && line.find("--:--:--") == std::string::npos &&
                        line.find("00:00:00") == std::string::npos)
                        estimate = line.substr(at);
                }
                // Returning false keeps the callback running on each 20 ms turn until an estimate
                // shows.
                if (estimate.empty())
                    return false;
                // A file appears at the output name during the job, and stopping the job must
                // neither remove nor replace it.
                std::ofstream(out) << "the user's file";
                ::kill(pid, sig);
                return true;
            });
        // estimate is filled only inside the callback. An empty value means the job ended before
        // any real estimate.
        EXPECT_FALSE(estimate.empty()) << "signal " << sig << ": no time-left estimate in\n" << r.err;
        EXPECT_EQ(r.status, 1) << "signal " << sig << ": " << r.err;
        EXPECT_TRUE(ReadAll(out) == "the user's file")
            << "signal " << sig << ": the file at the output name was replaced";
        // Only the input and the user's file may remain: no partial output, marker or temporary
        // file.
        EXPECT_EQ(ListDir(dir.Path()), (std::vector<std::string>{"long.mp4", "out.mp4"})) << "signal " << sig;
        // Removed so each signal's run starts from the same folder.
        std::remove(out.c_str());
    }
}

// Two identical runs start at the same time for a merge, a video stitch and a photo stitch. Both
// must succeed, their standard outputs must differ, and no hidden file may remain.
TEST(CommandLine, ConcurrentRunsTakeTheNextFreeName) {
    TempFolder dir;
    const std::string a = StitchedClip(dir, "a.mp4", {2, 256, 128, 0.4, 15, true});
    // A camera photo (its picture does not matter here) and a camera video, each stitched twice at
    // once into the same folder.
    const int W = 256, H = 128;
    // One 256x128 4:2:0 frame of mid grey: 32768 luma bytes and two 8192-byte chroma planes, 49152
    // bytes in all.
    std::vector<uint8_t> grey(size_t(W) * H * 3 / 2, 128);
    // The three plane pointers point into the buffer at bytes 0, 32768 (W*H) and 40960 (W*H*5/4).
    const orbi::ConstPlanarView view{
        grey.data(), grey.data() + W * H, grey.data() + W * H * 5 / 4, W, W / 2, W / 2, W, H};
    const std::string photo = dir.File("IMG_0001.jpg");
    // Camera type 2 with the default double-fisheye lens; 0 is success.
    ASSERT_EQ(orbi::WriteCameraPhoto(photo, view, 2,
                                     orbi::SerializeDoubleFisheyeLens(orbi::DefaultDoubleFisheyeLens(false)),
                                     {}),
              0);
    const std::string camera = dir.File("cam.mp4");
    ASSERT_EQ(MakeCameraVideo(camera, {2, 256, 128, 0.4, 15, false}), "");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"merge", "-o", dir.Path(), a, a},
          std::vector<std::string>{"stitch", camera}, std::vector<std::string>{"stitch", photo}}) {
        // One run goes on a second thread and one on the test thread, so they overlap. The join
        // comes before any check.
        Result first, second;
        std::thread t([&] { first = RunCli(args); });
        second = RunCli(args);
        t.join();
        EXPECT_EQ(first.status, 0) << first.err;
        EXPECT_EQ(second.status, 0) << second.err;
        EXPECT_NE(first.out, second.out);
    }
    // Hidden names start with '.', and none may remain after the three pairs.
    for (const std::string& name : ListDir(dir.Path()))
        EXPECT_NE(name[0], '.') << "left behind: " << name;
}

// Each case pairs a good stitched clip with one that cannot be joined unchanged. The library and
// the tool must both refuse, the tool must give the case's reason, and the folder must stay as it
// was.
TEST(CommandLine, MergeRefusesEveryInputSetThatCannotBeJoinedUnchanged) {
    TempFolder dir;
    const std::string a = StitchedClip(dir, "a.mp4", {2, 256, 128, 0.4, 30, true});
    const std::string plain = dir.File("plain.mp4");
    ASSERT_EQ(MakePlainVideo(plain, {2, 256, 128, 0.4, 30, true}), "");
    // A 16:9 video carrying the stitched marker is still no panorama.
    const std::string wide = dir.File("wide.mp4");
    // 320x180 is 16:9. InsertInto adds the stitched marker to it.
    ASSERT_EQ(MakePlainVideo(wide, {2, 320, 180, 0.4, 30, true}), "");
    ASSERT_EQ(orbi::convert::SphericalBoxWriter::InsertInto(wide), "");
    const std::string damaged = dir.File("damaged.mp4");
    {
        // Keeps only the first half of a fresh stitched clip and deletes the whole one, so it does
        // not show in the folder listing.
        const std::string bytes = ReadAll(StitchedClip(dir, "whole.mp4", {2, 256, 128, 0.4, 30, true}));
        std::ofstream(damaged, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        std::remove(dir.File("whole.mp4").c_str());
    }
    struct Case {
        const char* what;
        std::string other;
        std::string reason; // what the command line says, the library's reason included
    };
    const Case cases[] = {
        {"not stitched", plain, "This file is not yet stitched, please stitch firstly."},
        {"16:9 with the stitched marker", wide, "not a 2:1 panorama (320x180)"},
        {"cut short", damaged, "damaged"},
        {"another frame size", StitchedClip(dir, "size.mp4", {2, 320, 160, 0.4, 30, true}),
         "frame size 320x160 instead of 256x128"},
        {"another frame rate", StitchedClip(dir, "rate.mp4", {2, 256, 128, 0.4, 25, true}),
         "frame rate 25/1 instead of 30/1"},
        {"no sound", StitchedClip(dir, "mute.mp4", {2, 256, 128, 0.4, 30, false}), "it has no sound"},
        {"stereo after mono", StitchedClip(dir, "stereo.mp4", {2, 256, 128, 0.4, 30, true, 2}),
         "sound channel layout stereo instead of mono"},
    };
    // Taken after every case's file exists, so any difference afterwards is something a merge left
    // behind.
    const std::vector<std::string> before = ListDir(dir.Path());
    for (const Case& c : cases) {
        const std::string list = dir.File("list.txt");
        // Two quoted lines, the good clip first. The list is removed before the folder is
        // compared.
        std::ofstream(list) << orbi::convert::ConcatList::QuoteLine(a)
                            << orbi::convert::ConcatList::QuoteLine(c.other);
        // The library only has to return something other than success.
        EXPECT_NE(MergeList(list, dir.File("m.mp4")), CONVERT_OK) << c.what;
        std::remove(list.c_str());
        const Result r = RunCli({"merge", "-o", dir.File("m.mp4"), a, c.other});
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(ListDir(dir.Path()), before) << c.what;
    }
    // --verbose shows the converter's own log as well.
    const Result verbose = RunCli({"--verbose", "merge", "-o", dir.File("m.mp4"), a, cases[4].other});
    EXPECT_NE(verbose.err.find("orbi.convert: warning: "), std::string::npos) << verbose.err;
}

// Merges a 0.6-second and a 1.0-second clip, both at 15 fps.
TEST(CommandLine, MergedVideoLastsTheSumKeepsItsRateAndStartsWithItsMovie) {
    TempFolder dir;
    const std::string a = StitchedClip(dir, "a.mp4", {2, 256, 128, 0.6, 15, true});
    const std::string b = StitchedClip(dir, "b.mp4", {2, 256, 128, 1.0, 15, true});
    const std::string out = dir.File("m.mp4");
    const Result r = RunCli({"merge", "-o", out, a, b});
    ASSERT_EQ(r.status, 0) << r.err;
    auto videoSeconds = [](const std::string& path) {
        return std::atof(ProbeEntries(path, "v:0", "duration")["duration"].c_str());
    };
    // The merged video must last the sum of the two within 1 ms.
    EXPECT_NEAR(videoSeconds(out), videoSeconds(a) + videoSeconds(b), 0.001);
    // Constant frame rate: every video sample lasts one frame period.
    std::string text;
    // Prints one packet duration per line; all must equal the first.
    ASSERT_EQ(RunProcess({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                          "packet=duration", "-of", "csv=p=0", out},
                         &text),
              0);
    const std::vector<std::string> durations = Lines(text);
    ASSERT_FALSE(durations.empty());
    for (const std::string& d : durations)
        EXPECT_EQ(d, durations.front());
    auto v = ProbeEntries(out, "v:0", "avg_frame_rate");
    EXPECT_EQ(v["avg_frame_rate"], "15/1");
    // Both a stitched input and the merged output must have moov before mdat, exactly one
    // spherical header with the given source text, the stitched marker and the spherical uuid in
    // the first track.
    for (const std::string& path : {a, out}) {
        const std::vector<std::string> boxes = TopLevelBoxes(path);
        const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
        const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
        // The order of the iterators follows file order, because TopLevelBoxes keeps the boxes in
        // sequence.
        EXPECT_TRUE(moov < mdat) << path << ": the movie box comes first for fast start";
        EXPECT_EQ(SphericalSources(path), std::vector<std::string>{"Orbivanta Player"}) << path;
        EXPECT_EQ(orbi::IsStitchedFile(path), 1) << path;
        EXPECT_TRUE(FirstTrackHasSphericalUuid(path)) << path;
    }
}

// Usage errors, missing inputs of probe and stitch, a bad render mode and an unknown command give
// status 2. A missing merge input gives 1. Each case must also name its reason in stderr.
TEST(CommandLine, ExitStatusesAndReasonsAreTheSameEverywhere) {
    TempFolder dir;
    const std::string missing = dir.File("missing.mp4"), missingPhoto = dir.File("missing.jpg");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* inErr; // a reason is always given
    };
    const Case cases[] = {
        {{"stitch", ""}, 2, "usage"},
        {{"stitch", missing}, 2, "No such file"},
        {{"stitch", missingPhoto}, 2, "No such file"},
        {{"probe", missing}, 2, "No such file"},
        {{"merge", "-o", dir.File("m.mp4"), missing}, 1, "No such file"},
        {{"render", "--mode", "sideways", "x.png", "--size", "64x32", "-o", dir.File("r.png")}, 2, "--mode"},
        {{"nonsense"}, 2, "unknown command"},
    };
    for (const Case& c : cases) {
        const Result r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.front() << " " << c.args.back() << ": " << r.err;
        EXPECT_NE(r.err.find(c.inErr), std::string::npos) << c.args.front() << ": " << r.err;
    }
    // rfind with position 0 is a prefix test: the version output must begin with the tool's name
    // and a space.
    const Result version = RunCli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("orbivanta ", 0), 0u) << version.out;
    // Each command's --help exits 0, starts with its usage line and runs to more than two lines.
    for (const char* command : {"probe", "stitch", "merge", "render"}) {
        const Result help = RunCli({command, "--help"});
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_EQ(help.out.rfind(std::string("usage: orbivanta ") + command, 0), 0u) << help.out;
        EXPECT_GT(Lines(help.out).size(), 2u) << "the full usage of " << command;
    }
}

// Stopping a photo stitch once its name marker exists must leave only the input and, at most, the
// output name.
TEST(CommandLine, StopSignalsDuringAPhotoStitchLeaveNoMarkerOrHiddenFile) {
    TempFolder dir;
    // Large enough that the stitch is still running when the signal arrives.
    const std::string photo = dir.File("big.jpg");
    // 5760x2880 keeps the stitch running long enough to see the marker.
    ASSERT_EQ(orbi::test::MakeTestCameraPhoto(photo, orbi::test::CameraPhoto(2, 5760, 2880)), "");
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        bool sent = false;
        // The callback polls the folder listing on each 20 ms turn and signals as soon as a
        // ".reserved" name shows.
        const Result r = RunCli({"stitch", photo}, 60, {}, [&](pid_t pid, const std::string&) {
            for (const std::string& name : ListDir(dir.Path())) {
                if (name.find(".reserved") != std::string::npos) {
                    ::kill(pid, sig);
                    sent = true;
                    return true;
                }
            }
            return false;
        });
        // sent stays false when the stitch ended before its marker was seen.
        ASSERT_TRUE(sent) << "signal " << sig << ": the stitch ended before it could be stopped: " << r.err;
        EXPECT_NE(r.status, 0) << "signal " << sig;
        // Only the input and the output name may remain. The output may exist or not, and it is
        // removed before the next signal.
        for (const std::string& name : ListDir(dir.Path()))
            EXPECT_TRUE(name == "big.jpg" || name == "big_orbivanta_0.jpg")
                << "signal " << sig << ": left behind: " << name;
        std::remove(dir.File("big_orbivanta_0.jpg").c_str());
    }
}

TEST(CommandLine, AMarkerWhoseRunIsGoneFreesItsNameAndALiveOneDoesNot) {
    TempFolder dir;
    const std::string a = StitchedClip(dir, "a.mp4", {2, 256, 128, 0.4, 15, true});
    // What a run killed outright (SIGKILL) leaves: its marker, with nobody holding it.
    const std::string out = dir.File("m.mp4"), marker = dir.File(".m.mp4.reserved");
    // An empty marker that no process holds locked, as a run killed by SIGKILL leaves it.
    std::ofstream(marker).flush();
    Result r = RunCli({"merge", "-o", out, a, a});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(FileExists(out));
    // The run takes over the stale marker and removes it when done.
    EXPECT_FALSE(FileExists(marker)) << "the taken-over marker goes with its new owner";

    // A run still going holds its marker locked: the name stays taken.
    const std::string busy = dir.File("busy.mp4"), busyMarker = dir.File(".busy.mp4.reserved");
    // O_EXCL makes the test create the marker itself. The exclusive flock held here stands for a
    // live run.
    const int held = ::open(busyMarker.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    r = RunCli({"merge", "-o", busy, a, a});
    // A held marker makes the name taken: status 2, no output, and the marker left in place.
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_FALSE(FileExists(busy));
    EXPECT_TRUE(FileExists(busyMarker));
    ::close(held);
    // Closing the descriptor released the lock; the marker is then removed by hand because no run
    // owns it.
    std::remove(busyMarker.c_str());
}

// Output names of 239, 250 and 255 bytes must work for merge, photo stitch and video stitch. A
// 256-byte name must be refused before the job starts.
TEST(CommandLine, OutputNamesUpToTheFoldersLimitWorkAndLongerOnesAreRefusedBeforeTheJob) {
    TempFolder dir;
    const std::string a = StitchedClip(dir, "a.mp4", {2, 256, 128, 0.4, 15, true});
    const std::string photo = dir.File("p.jpg");
    ASSERT_EQ(orbi::test::MakeTestCameraPhoto(photo, orbi::test::CameraPhoto(2, 640, 320)), "");
    const std::string camera = dir.File("cam.mp4");
    ASSERT_EQ(MakeCameraVideo(camera, {2, 256, 128, 0.4, 15, false}), "");
    // Every hidden name made beside such an output (temporary file, name marker, box rewrite) must
    // stay within 255 bytes too.
    for (size_t length : {239u, 250u, 255u}) {
        // For each length, a merge writes the .mp4 name and a photo stitch writes the .jpg name.
        for (const std::string& ext : {std::string(".mp4"), std::string(".jpg")}) {
            // The name is exactly length bytes: 255 gives 251 'n' characters plus ".mp4".
            const std::string name = std::string(length - ext.size(), 'n') + ext;
            const Result r = ext == ".mp4" ? RunCli({"merge", "-o", dir.File(name), a, a})
                                           : RunCli({"stitch", photo, "-o", dir.File(name)});
            EXPECT_EQ(r.status, 0) << length << ext << ": " << r.err;
            EXPECT_TRUE(FileExists(dir.File(name))) << length << ext;
            std::remove(dir.File(name).c_str());
        }
        // A camera-video stitch, whose output also gets the stitched marker.
        const std::string stitched = std::string(length - 4, 's') + ".mp4";
        const Result r = RunCli({"stitch", camera, "-o", dir.File(stitched)});
        EXPECT_EQ(r.status, 0) << length << " stitched: " << r.err;
        EXPECT_EQ(orbi::IsStitchedFile(dir.File(stitched)), 1) << length;
        std::remove(dir.File(stitched).c_str());
    }
    // 252 + 4 = 256 bytes, one over the folder's limit.
    const std::string tooLong = dir.File(std::string(252, 'x') + ".mp4");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"merge", "-o", tooLong, a, a}, {"stitch", camera, "-o", tooLong}}) {
        const Result r = RunCli(args);
        EXPECT_EQ(r.status, 2) << args.front() << ": " << r.err;
        EXPECT_NE(r.err.find("256 bytes long"), std::string::npos) << args.front() << ": " << r.err;
        // The refusal must name the length, not blame a full disk.
        EXPECT_EQ(r.err.find("disk may be full"), std::string::npos) << r.err;
    }
    for (const std::string& name : ListDir(dir.Path()))
        EXPECT_NE(name[0], '.') << "left behind: " << name;
}

// Start and duration values that overflow, are infinite or not a number, are negative, or have an
// out-of-range field must all be refused.
TEST(CommandLine, TimesBeyondAnyClipAreRefused) {
    TempFolder dir;
    const std::string camera = dir.File("cam.mp4");
    ASSERT_EQ(MakeCameraVideo(camera, {2, 256, 128, 0.4, 15, false}), "");
    for (const char* text :
         {"99999999999999999999", "1e30", "inf", "nan", "-5", "1:60", "00:99999999999999999:00"}) {
        for (const char* option : {"--start", "--duration"}) {
            // Each value is tried under both options; status 2 and no output file are required.
            const Result r = RunCli({"stitch", camera, option, text, "-o", dir.File("out.mp4")});
            EXPECT_EQ(r.status, 2) << option << " " << text << ": " << r.err;
            EXPECT_FALSE(FileExists(dir.File("out.mp4"))) << option << " " << text;
        }
    }
}

// A camera video cut off halfway must still stitch and report how much of the full length it
// covered.
TEST(CommandLine, CutOffCameraVideoSaysHowMuchWasStitched) {
    TempFolder dir;
    // A camera writes its movie box first, so a file cut off mid-recording still opens.
    const std::string raw = dir.File("raw.mp4"), fast = dir.File("fast.mp4"), camera = dir.File("cam.mp4");
    ASSERT_EQ(MakePlainVideo(raw, {2, 256, 128, 6.0, 15, false}), "");
    // +faststart puts moov before mdat, so the first half still holds the whole movie box.
    ASSERT_EQ(RunProcess({"ffmpeg", "-v", "error", "-i", raw, "-c", "copy", "-movflags", "+faststart", fast}),
              0);
    // Adds a type-2 camera record with the default double-fisheye parameters, so the file counts
    // as a camera video.
    ASSERT_EQ(
        orbi::recordwriter::EmbedInMp4File(fast, camera,
                                           orbi::recordwriter::BuildCameraPayload(
                                               2, orbi::recordwriter::BuildDoubleFisheyeLensBlock(
                                                      orbi::recordwriter::DefaultDoubleFisheyeCameraPara()))),
        0);
    const std::string bytes = ReadAll(camera);
    // Rewrites the file in place with only its first half.
    std::ofstream(camera, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
    const Result r = RunCli({"stitch", camera, "-o", dir.File("out.mp4")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("breaks off early"), std::string::npos) << r.err;
    // The full length, 00:00:06, comes from the intact movie box.
    EXPECT_NE(r.err.find("of 00:00:06"), std::string::npos) << r.err;
}

TEST(CommandLine, DamagedPacketInACameraVideoCostsItsPictureNotTheJob) {
    TempFolder dir;
    const std::string camera = dir.File("cam.mp4"), out = dir.File("out.mp4");
    ASSERT_EQ(MakeCameraVideo(camera, {2, 256, 128, 2.0, 15, false}), "");
    // The NAL length at the start of the middle video packet now claims more than the packet holds,
    // which the decoder rejects outright.
    std::string positions;
    // Gets the byte position of every video packet, one per line.
    ASSERT_EQ(RunProcess({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pos",
                          "-of", "csv=p=0", camera},
                         &positions),
              0);
    std::vector<long> pos;
    std::istringstream lines(positions);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            pos.push_back(std::stol(line));
    // More than 20 packets, so the middle one is well inside the clip.
    ASSERT_GT(pos.size(), 20u);
    {
        // Opening for both input and output keeps the existing bytes. Four bytes are overwritten
        // at the start of the middle packet.
        std::fstream f(camera, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(pos[pos.size() / 2]);
        f.write("\x7f\xff\xff\xff", 4);
    }
    // The stitch must still succeed.
    const Result r = RunCli({"stitch", camera, "-o", out});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto v = ProbeEntries(out, "v:0", "nb_read_packets", true);
    // The entry must be present before its value is read.
    ASSERT_EQ(v.count("nb_read_packets"), 1u) << r.err;
    // Every picture but the damaged one (and those that lean on it) is there.
    EXPECT_GE(std::stoi(v.at("nb_read_packets")), int(pos.size()) / 2);
}

// Numbered camera JPEGs, and panoramas in PNG, BMP and JPEG with unusual or missing extensions,
// must all be probed as 256x128 photos.
TEST(CommandLine, NumberedCameraPhotosAndPanoramasOfEveryPictureFormatProbeByContent) {
    TempFolder dir;
    // A camera folder: IMG_0001.jpg ... IMG_0030.jpg, each its own photo.
    ASSERT_EQ(RunProcess({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=256x128", "-frames:v",
                          "30", "-start_number", "1", dir.File("IMG_%04d.jpg")}),
              0);
    const std::string pngPath = dir.File("pano.PNG"), bmpPath = dir.File("pano.bmp"),
                      jpegPath = dir.File("pano.JPEG"), noName = dir.File("pano");
    // The encoder follows the path: png, bmp, or mjpeg for the JPEG. "-f image2" writes a single
    // picture whatever the extension.
    for (const std::string& path : {pngPath, bmpPath, jpegPath})
        ASSERT_EQ(RunProcess({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=256x128",
                              "-frames:v", "1", "-f", "image2", "-c:v",
                              path == pngPath   ? "png"
                              : path == bmpPath ? "bmp"
                                                : "mjpeg",
                              path}),
                  0);
    // One numbered photo loses its extension entirely, so only its content can tell what it is.
    ASSERT_EQ(std::rename(dir.File("IMG_0007.jpg").c_str(), noName.c_str()), 0);
    // Each probe must exit 0 and report a photo of 256x128.
    for (const std::string& path :
         {dir.File("IMG_0001.jpg"), dir.File("IMG_0002.jpg"), pngPath, bmpPath, jpegPath, noName}) {
        const Result r = RunCli({"probe", path});
        EXPECT_EQ(r.status, 0) << path << ": " << r.out << r.err;
        EXPECT_NE(r.out.find("kind: photo"), std::string::npos) << path << ": " << r.out;
        EXPECT_NE(r.out.find("frame size: 256x128"), std::string::npos) << path << ": " << r.out;
    }
}

#endif
