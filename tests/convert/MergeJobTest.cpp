/*
 * Runs the converter's merge job through synth_trans with an ffmpeg-style concat command line and
 * checks the merged file. The checks cover packet and sound-frame counts, durations, spherical
 * metadata, stream-copied frames and sound that stays whole across the joins. Damaged inputs, bad
 * lists, occupied outputs and a stop issued as the call starts must each fail with their code and
 * a reason readable through convert_last_error, and leave no output. StitchedClip makes every
 * input through the same entry point and removes its camera file, so the folder-count checks at
 * the ends of the tests see only the files named there. A last test, built only with
 * ORBI_CLI_PATH, runs the command-line merge in a child process.
 */
#include "ConvertTestMedia.h"
#include "convert/ConcatList.h"
#include "convert/convert.h"
#include "support/CameraVideo.h"
#include "support/MediaProbe.h"
#include "support/TempFolder.h"

#include "calibration/StitchedFile.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace convert_test;
using namespace orbi::test;
using orbi::convert::ConcatList;

namespace {

// The char pointers point into the by-value `args`, which outlives the call; the array has no
// terminating null, since synth_trans is given the count.
int Call(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    return synth_trans(int(argv.size()), argv.data(), 0, 0, 0);
}

// Stitches a generated camera video into `out`; the -t of five seconds exceeds every clip made
// here, so the whole clip is kept. EXPECT rather than ASSERT because gtest's ASSERT only works in
// functions returning void.
std::string StitchedClip(const TempFolder& dir, const std::string& name, double seconds) {
    std::string camera = dir.File(name + ".camera.mp4");
    std::string out = dir.File(name);
    EXPECT_EQ(MakeCameraVideo(camera, {2, 320, 160, seconds, 30, true}), "");
    EXPECT_EQ(Call({"ffmpeg", "-d", "-ss", "00:00:00", "-i", camera, "-t", "00:00:05", "-b:v", "4096k",
                    "-profile:v", "main", "-preset", "veryfast", "-refs", "2", "-bf", "1", out}),
              CONVERT_OK);
    // Only the stitched clip stays in the folder, which the ListDir counts at the ends of the
    // tests depend on.
    std::remove(camera.c_str());
    return out;
}

std::string LastError() {
    // The first call, with no buffer, gives the length; one byte more leaves room for a
    // terminator, and the second call's return value trims the string back to the text.
    std::string reason(size_t(convert_last_error(nullptr, 0)) + 1, '\0');
    reason.resize(size_t(convert_last_error(reason.data(), int(reason.size()))));
    return reason;
}

std::string WriteList(const TempFolder& dir, const std::vector<std::string>& files) {
    // Always the same file name, so each call replaces the previous list; the stream closes at
    // return, so the list is complete on disk before Call reads it.
    std::string list = dir.File("filelist.txt");
    std::ofstream f(list);
    // One quoted line per path, in the given order; the same path may appear more than once.
    for (const std::string& p : files)
        f << ConcatList::QuoteLine(p);
    return list;
}

// Packet count of the stream chosen by `sel` ("v:0" is the first video stream); atol yields 0 for
// text that is not a number.
long Packets(const std::string& path, const char* sel) {
    return std::atol(ProbeEntries(path, sel, "nb_read_packets", true)["nb_read_packets"].c_str());
}
// Container duration in seconds, from the probe's format section.
double Duration(const std::string& path) {
    return std::atof(ProbeEntries(path, "format", "duration")["duration"].c_str());
}

} // namespace

