// Speed and memory of video stitching against what the codecs alone cost and against FFmpeg's v360
// filter, on the same input, in the same run.
//
//   convert_bench WORKDIR [--remap-only] [--span SECONDS] [--rotation 0|90|180|270] [--runs N]
//
// Makes (once, cached in WORKDIR) a 10 s 3840x1920 30 fps double-fisheye camera clip, then times
// (over the first SECONDS of it, 10 by default):
//   1. the whole Medium-quality job through synth_trans (in a child process, whose peak resident
//      size is reported), against the plain decode + encode with the same encoder settings
//      ffmpeg -i IN -c:v libx264 -b:v 10000k -profile:v main -preset veryfast -refs 2 -bf 1
//             -c:a copy OUT.mp4
//      (goal: ours <= 1.15x that), against the same command with the job's own decoder and libx264
//      threading and lookahead (-threads D ... -x264-params sliced-threads=1:threads=N:...), and
//      against the same with -vf v360=dfisheye:e:ih_fov=F:iv_fov=F;
//   2. the remap stage alone (frames decoded beforehand, remapped repeatedly) on both cores and on
//      one core (goal: <= 5 ms per frame, judged on the median frame), against
//      ffmpeg -i IN -vf v360=... -f null -   minus   ffmpeg -i IN -f null -   (decoding alone)
//      (ours for a camera held as --rotation says, in both; v360 has no such setting and stays as it is)
// and prints the times and ratios, and the load average of the machine. The whole-job runs are
// repeated --runs times (3 by default), ours and the two plain runs interleaved so that each round
// sees the same phase of a shared machine; each round's ratios are printed, and the goal is judged
// on the best (least disturbed) time of each. The last line says whether each goal is met.

#include "RecordWriter.h"
#include "convert/FisheyeFrameRemapper.h"
#include "convert/StitchStreams.h"
#include "convert/convert.h"
#include "support/Process.h"
#include "support/TestClip.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// What a child process cost: wall clock, CPU (user + system, all its threads) and peak resident size.
struct Cost {
    double wall = 0, cpu = 0, peakMb = 0;
};

int Run(const std::vector<std::string>& args, Cost* cost = nullptr) {
    orbi::test::ProcessCost spent;
    const int status = orbi::test::RunProcess(args, nullptr, &spent);
    if (cost) {
        cost->wall = spent.wallSeconds;
        cost->cpu = spent.cpuSeconds;
        cost->peakMb = spent.peakMb;
    }
    return status;
}

