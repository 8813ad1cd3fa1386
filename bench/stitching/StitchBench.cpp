// Photo stitching speed against FFmpeg's v360 filter on the same double-fisheye photo.
//
// Makes a 5760x2880 double-fisheye camera photo with the projector, stitches it with
// stitch_photo and, in the same run, with
//   ffmpeg -i IN -vf v360=dfisheye:e:ih_fov=F:iv_fov=F:w=5760:h=2880 -q:v 2 OUT.jpg
// and prints both times (best of N runs, wall clock, decode + remap + encode each), their ratio,
// and the luma PSNR of our stitched photo against the source panorama.
//
// usage: orbi_stitch_bench [--runs N] [--width W] [--ffmpeg PATH]

#include "CameraPhotoWriter.h"
#include "Projector.h"
#include "stitching/PhotoStitcher.h"
#include "stitching/jpeg/JpegDecoder.h"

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
    orbi::ConstPlanarView ConstView() {
        const orbi::PlanarView v = View();
        return orbi::ConstPlanarView{v.y, v.cb, v.cr, v.yStride, v.cbStride, v.crStride, w, h};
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

} // namespace

int main(int argc, char** argv) {
    int runs = 3, width = 5760;
    std::string ffmpeg = "ffmpeg";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--width" && i + 1 < argc) {
            width = std::atoi(argv[++i]) & ~3;
        } else if (a == "--ffmpeg" && i + 1 < argc) {
            ffmpeg = argv[++i];
        } else {
            std::fprintf(stderr, "usage: orbi_stitch_bench [--runs N] [--width W] [--ffmpeg PATH]\n");
            return 2;
        }
    }
    if (width < 64) {
        std::fprintf(stderr, "orbi_stitch_bench: width too small\n");
        return 2;
    }
    const int height = width / 2;
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/orbi-stitch-bench-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) {
        std::perror("orbi_stitch_bench: mkdtemp");
        return 2;
    }
    const std::string dir = buf.data();

    // Source panorama and the camera photo made from it.
    Planar pano(width, height);
    orbi::DrawTestPanorama(pano.View());
    const orbi::DoubleFisheyeLens lens = orbi::DefaultDoubleFisheyeLens(true);
    orbi::ProjectionTable table;
    Planar camera(width, height);
    if (orbi::BuildDoubleFisheyeProjection(lens, width, width, height, &table) != orbi::RemapStatus::Ok ||
        orbi::ProjectFrame(table, pano.ConstView(), camera.View()) != orbi::RemapStatus::Ok) {
        std::fprintf(stderr, "orbi_stitch_bench: projection failed\n");
        RemoveTree(dir);
        return 1;
    }
    const std::string in = dir + "/camera.jpg";
    orbi::CameraPhotoOptions options;
    options.quality = 95;
    std::string reason;
    if (orbi::WriteCameraPhoto(in, camera.ConstView(), 2, orbi::SerializeDoubleFisheyeLens(lens), options,
                               &reason) != 0) {
        std::fprintf(stderr, "orbi_stitch_bench: %s\n", reason.c_str());
        RemoveTree(dir);
        return 1;
    }

    double ours = 1e30, theirs = 1e30, oursCpu = 1e30, theirsCpu = 1e30;
    for (int r = 0; r < runs; ++r) {
        const std::string out = dir + "/ours_" + std::to_string(r) + ".jpg";
        const double c0 = CpuSeconds(RUSAGE_SELF);
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = orbi::stitch_photo(in.c_str(), out.c_str(), 0, 0, 0);
        const auto t1 = std::chrono::steady_clock::now();
        oursCpu = std::min(oursCpu, CpuSeconds(RUSAGE_SELF) - c0);
        if (rc != 0) {
            std::fprintf(stderr, "orbi_stitch_bench: stitch_photo failed (%d): %s\n", rc,
                         orbi::StitchPhotoLastError().c_str());
            RemoveTree(dir);
            return 1;
        }
        ours = std::min(ours, Seconds(t0, t1));
    }
    char filter[160];
    std::snprintf(filter, sizeof filter, "v360=dfisheye:e:ih_fov=%g:iv_fov=%g:w=%d:h=%d", lens.fieldOfView,
                  lens.fieldOfView, width, height);
    bool haveFfmpeg = true;
    for (int r = 0; r < runs && haveFfmpeg; ++r) {
        const std::string out = dir + "/ffmpeg_" + std::to_string(r) + ".jpg";
        const double c0 = CpuSeconds(RUSAGE_CHILDREN);
        const auto t0 = std::chrono::steady_clock::now();
        const int rc =
            RunProgram({ffmpeg, "-nostdin", "-v", "error", "-i", in, "-vf", filter, "-q:v", "2", out});
        const auto t1 = std::chrono::steady_clock::now();
        theirsCpu = std::min(theirsCpu, CpuSeconds(RUSAGE_CHILDREN) - c0);
        if (rc != 0) {
            std::fprintf(stderr, "orbi_stitch_bench: ffmpeg failed (status %d); no reference time\n", rc);
            haveFfmpeg = false;
        }
        theirs = std::min(theirs, Seconds(t0, t1));
    }

    // Round trip: our stitched photo against the source panorama (poles excluded: 3% each).
    Planar stitched(width, height);
    double psnr = 0;
    if (Decode(dir + "/ours_0.jpg", &stitched)) {
        double sum = 0;
        size_t n = 0;
        const int r0 = height * 3 / 100, r1 = height - r0;
        for (int y = r0; y < r1; ++y) {
            for (int x = 0; x < width; ++x) {
                const double d = double(stitched.bytes[static_cast<size_t>(y) * width + x]) -
                                 pano.bytes[static_cast<size_t>(y) * width + x];
                sum += d * d;
                ++n;
            }
        }
        psnr = 10 * std::log10(255.0 * 255.0 / std::max(sum / n, 1e-9));
    }
    std::printf("double-fisheye photo %dx%d, field of view %.0f, seam warp on, best of %d runs\n", width,
                height, lens.fieldOfView, runs);
    std::printf("                                      wall clock    CPU time\n");
    std::printf("stitch_photo (quality 90):            %8.3f s  %8.3f s\n", ours, oursCpu);
    if (haveFfmpeg) {
        std::printf("ffmpeg v360 dfisheye->e (-q:v 2):     %8.3f s  %8.3f s\n", theirs, theirsCpu);
        std::printf("speed ratio (ffmpeg / stitch_photo):  %8.2fx   %8.2fx  (goal >= 2x)\n", theirs / ours,
                    theirsCpu / oursCpu);
    }
    std::printf("round-trip luma PSNR:                 %8.2f dB\n", psnr);
    RemoveTree(dir);
    return 0;
}