TEST(MergeJob, TwoStitchedFilesJoinInOrderAndStaySpherical) {
    TempFolder dir;
    // An apostrophe and non-ASCII letters in a path survive the list's quoting.
    const std::string a = StitchedClip(dir, "it's ü first.mp4", 0.5);
    const std::string b = StitchedClip(dir, "second.mp4", 1.0);
    // a, b, a: the same file twice, and a join in each direction between the two.
    const std::string list = WriteList(dir, {a, b, a});
    const std::string out = dir.File("20260101120000_merge.mp4");
    ASSERT_EQ(Call({"ffmpeg", "-f", "concat", "-i", list, "-c", "copy", out}), CONVERT_OK);

    // Stream copy neither drops nor adds video packets: each listed file contributes all of its
    // own.
    EXPECT_EQ(Packets(out, "v:0"), 2 * Packets(a, "v:0") + Packets(b, "v:0"));
    // Every sound frame, each input's priming included (the demuxer reads some of them twice to
    // prime the decoder at an edit, so the track's own count is compared).
    auto soundFrames = [](const std::string& path) {
        return std::atol(ProbeEntries(path, "a:0", "nb_frames")["nb_frames"].c_str());
    };
    EXPECT_EQ(soundFrames(out), 2 * soundFrames(a) + soundFrames(b));
    // Durations add up to within a millisecond.
    EXPECT_NEAR(Duration(out), 2 * Duration(a) + Duration(b), 0.001);
    EXPECT_EQ(orbi::IsStitchedFile(out), 1);
    EXPECT_TRUE(FirstTrackHasSphericalUuid(out));
    std::string stream = ProbeVideoStreamText(out);
    EXPECT_NE(stream.find("projection=equirectangular"), std::string::npos) << stream;
    // Stream copy: the first packets are the first file's, byte for byte (same frames decode).
    std::vector<Frame> fa = DecodeFrames(a), fo = DecodeFrames(out);
    // Frame indices of `a` must exist in the output; for a clip that decodes to 15 frames, output
    // frame 14 must equal a's frame 14.
    ASSERT_GE(fo.size(), fa.size());
    EXPECT_EQ(fo[0].y, fa[0].y);
    EXPECT_EQ(fo[fa.size() - 1].y, fa.back().y);
}

TEST(MergeJob, SoundPlaysEveryInputWholeAcrossTheJoins) {
    TempFolder dir;
    const std::string a = StitchedClip(dir, "a.mp4", 0.5);
    const std::string b = StitchedClip(dir, "b.mp4", 1.0);
    const std::string list = WriteList(dir, {a, b, a});
    const std::string out = dir.File("merged.mp4");
    ASSERT_EQ(Call({"ffmpeg", "-f", "concat", "-i", list, "-c", "copy", out}), CONVERT_OK);

    // Each part sounds as its input does: the first to the sample; the next ones from their first
    // sample on, which needs their own priming frame (and no padding of the part before).
    const std::vector<float> sa = DecodeSound(a), sb = DecodeSound(b), so = DecodeSound(out);
    ASSERT_FALSE(sa.empty());
    ASSERT_FALSE(sb.empty());
    // Decoded as a player would, the output holds exactly every input's samples: none lost or
    // doubled at a join.
    EXPECT_EQ(so.size(), 2 * sa.size() + sb.size());
    // The first part is compared over all of `a` with no tolerance at all.
    EXPECT_EQ(SoundDifference(sa, 0, so, 0, sa.size(), 0.0f), "");
    // 4096 interleaved samples right after the first join, at the default tolerance, since this
    // part is decoded starting from a packet other than the stream's first.
    EXPECT_EQ(SoundDifference(sb, 0, so, sa.size(), 4096), "") << "after the first join";
    // The third part starts after a's and b's samples together.
    EXPECT_EQ(SoundDifference(sa, 0, so, sa.size() + sb.size(), 4096), "") << "after the second join";
    // The sound lasts what the inputs' sounds last, within a sample per join.
    auto soundLength = [](const std::string& path) {
        return std::atof(ProbeEntries(path, "a:0", "duration")["duration"].c_str());
    };
    // Two joins, each allowed one sample period at 48000 per second, plus rounding slack.
    EXPECT_NEAR(soundLength(out), 2 * soundLength(a) + soundLength(b), 2.0 / 48000 + 1e-6);
    EXPECT_NEAR(Duration(out), 2 * Duration(a) + Duration(b), 2.0 / 48000 + 1e-6);
}

