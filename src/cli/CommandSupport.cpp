/*
 * Helpers shared by the command-line commands: usage texts looked up by command name, and an input
 * check that prints the reason on stderr and maps it to an exit code. It also holds the mapping
 * from converter result codes to exit statuses, the encoder arguments for each quality, and strict
 * parsers for numbers, angles and WxH sizes. Last comes an MP4 duration reader, used to warn when
 * an output came out shorter than asked.
 */
#include "cli/Commands.h"

#include "calibration/RegularFile.h"
#include "convert/convert.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

// One command's usage text, matched exactly by the command name.
struct Usage {
    const char* command;
    const char* text;
};

const Usage kUsages[] = {
    {"probe", "usage: orbivanta probe FILE [--json] [--dump-lens-tables PREFIX]\n"
              "  Tells what the player decides about FILE (camera photo or video, panorama, refused).\n"
              "  --json                     one JSON object instead of text\n"
              "  --dump-lens-tables PREFIX  write the lens tables to PREFIX.a.f32 and PREFIX.b.f32 (never\n"
              "                             replacing existing files)\n"},
    {"stitch",
     "usage: orbivanta stitch IN... [-o DIR|FILE] [--rotation 0|90|180|270] [--quality low|medium|high]\n"
     "                        [--start HH:MM:SS] [--duration HH:MM:SS]\n"
     "  Stitches camera photos and videos into equirectangular panoramas. Without -o each result goes\n"
     "  beside its input as NAME_orbivanta_N.jpg / .mp4 (the first free N).\n"
     "  -o DIR|FILE     output folder, or the output file when one input is given\n"
     "  --rotation D    how the camera was held (default 0)\n"
     "  --quality Q     low, medium or high (photos default low, videos medium; low videos are\n"
     "                  written at 15 frames per second)\n"
     "  --start T       videos: where to begin (HH:MM:SS, MM:SS or seconds)\n"
     "  --duration T    videos: how much to stitch (default: to the end)\n"
     "  Ctrl-C, closing the terminal or kill stop a video cleanly; nothing is left behind.\n"},
    {"merge",
     "usage: orbivanta merge -o OUT.mp4|DIR IN1.mp4 IN2.mp4 ...\n"
     "  Joins stitched videos in the given order without re-encoding. Every input must be stitched\n"
     "  and share codec, frame size, frame rate and sound layout with the others; otherwise nothing\n"
     "  is written. With a folder, the output is named YYYYMMDDhhmmss_merge.mp4 (or _merge_N.mp4).\n"},
    {"render", "usage: orbivanta render IN [--mode MODE] [--yaw D] [--pitch D] [--fov D] [--direction]\n"
               "                        [--time SECONDS] --size WxH -o OUT.png|jpg\n"
               "  Draws one view of a panorama, a camera photo or a video frame, as the player shows it.\n"
               "  --mode MODE    sphere (0), tile (1), planet (2), halfball (3), indome (4), layer (5),\n"
               "                 flat (6), or inside (the sphere seen from its centre: a plain perspective\n"
               "                 picture); default: the player's choice for the source\n"
               "  --yaw/--pitch  view direction in degrees; --fov field of view in degrees (0 to 180; each\n"
               "                 mode keeps it within its own limits and says so)\n"
               "  --direction    the direction mode\n"
               "  --time S       videos: the frame at S seconds (within the video)\n"
               "  --size WxH     image size, each 16 to 8192, at most 8192x4096 pixels in all\n"},
    {"reframe",
     "usage: orbivanta reframe IN -o OUT.mp4 [--mode MODE] [--size WxH] [--yaw D] [--pitch D] [--fov D]\n"
     "                         [--path FILE] [--start T] [--duration T] [--quality low|medium|high] [--gl]\n"
     "  Turns a 2:1 panorama video or a camera video (stitched on the fly) into a flat H.264 video of one\n"
     "  view, drawn as the player shows it; the sound is copied.\n"
     "  --mode MODE    inside (the default: the sphere, or a one-lens camera's half ball, seen from its\n"
     "                 centre, a plain perspective picture), sphere (0), tile (1), planet (2), halfball "
     "(3),\n"
     "                 indome (4), layer (5), flat (6)\n"
     "  --size WxH     frame size, even numbers from 16 to 8192, at most 4096x2304 pixels in all\n"
     "                 (default 1920x1080)\n"
     "  --yaw/--pitch  view direction in degrees; --fov field of view in degrees (0 to 180; each mode\n"
     "                 keeps it within its own limits and says so)\n"
     "  --path FILE    a moving view: lines of time,yaw,pitch[,fov] (seconds of the input, degrees),\n"
     "                 eased smoothly from keyframe to keyframe\n"
     "  --start T      where to begin (HH:MM:SS, MM:SS or seconds); --duration T how much (default: all)\n"
     "  --quality Q    low (15 frames per second), medium (default) or high\n"
     "  --gl           draw every frame with OpenGL (modes 0 to 4 are otherwise drawn on the CPU, the same\n"
     "                 picture faster)\n"
     "  Ctrl-C, closing the terminal or kill stop cleanly; nothing is left behind. OUT is never replaced.\n"},
};

} // namespace

