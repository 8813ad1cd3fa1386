// Photo stitching speed against what the codecs alone cost, and against FFmpeg's v360 filter.
//
// For single- and double-fisheye camera photos (made with the projector from a test panorama) of
// 3840 and 5760 pixels' width, prints in the same run (best of N, interleaved, wall clock and CPU):
//   - the codecs alone: libjpeg-turbo decoding the camera photo + encoding the stitched panorama at
//     quality 90 (what stitch_photo cannot avoid);
//   - stitch_photo on one photo alone (nothing kept for a next photo, as the command line stitches a
//     single photo), on a camera's first photo (keeping the part of the lens tables it builds anyway),
//     its second photo (keeping the rest) and the next ones (tables reused), each as a ratio to the
//     codecs;
//   - double fisheye: ffmpeg -i IN -vf v360=dfisheye:e:ih_fov=F:iv_fov=F:w=W:h=H -q:v 2 OUT.jpg;
//   - the luma PSNR of the stitched photo against the source panorama.
//
// usage: orbi_stitch_bench [--runs N] [--width W]... [--lens single|double|both] [--ffmpeg PATH|--no-ffmpeg]
//                          [--profile-alone N]   (N more one-photo-alone stitches, for a profiler)
//                          [--profile-first N]   (N more first photos, tables kept, for a profiler)

#include "CameraPhotoWriter.h"
#include "Projector.h"
#include "stitching/PhotoStitcher.h"
#include "stitching/PhotoTableCache.h"
#include "stitching/jpeg/JpegDecoder.h"
#include "stitching/jpeg/JpegEncoder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <dirent.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Planar {
    int w = 0, h = 0;
    std::vector<uint8_t> bytes;
    Planar(int width, int height)
        : w(width), h(height),
          bytes(static_cast<size_t>(width) * height + 2 * static_cast<size_t>(width / 2) * (height / 2)) {}
    orbi::PlanarView View() {
        uint8_t* y = bytes.data();
        uint8_t* cb = y + static_cast<size_t>(w) * h;
        return orbi::PlanarView{y, cb, cb + static_cast<size_t>(w / 2) * (h / 2), w, w / 2, w / 2, w, h};
    }
    orbi::ConstPlanarView ConstView() const {
        const uint8_t* y = bytes.data();
        const uint8_t* cb = y + static_cast<size_t>(w) * h;
        return orbi::ConstPlanarView{y, cb, cb + static_cast<size_t>(w / 2) * (h / 2), w, w / 2, w / 2, w, h};
    }
};

// User + system CPU seconds of this process (RUSAGE_SELF) or of its waited-for children.
double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Runs a program (no shell) and waits; returns its exit status or -1.
int RunProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Decode(const std::string& path, Planar* out) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    orbi::JpegDecoder dec;
    if (dec.Open(file.data(), file.size()) != 0 || dec.ImageWidth() != out->w ||
        dec.ImageHeight() != out->h) {
        return false;
    }
    orbi::PlanarView v = out->View();
    for (int row = 0; row < out->h;) {
        int n = 16;
        if (dec.DecodeRows(v.y + static_cast<size_t>(row) * v.yStride, v.cb + (row / 2) * v.cbStride,
                           v.cr + (row / 2) * v.crStride, v.yStride, v.cbStride, v.crStride, &n) != 0 ||
            n == 0) {
            return false;
        }
        row += n;
    }
    return true;
}

void RemoveTree(const std::string& dir) {
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
                unlink((dir + "/" + e->d_name).c_str());
            }
        }
        closedir(d);
    }
    rmdir(dir.c_str());
}

// One camera photo and what it is compared against.
struct Case {
    int cameraType = 2;
    int width = 0;  // panorama width (= camera photo width)
    int height = 0; // camera photo height
};

double Psnr(const Planar& a, const Planar& b, int r0, int r1) {
    double sum = 0;
    size_t n = 0;
    for (int y = r0; y < r1; ++y) {
        for (int x = 0; x < a.w; ++x) {
            const double d =
                double(a.bytes[static_cast<size_t>(y) * a.w + x]) - b.bytes[static_cast<size_t>(y) * b.w + x];
            sum += d * d;
            ++n;
        }
    }
    return 10 * std::log10(255.0 * 255.0 / std::max(sum / std::max<size_t>(n, 1), 1e-9));
}