TEST(MergeJob, DamagedInputsAreRefusedAndSaySo) {
    TempFolder dir;
    const std::string good = StitchedClip(dir, "good.mp4", 0.5);
    std::string bytes;
    {
        std::ifstream f(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // Where the media data lies and where the fifth video sample is.
    const size_t mdat = bytes.rfind("mdat");
    ASSERT_NE(mdat, std::string::npos);
    int64_t samplePos = -1;
    {
        AVFormatContext* ic = nullptr;
        ASSERT_GE(avformat_open_input(&ic, good.c_str(), nullptr, nullptr), 0);
        AVPacket* pkt = av_packet_alloc();
        // `video` counts video packets only; the fifth one's file offset is kept.
        for (int video = 0; av_read_frame(ic, pkt) >= 0;) {
            const bool take =
                ic->streams[pkt->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && ++video == 5;
            // `take` is computed before the packet is unreferenced, so the loop can still break
            // after the packet is released.
            if (take)
                samplePos = pkt->pos;
            av_packet_unref(pkt);
            if (take)
                break;
        }
        av_packet_free(&pkt);
        avformat_close_input(&ic);
    }
    // The sample must lie inside the media data, so overwriting it damages a sample and not a box
    // header.
    ASSERT_GT(samplePos, int64_t(mdat));
    struct Case {
        const char* what;
        std::string bytes;
        std::string reason;
    };
    std::vector<Case> cases;
    // Bytes from the end of the "mdat" tag to the end of the file, taking the media data as the
    // file's last box.
    const size_t mdatPayload = bytes.size() - (mdat + 4);
    // Cuts payload/1000 + 1 bytes, at least one even for a payload under 1000: for 200000 payload
    // bytes, 201 are cut.
    cases.push_back({"last 0.1 % of the media data cut",
                     bytes.substr(0, bytes.size() - mdatPayload / 1000 - 1), "cut short"});
    {
        std::string shrunk = bytes; // the media data box says it ends 100 bytes early
        // The box's true size, from its size field to the file's end, less 100; for a box spanning
        // 50000 bytes the field becomes 49900, written big-endian one byte at a time.
        const uint32_t size = uint32_t(bytes.size() - (mdat - 4)) - 100;
        for (int i = 0; i < 4; ++i)
            shrunk[mdat - 4 + size_t(i)] = char(size >> (24 - 8 * i));
        cases.push_back({"media data box too short", shrunk, "outside its media data"});
    }
    {
        std::string broken = bytes; // a video sample's first NAL unit claims far more than the sample
        // Four bytes of 0x7f make a length of 2139062143, far beyond any sample of these short
        // clips.
        for (int i = 0; i < 4; ++i)
            broken[size_t(samplePos) + size_t(i)] = char(0x7f);
        cases.push_back({"bytes of a video sample overwritten", broken, "is broken"});
    }
    // Each case rewrites damaged.mp4 and the list. The merge must fail, name the file and the
    // reason, and write nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string damaged = dir.File("damaged.mp4");
        {
            std::ofstream f(damaged, std::ios::binary);
            f << c.bytes;
        }
        const std::string list = WriteList(dir, {good, damaged});
        const std::string out = dir.File("merged.mp4");
        EXPECT_NE(Call({"ffmpeg", "-f", "concat", "-i", list, "-c", "copy", out}), CONVERT_OK);
        const std::string why = LastError();
        EXPECT_NE(why.find("damaged"), std::string::npos) << why;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_NE(why.find(damaged), std::string::npos) << why;
        EXPECT_FALSE(FileExists(out));
        // The list goes, so only the two inputs remain for the final count.
        std::remove(list.c_str());
    }
    // Exactly two entries: no temporary or partial output was left by any case.
    EXPECT_EQ(ListDir(dir.Path()).size(), 2u); // good.mp4, damaged.mp4
}

TEST(MergeJob, AStopMadeWhileTheCallStartsIsNotLost) {
    // The call is kept busy with its arguments (millions of ffmpeg's harmless "-y") while the stop
    // arrives; the stop must still end the job that follows.
    TempFolder dir;
    const std::string a = StitchedClip(dir, "a.mp4", 0.3);
    const std::string list = WriteList(dir, {a});
    const std::string out = dir.File("merged.mp4");
    std::vector<std::string> tail = {"-f", "concat", "-i", list, "-c", "copy", out};
    std::string program = "ffmpeg", yes = "-y";
    // Eight million pointers to one "-y" string; the program name replaces the first, and the real
    // arguments follow them.
    std::vector<char*> argv(8'000'000, yes.data());
    argv[0] = program.data();
    for (std::string& t : tail)
        argv.push_back(t.data());
    std::atomic<bool> calling{false};
    std::atomic<int> result{1};
    std::chrono::steady_clock::duration took{};
    std::thread job([&] {
        // Set just before the call, so the main thread knows the call is about to begin.
        calling = true;
        const auto start = std::chrono::steady_clock::now();
        result = synth_trans(int(argv.size()), argv.data(), 0, 0, 0);
        // Written by the job thread and read only after join, which orders the two.
        took = std::chrono::steady_clock::now() - start;
    });
    while (!calling)
        std::this_thread::yield();
    // The 50 ms put the stop inside the call, while it is still working through the arguments.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop_transcoding();
    job.join();
    EXPECT_EQ(result.load(), CONVERT_ERR_STOPPED)
        << "the call took " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_FALSE(FileExists(out));
}

TEST(MergeJob, BadListsAndOccupiedOutputsFail) {
    TempFolder dir;
    const std::string a = StitchedClip(dir, "a.mp4", 0.3);
    const std::string existing = dir.File("taken.mp4");
    { std::ofstream(existing) << "keep"; }
    struct Case {
        const char* what;
        std::string listText;
        std::string output;
        int expected;
    };
    // Each case writes its list text, runs the merge and expects that exact error code; the
    // occupied output is the only one with a valid list.
    const std::vector<Case> cases = {
        {"missing listed file", ConcatList::QuoteLine(dir.File("gone.mp4")), dir.File("m1.mp4"),
         CONVERT_ERR_INPUT},
        {"URL in the list", "file 'http://127.0.0.1/x.mp4'\n", dir.File("m2.mp4"), CONVERT_ERR_INPUT},
        {"empty list", "", dir.File("m3.mp4"), CONVERT_ERR_INPUT},
        {"occupied output", ConcatList::QuoteLine(a), existing, CONVERT_ERR_CREATE_OUTPUT},
    };
    for (const Case& c : cases) {
        std::string list = dir.File("list.txt");
        { std::ofstream(list) << c.listText; }
        EXPECT_EQ(Call({"ffmpeg", "-f", "concat", "-i", list, "-c", "copy", c.output}), c.expected) << c.what;
        std::remove(list.c_str());
    }
    // A list file that does not exist fails as an input error too.
    EXPECT_EQ(
        Call({"ffmpeg", "-f", "concat", "-i", dir.File("nolist.txt"), "-c", "copy", dir.File("m4.mp4")}),
        CONVERT_ERR_INPUT);
    // The occupied output still holds its own bytes: the job did not overwrite it.
    std::ifstream keep(existing);
    std::string content((std::istreambuf_iterator<char>(keep)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "keep");
    // Two entries: a.mp4 and taken.mp4. No case left a list, a temporary or an output behind.
    EXPECT_EQ(ListDir(dir.Path()).size(), 2u); // a.mp4, taken.mp4
}

#ifdef ORBI_CLI_PATH
TEST(MergeJob, CommandLineRefusesTheWholeMergeForAnUnstitchedInputAndCleansItsList) {
    TempFolder dir;
    const std::string a = StitchedClip(dir, "a.mp4", 0.3);
    const std::string b = StitchedClip(dir, "b.mp4", 0.3);
    const std::string plain = dir.File("plain.mp4");
    ASSERT_EQ(MakePlainVideo(plain, {2, 320, 160, 0.3, 30, true}), "");
    // The tool's data folder, set through XDG_DATA_HOME in the child, so its private list folder
    // can be inspected afterwards.
    const std::string data = dir.Path() + "/data";
    const std::string out = dir.File("merged.mp4");

    // The child's stderr goes through this pipe; stdout is sent to /dev/null.
    int pipefd[2];
    ASSERT_EQ(::pipe(pipefd), 0);
    // The child changes its environment and descriptors and then execs the tool, or exits with 127
    // if the exec fails.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        ::dup2(pipefd[1], 2);
        ::close(pipefd[0]);
        ::freopen("/dev/null", "w", stdout);
        ::execl(ORBI_CLI_PATH, ORBI_CLI_PATH, "merge", "-o", out.c_str(), a.c_str(), plain.c_str(), b.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipefd[1]);
    std::string err;
    char buf[512];
    ssize_t n;
    // Reads until end of file, which comes only once every write end is closed; the parent closed
    // its own copy above, so this ends when the child exits.
    while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0)
        err.append(buf, size_t(n));
    ::close(pipefd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit status 1, not a success that left out the plain file.
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    // The message names the unstitched input by its path.
    EXPECT_NE(err.find("This file is not yet stitched, please stitch firstly.\nFile Path:" + plain),
              std::string::npos)
        << err;
    EXPECT_FALSE(FileExists(out)) << "a merge that leaves out a file is not what was asked for";
    // The private list folder is gone; only the (private) temporary folder itself stays.
    EXPECT_TRUE(ListDir(data + "/Temp").empty());
    ::rmdir((data + "/Temp").c_str());
    ::rmdir(data.c_str());
}
#endif