// An unknown command name gets an empty string, never null, so callers can print the result
// directly.
const char* CommandUsage(const char* command) {
    for (const Usage& u : kUsages) {
        if (!std::strcmp(command, u.command))
            return u.text;
    }
    return "";
}

int CheckInputFile(const char* command, const std::string& path) {
    std::string reason;
    // Check opens and closes the file, so a missing, directory or special input is reported before
    // any work starts, with a reason that names the file.
    if (orbi::RegularFile::Check(path, &reason) == orbi::RegularFile::Status::Ok)
        return kExitOk;
    std::fprintf(stderr, "orbivanta %s: %s\n", command, reason.c_str());
    return kExitUsageOrIo;
}

// Argument and file I/O failures count as usage or I/O errors. Every other converter result,
// including codes not listed here, is reported as refused.
int ExitStatusForConvertResult(int result) {
    switch (result) {
    case CONVERT_OK:
        return kExitOk;
    case CONVERT_ERR_BAD_ARGUMENTS:
    case CONVERT_ERR_INPUT:
    case CONVERT_ERR_CREATE_OUTPUT:
    case CONVERT_ERR_WRITE:
        return kExitUsageOrIo;
    default:
        return kExitRefused;
    }
}

// Appends the encoder's bitrate and options. Quality 0 gives 4096k at 15 frames per second with no
// B-frames, 1 gives 10000k with one B-frame, and any other value gives only 20000k. Returns 1 only
// for that last case and 0 otherwise.
int AppendQualityArguments(int quality, std::vector<std::string>& args) {
    args.push_back("-b:v");
    if (quality == 0) {
        args.insert(args.end(), {"4096k", "-r", "15", "-profile:v", "main", "-preset", "veryfast", "-refs",
                                 "1", "-bf", "0"});
    } else if (quality == 1) {
        args.insert(args.end(),
                    {"10000k", "-profile:v", "main", "-preset", "veryfast", "-refs", "2", "-bf", "1"});
    } else {
        args.push_back("20000k");
        return 1;
    }
    return 0;
}

bool ParseFiniteNumber(const char* text, double& out) {
    char* end = nullptr;
    // errno is cleared first because strtod sets it only on a range error. An overflow such as
    // 1e999 then fails through errno or isfinite, and trailing text fails through *end.
    errno = 0;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && errno == 0 && std::isfinite(out);
}

bool ParseViewAngle(const char* text, double& out) {
    // Angles beyond kMaxViewAngle in either direction are refused.
    return ParseFiniteNumber(text, out) && std::fabs(out) <= kMaxViewAngle;
}

bool ParseFrameSize(const char* text, int minSide, int maxSide, bool even, int& width, int& height) {
    // Digits only: strtol would take signs, spaces and "0x", sscanf("%d") overflows silently.
    auto side = [&](const char*& p, int& out) {
        long long v = 0;
        const char* start = p;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + (*p - '0');
            if (v > maxSide)
                return false;
            ++p;
        }
        out = static_cast<int>(v);
        return p != start && out >= minSide && (!even || out % 2 == 0);
    };
    const char* p = text;
    int w = 0, h = 0;
    // "1920x1080" and "1920X1080" parse. "1920x1080 " fails on the trailing space, and "x1080"
    // fails on the empty width.
    if (!side(p, w) || (*p != 'x' && *p != 'X') || !side(++p, h) || *p != '\0')
        return false;
    width = w;
    height = h;
    return true;
}