// What the codecs alone cost: libjpeg-turbo decoding the camera photo into planes and encoding the
// stitched panorama at the stitcher's quality and DCT, with the same Exif payload.
// `camera` is the decoded photo's buffer, allocated beforehand (stitch_photo reuses its buffers too).
bool CodecsOnce(const std::string& in, const Planar& panorama, Planar& camera, int quality, double* seconds) {
    const auto t0 = std::chrono::steady_clock::now();
    // Read in one piece, as stitch_photo reads its input.
    std::ifstream f(in, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> file(static_cast<size_t>(std::max<std::streamoff>(0, f.tellg())));
    f.seekg(0);
    if (!f.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()))) {
        return false;
    }
    orbi::JpegDecoder dec;
    if (dec.Open(file.data(), file.size()) != 0) {
        return false;
    }
    if (dec.ImageWidth() != camera.w || dec.ImageHeight() != camera.h) {
        return false;
    }
    orbi::PlanarView v = camera.View();
    for (int row = 0; row < camera.h;) {
        int n = 16;
        if (dec.DecodeRows(v.y + static_cast<size_t>(row) * v.yStride, v.cb + (row / 2) * v.cbStride,
                           v.cr + (row / 2) * v.crStride, v.yStride, v.cbStride, v.crStride, &n) != 0 ||
            n == 0) {
            return false;
        }
        row += n;
    }
    orbi::JpegEncoder enc;
    const Planar& pano = panorama;
    if (enc.Begin(pano.w, pano.h) != 0 || enc.SetQuality(quality) != 0 ||
        (dec.HasApp1() && enc.SetExifPayload(dec.App1Payload().data(), dec.App1Payload().size()) != 0)) {
        return false;
    }
    enc.SetFastDct(true);
    if (enc.Encode(pano.ConstView()) != 0 || enc.Finish() != 0) {
        return false;
    }
    const std::string out = in + ".codec.jpg";
    std::ofstream o(out, std::ios::binary);
    o.write(reinterpret_cast<const char*>(enc.OutputData()), static_cast<std::streamsize>(enc.OutputSize()));
    o.close();
    *seconds = Seconds(t0, std::chrono::steady_clock::now());
    unlink(out.c_str());
    return o.good();
}

struct Best {
    double wall = 1e30, cpu = 1e30;
    void Take(double w, double c) {
        wall = std::min(wall, w);
        cpu = std::min(cpu, c);
    }
};