bool Exists(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

Cost TimeCommand(const std::vector<std::string>& args) {
    Cost cost;
    int rc = Run(args, &cost);
    if (rc != 0) {
        std::fprintf(stderr, "command failed (%d): %s ...\n", rc, args[0].c_str());
        std::exit(1);
    }
    return cost;
}

double CpuOf(const rusage& u) {
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return CpuOf(u);
}

const char* KernelName(orbi::convert::DoubleFisheyeFrameMap::Kernel kernel) {
    using Kernel = orbi::convert::DoubleFisheyeFrameMap::Kernel;
    return kernel == Kernel::BytePermute ? "byte-permute" : kernel == Kernel::Avx2 ? "AVX2" : "scalar";
}

struct Decoded {
    std::vector<std::vector<uint8_t>> frames; // packed Y, Cb, Cr
    int width = 0, height = 0;
};

// Decodes the first `count` frames of the clip into memory.
Decoded DecodeSome(const std::string& path, int count) {
    Decoded out;
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return out;
    avformat_find_stream_info(ic, nullptr);
    int vi = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(ic->streams[vi]->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, ic->streams[vi]->codecpar);
    avcodec_open2(dec, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    while (int(out.frames.size()) < count && av_read_frame(ic, pkt) >= 0) {
        if (pkt->stream_index == vi && avcodec_send_packet(dec, pkt) >= 0) {
            while (int(out.frames.size()) < count && avcodec_receive_frame(dec, f) == 0) {
                out.width = f->width;
                out.height = f->height;
                std::vector<uint8_t> buf;
                for (int p = 0; p < 3; ++p) {
                    int w = p ? f->width / 2 : f->width, h = p ? f->height / 2 : f->height;
                    for (int y = 0; y < h; ++y)
                        buf.insert(buf.end(), f->data[p] + size_t(y) * f->linesize[p],
                                   f->data[p] + size_t(y) * f->linesize[p] + w);
                }
                out.frames.push_back(std::move(buf));
            }
        }
        av_packet_unref(pkt);
    }
    av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&ic);
    return out;
}

// Runs synth_trans with `args` in a child process and returns what it cost.
bool TimeJobInChild(std::vector<std::string> args, int rotation, Cost* cost) {
    std::fflush(stdout);
    auto t0 = Clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char*> cargv;
        for (std::string& a : args)
            cargv.push_back(a.data());
        const int rc = synth_trans(int(cargv.size()), cargv.data(), rotation, 0, 0);
        if (rc != 0)
            std::fprintf(stderr, "synth_trans failed: %s\n", convert_error_text(rc));
        ::_exit(rc == 0 ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) < 0)
        return false;
    cost->wall = Seconds(t0, Clock::now());
    cost->cpu = CpuOf(usage);
    cost->peakMb = double(usage.ru_maxrss) / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string work;
    bool haveWork = false;
    bool remapOnly = false;
    int span = 10;
    int rotation = 0;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--remap-only")
            remapOnly = true;
        else if (a == "--span" && i + 1 < argc)
            span = std::max(1, std::min(10, std::atoi(argv[++i])));
        else if (a == "--rotation" && i + 1 < argc)
            rotation = std::atoi(argv[++i]);
        else if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::min(9, std::atoi(argv[++i])));
        else if (a.rfind("--", 0) != 0 && !haveWork) {
            work = a;
            haveWork = true;
        } else {
            haveWork = false;
            break;
        }
    }
    // The clip (about 50 MB) is made in WORKDIR: no default, so that it never lands where the bench
    // happens to be started.
    if (!haveWork) {
        std::fprintf(stderr, "usage: convert_bench WORKDIR [--remap-only] [--span SECONDS] [--rotation "
                             "0|90|180|270] [--runs N]\n");
        return 2;
    }
    double load[3] = {};
    if (getloadavg(load, 3) > 0)
        std::printf("load average at start: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    const int W = 3840, H = 1920, fps = 30, seconds = 10;
    const orbi::DoubleFisheyeCameraPara para = orbi::recordwriter::DefaultDoubleFisheyeCameraPara();
    const std::string fov = std::to_string(int(para.fFov));
    const std::string clip = work + "/bench_dfisheye_3840x1920.mp4";
    if (!Exists(clip)) {
        std::printf("making the %d s %dx%d clip (once)...\n", seconds, W, H);
        std::fflush(stdout);
        const std::string raw = work + "/bench_raw.mp4";
        orbi::test::TestClip source{W, H, double(seconds), fps};
        source.audio = true;
        source.bitrate = "40M";
        const std::string made = orbi::test::MakeTestClip(raw, source);
        if (!made.empty()) {
            std::fprintf(stderr, "convert_bench: cannot make the clip in %s: %s\n", work.c_str(),
                         made.c_str());
            return 1;
        }
        auto payload =
            orbi::recordwriter::BuildCameraPayload(2, orbi::recordwriter::BuildDoubleFisheyeLensBlock(para));
        if (orbi::recordwriter::EmbedInMp4File(raw, clip, payload) != 0) {
            std::fprintf(stderr, "convert_bench: cannot add the lens calibration to %s\n", raw.c_str());
            return 1;
        }
        std::remove(raw.c_str());
    }
    const std::string ours = work + "/bench_ours.mp4", theirs = work + "/bench_v360.mp4";
    std::remove(ours.c_str());
    std::remove(theirs.c_str());
    const std::string v360 = "v360=dfisheye:e:ih_fov=" + fov + ":iv_fov=" + fov;

    // 1. Whole job.
    const std::string spanText = "00:00:" + std::string(span < 10 ? "0" : "") + std::to_string(span);
    const std::string plain = work + "/bench_plain.mp4";
    using orbi::convert::StitchStreams;
    const std::string jobThreads = std::to_string(StitchStreams::DecoderThreads());
    const std::string jobX264 =
        "sliced-threads=1:threads=" + std::to_string(StitchStreams::EncoderSliceThreads()) +
        ":sync-lookahead=0:rc-lookahead=" + std::to_string(StitchStreams::kFastLookahead);
    Cost oursJob, theirsJob, plainJob, plainSameJob;
    std::string rounds;
    if (!remapOnly) {
        for (int run = 0; run < runs; ++run) {
            Cost o, p, q;
            std::remove(ours.c_str());
            std::remove(plain.c_str());
            if (!TimeJobInChild({"ffmpeg", "-d", "-ss", "00:00:00", "-i", clip, "-t", spanText, "-b:v",
                                 "10000k", "-profile:v", "main", "-preset", "veryfast", "-refs", "2", "-bf",
                                 "1", ours},
                                rotation, &o))
                return 1;
            p = TimeCommand({"ffmpeg",     "-y",     "-v",      "error",    "-i",    clip,
                             "-t",         spanText, "-c:v",    "libx264",  "-b:v",  "10000k",
                             "-profile:v", "main",   "-preset", "veryfast", "-refs", "2",
                             "-bf",        "1",      "-c:a",    "copy",     plain});
            std::remove(plain.c_str());
            q = TimeCommand({"ffmpeg", "-y",     "-v",         "error",  "-threads",     jobThreads,
                             "-i",     clip,     "-t",         spanText, "-c:v",         "libx264",
                             "-b:v",   "10000k", "-profile:v", "main",   "-preset",      "veryfast",
                             "-refs",  "2",      "-bf",        "1",      "-x264-params", jobX264,
                             "-c:a",   "copy",   plain});
            std::remove(plain.c_str());
            char line[160];
            std::snprintf(
                line, sizeof line,
                "  round %d: ours %.2f s, plain %.2f s, %.3fx; with the job's threading %.2f s, %.3fx\n",
                run + 1, o.wall, p.wall, o.wall / p.wall, q.wall, o.wall / q.wall);
            rounds += line;
            if (run == 0 || o.wall < oursJob.wall)
                oursJob = o;
            if (run == 0 || p.wall < plainJob.wall)
                plainJob = p;
            if (run == 0 || q.wall < plainSameJob.wall)
                plainSameJob = q;
            oursJob.peakMb = std::max(oursJob.peakMb, o.peakMb);
            plainJob.peakMb = std::max(plainJob.peakMb, p.peakMb);
            plainSameJob.peakMb = std::max(plainSameJob.peakMb, q.peakMb);
        }
        theirsJob = TimeCommand({"ffmpeg",     "-y",   "-v",      "error",    "-i",      clip,   "-t",
                                 spanText,     "-vf",  v360,      "-c:v",     "libx264", "-b:v", "10000k",
                                 "-profile:v", "main", "-preset", "veryfast", "-refs",   "2",    "-bf",
                                 "1",          "-c:a", "copy",    theirs});
        std::remove(plain.c_str());
    }

    // 2. Remap stage.
    const Cost decodeOnly =
        TimeCommand({"ffmpeg", "-v", "error", "-i", clip, "-t", spanText, "-an", "-f", "null", "-"});
    const Cost v360Null = TimeCommand(
        {"ffmpeg", "-v", "error", "-i", clip, "-t", spanText, "-an", "-vf", v360, "-f", "null", "-"});
    const int frames = span * fps;
    Decoded d = DecodeSome(clip, 20);
    orbi::convert::FisheyeFrameRemapper remapper;
    auto block = orbi::recordwriter::BuildDoubleFisheyeLensBlock(para);
    std::string err = remapper.Prepare(2, block.data(), block.size(), d.width, d.height, W, H, rotation);
    if (!err.empty()) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    std::vector<uint8_t> out(size_t(W) * H * 3 / 2);
    orbi::PlanarView dst{
        out.data(), out.data() + size_t(W) * H, out.data() + size_t(W) * H * 5 / 4, W, W / 2, W / 2, W, H};
    const double c0 = ProcessCpuSeconds();
    auto r0 = Clock::now();
    for (int k = 0; k < frames; ++k) {
        const std::vector<uint8_t>& f = d.frames[size_t(k) % d.frames.size()];
        orbi::ConstPlanarView src{
            f.data(), f.data() + size_t(W) * H, f.data() + size_t(W) * H * 5 / 4, W, W / 2, W / 2, W, H};
        if (!remapper.Remap(src, dst, err)) {
            std::fprintf(stderr, "%s\n", err.c_str());
            return 1;
        }
    }
    auto r1 = Clock::now();
    const double oursRemap = Seconds(r0, r1);
    const double oursRemapCpu = ProcessCpuSeconds() - c0;
    const double v360Alone = v360Null.wall - decodeOnly.wall;
    const double v360AloneCpu = v360Null.cpu - decodeOnly.cpu;
    // One core: the same frames, every row on this thread.
    const int oneCoreFrames = std::max(20, frames / 3);
    std::vector<double> frameMs;
    auto o0 = Clock::now();
    const double t0 = ThreadCpuSeconds();
    for (int k = 0; k < oneCoreFrames; ++k) {
        const std::vector<uint8_t>& f = d.frames[size_t(k) % d.frames.size()];
        orbi::ConstPlanarView src{
            f.data(), f.data() + size_t(W) * H, f.data() + size_t(W) * H * 5 / 4, W, W / 2, W / 2, W, H};
        const auto f0 = Clock::now();
        if (!remapper.RemapRows(src, dst, 0, H, err)) {
            std::fprintf(stderr, "%s\n", err.c_str());
            return 1;
        }
        frameMs.push_back(1000 * Seconds(f0, Clock::now()));
    }
    const double oneCoreMs = 1000 * Seconds(o0, Clock::now()) / oneCoreFrames;
    std::sort(frameMs.begin(), frameMs.end());
    const double oneCoreMedianMs = frameMs[frameMs.size() / 2];
    const double oneCoreCpuMs = 1000 * (ThreadCpuSeconds() - t0) / oneCoreFrames;

    std::printf("clip: %dx%d, %d frames at %d fps, double fisheye, field of view %s\n", W, H, frames, fps,
                fov.c_str());
    std::printf("(the machine is shared: CPU time is the steadier figure; wall clock / CPU seconds below)\n");
    if (!remapOnly) {
        std::printf("whole job (Medium), %d interleaved rounds:\n%s", runs, rounds.c_str());
        std::printf("best of each (peak size: the largest):\n");
        std::printf("whole job (Medium):        ours %.2f / %.2f s   plain decode+encode %.2f / %.2f s\n",
                    oursJob.wall, oursJob.cpu, plainJob.wall, plainJob.cpu);
        std::printf("  ratio ours / plain:      %.3fx wall, %.3fx CPU (goal <= 1.15x)\n",
                    oursJob.wall / plainJob.wall, oursJob.cpu / plainJob.cpu);
        std::printf(
            "  plain with the job's threading (decoder threads %s, x264 %s): %.2f / %.2f s, %.0f MB;\n"
            "  ratio ours / that:       %.3fx wall, %.3fx CPU\n",
            jobThreads.c_str(), jobX264.c_str(), plainSameJob.wall, plainSameJob.cpu, plainSameJob.peakMb,
            oursJob.wall / plainSameJob.wall, oursJob.cpu / plainSameJob.cpu);
        std::printf(
            "  ffmpeg v360+libx264:     %.2f / %.2f s, speed ratio v360 / ours %.2fx wall, %.2fx CPU\n",
            theirsJob.wall, theirsJob.cpu, theirsJob.wall / oursJob.wall, theirsJob.cpu / oursJob.cpu);
        std::printf(
            "  peak resident size:      ours %.0f MB, plain decode+encode %.0f MB, v360 %.0f MB (goal <= 400 "
            "MB)\n",
            oursJob.peakMb, plainJob.peakMb, theirsJob.peakMb);
    }
    std::printf("remap, %d frames, both cores: %.2f s wall (%.2f ms/frame), %.2f s CPU\n", frames, oursRemap,
                1000 * oursRemap / frames, oursRemapCpu);
    std::printf(
        "remap on one core:         %.2f ms/frame wall (median frame %.2f ms), %.2f ms/frame CPU (goal <= "
        "5 ms), %s kernel, rotation %d\n",
        oneCoreMs, oneCoreMedianMs, oneCoreCpuMs,
        KernelName(orbi::convert::DoubleFisheyeFrameMap::VectorKernel()), rotation);
    std::printf("v360 -f null: %.2f / %.2f s with decoding, %.2f / %.2f s decoding alone\n", v360Null.wall,
                v360Null.cpu, decodeOnly.wall, decodeOnly.cpu);
    std::printf("remap ratio: %.2fx wall, %.2fx CPU against v360 alone (v360 run minus decoding)\n",
                v360Alone / oursRemap, v360AloneCpu / oursRemapCpu);
    auto verdict = [](bool met) { return met ? "met" : "NOT met"; };
    if (!remapOnly)
        std::printf("goals: whole job %.3fx <= 1.15x %s; peak %.0f MB <= 400 MB %s; ",
                    oursJob.wall / plainJob.wall, verdict(oursJob.wall / plainJob.wall <= 1.15),
                    oursJob.peakMb, verdict(oursJob.peakMb <= 400));
    else
        std::printf("goal: ");
    std::printf("one-core remap %.2f ms (median frame) <= 5 ms %s\n", oneCoreMedianMs,
                verdict(oneCoreMedianMs <= 5.0));
    std::remove(ours.c_str());
    std::remove(theirs.c_str());
    return 0;
}