// Walks the top-level boxes to moov, then its children to mvhd, and returns the movie duration in
// milliseconds. It returns -1 when the file cannot be read, a box size is impossible or mvhd is
// missing.
long long Mp4DurationMs(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return -1;
    auto be = [](const unsigned char* p, int n) {
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | p[i];
        return v;
    };
    f.seekg(0, std::ios::end);
    const std::uint64_t size = std::uint64_t(f.tellg());
    std::uint64_t pos = 0, end = size;
    bool inMoov = false;
    while (pos + 8 <= end) {
        unsigned char h[16];
        f.seekg(std::streamoff(pos));
        if (!f.read(reinterpret_cast<char*>(h), 8))
            return -1;
        std::uint64_t boxSize = be(h, 4), header = 8;
        // Size 1 means a 64-bit size follows the type; size 0 means the box runs to the end of the
        // current range.
        if (boxSize == 1) {
            if (!f.read(reinterpret_cast<char*>(h + 8), 8))
                return -1;
            boxSize = be(h + 8, 8);
            header = 16;
        } else if (boxSize == 0) {
            boxSize = end - pos;
        }
        // A size too small to hold its own header, or one reaching past the enclosing range, stops
        // the walk; this also guarantees that each step makes progress.
        if (boxSize < header || boxSize > end - pos)
            return -1;
        if (!inMoov && !std::memcmp(h + 4, "moov", 4)) {
            inMoov = true;
            // Entering moov narrows the range to its bytes and steps over its header, so the loop
            // now walks moov's children.
            end = pos + boxSize;
            pos += header;
            continue;
        }
        if (inMoov && !std::memcmp(h + 4, "mvhd", 4)) {
            unsigned char b[32];
            if (!f.read(reinterpret_cast<char*>(b), 32))
                return -1;
            // After the box header come a version byte and three flag bytes. Version 1 has 64-bit
            // creation and modification times, so the timescale sits at 20 and a 64-bit duration
            // at 24. Version 0 has the timescale at 12 and a 32-bit duration at 16. For example,
            // timescale 1000 and duration 90500 give 90500 ms.
            const std::uint64_t scale = b[0] == 1 ? be(b + 20, 4) : be(b + 12, 4);
            const std::uint64_t duration = b[0] == 1 ? be(b + 24, 8) : be(b + 16, 4);
            // A zero timescale, or a duration of more than a billion seconds, is refused.
            if (scale == 0 || duration / scale > 1000000000ULL)
                return -1;
            return static_cast<long long>(duration * 1000 / scale);
        }
        pos += boxSize;
    }
    return -1;
}

std::string FormatClock(long long ms) {
    char buf[64];
    // Whole seconds print as HH:MM:SS, other values with milliseconds: 3723000 gives 01:02:03 and
    // 3723450 gives 01:02:03.450. Hours are not wrapped, so 100 hours prints as 100:00:00.
    if (ms % 1000 == 0)
        std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60);
    else
        std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60,
                      ms / 1000 % 60, ms % 1000);
    return buf;
}

void WarnIfCutShort(const std::string& input, const std::string& output, long long wantedMs,
                    const char* madeVerb) {
    const long long gotMs = Mp4DurationMs(output);
    // Warns only when both durations are known and the output is more than one second short:
    // wanting 60000 ms and getting 58500 warns, while getting 59500 does not.
    if (wantedMs > 0 && gotMs >= 0 && gotMs + 1000 < wantedMs)
        std::fprintf(stderr,
                     "%s: the input breaks off early (damaged or cut short): only %s of %s were %s.\n",
                     input.c_str(), FormatClock(gotMs).c_str(), FormatClock(wantedMs).c_str(), madeVerb);
}