int RunCase(const Case& c, int runs, int profileRuns, bool profileFirst, const std::string& ffmpeg,
            const std::string& dir) {
    const int width = c.width, height = c.width / 2;
    Planar pano(width, height);
    orbi::DrawTestPanorama(pano.View());
    const orbi::DoubleFisheyeLens dual = orbi::DefaultDoubleFisheyeLens(true);
    const orbi::SingleFisheyeLens single = orbi::DefaultSingleFisheyeLens();
    orbi::ProjectionTable table;
    Planar camera(width, c.height);
    const orbi::RemapStatus built =
        c.cameraType == 1 ? orbi::BuildSingleFisheyeProjection(single, width, c.height, width, height, &table)
                          : orbi::BuildDoubleFisheyeProjection(dual, width, width, height, &table);
    if (built != orbi::RemapStatus::Ok ||
        orbi::ProjectFrame(table, pano.ConstView(), camera.View()) != orbi::RemapStatus::Ok) {
        std::fprintf(stderr, "orbi_stitch_bench: projection failed\n");
        return 1;
    }
    table = orbi::ProjectionTable{};
    const std::string in = dir + "/camera.jpg";
    orbi::CameraPhotoOptions options;
    options.quality = 95;
    std::string reason;
    const std::vector<uint8_t> block =
        c.cameraType == 1 ? orbi::SerializeSingleFisheyeLens(single) : orbi::SerializeDoubleFisheyeLens(dual);
    if (orbi::WriteCameraPhoto(in, camera.ConstView(), c.cameraType, block, options, &reason) != 0) {
        std::fprintf(stderr, "orbi_stitch_bench: %s\n", reason.c_str());
        return 1;
    }

    // Interleaved, so that a burst of load on the shared machine hits every figure alike.
    Best codecs, alone, cold, second, warm;
    int made = 0;
    auto stitch = [&](bool clear, Best* best, bool keep = true) {
        if (clear) {
            orbi::PhotoTableCache::Instance().Clear();
        }
        const std::string out = dir + "/ours_" + std::to_string(made++) + ".jpg";
        orbi::StitchPhotoOptions options;
        options.reuseTables = keep;
        const double c0 = CpuSeconds(RUSAGE_SELF);
        const auto t0 = std::chrono::steady_clock::now();
        std::string reason;
        const int rc = orbi::StitchPhoto(in, out, options, &reason);
        const auto t1 = std::chrono::steady_clock::now();
        best->Take(Seconds(t0, t1), CpuSeconds(RUSAGE_SELF) - c0);
        if (rc != 0) {
            std::fprintf(stderr, "orbi_stitch_bench: stitch_photo failed (%d): %s\n", rc, reason.c_str());
            return false;
        }
        return true;
    };
    // The codecs encode what stitch_photo writes (content decides much of an encoder's time).
    Planar stitched(width, height);
    if (orbi::stitch_photo(in.c_str(), (dir + "/first.jpg").c_str(), 0, 0, 0) != 0 ||
        !Decode(dir + "/first.jpg", &stitched)) {
        std::fprintf(stderr, "orbi_stitch_bench: stitch_photo failed: %s\n",
                     orbi::StitchPhotoLastError().c_str());
        return 1;
    }
    unlink((dir + "/first.jpg").c_str());
    for (int r = 0; r < runs; ++r) {
        double t = 0;
        const double c0 = CpuSeconds(RUSAGE_SELF);
        if (!CodecsOnce(in, stitched, camera, orbi::StitchQualityForIndex(0), &t)) {
            std::fprintf(stderr, "orbi_stitch_bench: codec reference failed\n");
            return 1;
        }
        codecs.Take(t, CpuSeconds(RUSAGE_SELF) - c0);
        if (!stitch(true, &alone, false) || !stitch(true, &cold) || !stitch(false, &second) ||
            !stitch(false, &warm)) {
            return 1;
        }
    }
    // Extra runs of one path, for a profiler attached to the whole bench.
    for (int r = 0; r < profileRuns; ++r) {
        Best ignored;
        if (!stitch(true, &ignored, profileFirst)) {
            return 1;
        }
    }
    Best theirs;
    bool haveFfmpeg = c.cameraType == 2 && !ffmpeg.empty();
    char filter[160];
    std::snprintf(filter, sizeof filter, "v360=dfisheye:e:ih_fov=%g:iv_fov=%g:w=%d:h=%d", dual.fieldOfView,
                  dual.fieldOfView, width, height);
    for (int r = 0; r < runs && haveFfmpeg; ++r) {
        const std::string out = dir + "/ffmpeg_" + std::to_string(r) + ".jpg";
        const double c0 = CpuSeconds(RUSAGE_CHILDREN);
        const auto t0 = std::chrono::steady_clock::now();
        const int rc =
            RunProgram({ffmpeg, "-nostdin", "-v", "quiet", "-i", in, "-vf", filter, "-q:v", "2", out});
        const auto t1 = std::chrono::steady_clock::now();
        if (rc != 0) {
            std::fprintf(stderr, "orbi_stitch_bench: ffmpeg failed (status %d); no reference time\n", rc);
            haveFfmpeg = false;
        }
        theirs.Take(Seconds(t0, t1), CpuSeconds(RUSAGE_CHILDREN) - c0);
    }

    // Round trip: our stitched photo against the source panorama: poles excluded (3% each), and the
    // single fisheye only where its 95 degrees reach.
    double psnr = 0;
    if (Decode(dir + "/ours_0.jpg", &stitched)) {
        psnr = c.cameraType == 1 ? Psnr(stitched, pano, height * 5 / 100, height / 2)
                                 : Psnr(stitched, pano, height * 3 / 100, height - height * 3 / 100);
    }
    std::printf("\n%s photo %dx%d -> %dx%d panorama, best of %d runs\n",
                c.cameraType == 1 ? "single-fisheye" : "double-fisheye (field of view 190, seam warp on)",
                width, c.height, width, height, runs);
    std::printf(
        "                                              wall clock    CPU time   ratios: wall / CPU\n");
    std::printf("codecs alone (decode input + encode q90):     %8.3f s  %8.3f s\n", codecs.wall, codecs.cpu);
    std::printf("stitch_photo, one photo alone (nothing kept): %8.3f s  %8.3f s   %5.2fx / %5.2fx the codecs "
                "(orbivanta stitch photo.jpg)\n",
                alone.wall, alone.cpu, alone.wall / codecs.wall, alone.cpu / codecs.cpu);
    auto line = [&](const char* what, const Best& b, const char* note) {
        std::printf("%-45s %8.3f s  %8.3f s   %5.2fx / %5.2fx the codecs%s\n", what, b.wall, b.cpu,
                    b.wall / codecs.wall, b.cpu / codecs.cpu, note);
    };
    line("stitch_photo, a camera's first photo:", cold, " (keeps the tables it builds anyway)");
    line("stitch_photo, its second photo:", second, " (keeps the rest)");
    line("stitch_photo, next photos (tables reused):", warm, "");
    const double worst = std::max({alone.wall, cold.wall, second.wall, warm.wall}) / codecs.wall;
    std::printf("goal: every stitch_photo call <= 2.0x the codecs (wall): worst %.2fx, %s\n", worst,
                worst <= 2.0 ? "met" : "NOT met");
    if (haveFfmpeg) {
        std::printf("ffmpeg v360 dfisheye->e (-q:v 2):             %8.3f s  %8.3f s\n", theirs.wall,
                    theirs.cpu);
        std::printf("speed ratio ffmpeg / stitch_photo alone:      %8.2fx   %8.2fx\n",
                    theirs.wall / alone.wall, theirs.cpu / alone.cpu);
        std::printf("speed ratio ffmpeg / stitch_photo first:      %8.2fx   %8.2fx\n",
                    theirs.wall / cold.wall, theirs.cpu / cold.cpu);
        std::printf("speed ratio ffmpeg / stitch_photo next:       %8.2fx   %8.2fx\n",
                    theirs.wall / warm.wall, theirs.cpu / warm.cpu);
    }
    std::printf("round-trip luma PSNR:                         %8.2f dB\n", psnr);
    std::fflush(stdout);
    for (int k = 0; k < made; ++k) {
        unlink((dir + "/ours_" + std::to_string(k) + ".jpg").c_str());
    }
    for (int r = 0; r < runs; ++r) {
        unlink((dir + "/ffmpeg_" + std::to_string(r) + ".jpg").c_str());
    }
    unlink(in.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    int profileRuns = 0;
    bool profileFirst = false;
    std::vector<int> widths;
    std::vector<int> types;
    std::string ffmpeg = "ffmpeg";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--width" && i + 1 < argc) {
            widths.push_back(std::atoi(argv[++i]) & ~3);
        } else if (a == "--lens" && i + 1 < argc) {
            const std::string l = argv[++i];
            if (l == "single" || l == "both") {
                types.push_back(1);
            }
            if (l == "double" || l == "both") {
                types.push_back(2);
            }
        } else if (a == "--ffmpeg" && i + 1 < argc) {
            ffmpeg = argv[++i];
        } else if ((a == "--profile-alone" || a == "--profile-first") && i + 1 < argc) {
            profileFirst = a == "--profile-first";
            profileRuns = std::max(0, std::atoi(argv[++i]));
        } else if (a == "--no-ffmpeg") {
            ffmpeg.clear();
        } else {
            std::fprintf(stderr,
                         "usage: orbi_stitch_bench [--runs N] [--width W]... [--lens single|double|both] "
                         "[--ffmpeg PATH | --no-ffmpeg] [--profile-alone N | --profile-first N]\n");
            return 2;
        }
    }
    if (widths.empty()) {
        widths = {3840, 5760};
    }
    if (types.empty()) {
        types = {1, 2};
    }
    for (int w : widths) {
        if (w < 64) {
            std::fprintf(stderr, "orbi_stitch_bench: width too small\n");
            return 2;
        }
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/orbi-stitch-bench-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) {
        std::perror("orbi_stitch_bench: mkdtemp");
        return 2;
    }
    const std::string dir = buf.data();
    double load[3] = {};
    if (getloadavg(load, 3) > 0) {
        std::printf("load average at start: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    }
    int rc = 0;
    for (int w : widths) {
        for (int t : types) {
            // Single-fisheye camera photos are 4:3.
            rc =
                RunCase(Case{t, w, t == 1 ? w * 3 / 4 : w / 2}, runs, profileRuns, profileFirst, ffmpeg, dir);
            if (rc != 0) {
                break;
            }
        }
        if (rc != 0) {
            break;
        }
    }
    RemoveTree(dir);
    return rc;
}
