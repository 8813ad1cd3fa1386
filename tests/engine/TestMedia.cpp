/*
 * Generates test media by running ffmpeg through RunProcess: Video encodes a lavfi source to
 * H.264, Jpeg writes one frame of testsrc2, and each returns the output path, or an empty string
 * when ffmpeg fails.
 */
#include "TestMedia.h"

#include "support/Process.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

bool TestMedia::Run(const std::vector<std::string>& argv) {
    return orbi::test::RunProcess(argv) == 0;
}

std::string TestMedia::Video(const std::string& name, int width, int height, double seconds, int fps,
                             const std::string& source) {
    const std::string out = Path(name);
    // With testsrc2, 480, 240, 0.4 and 25 this builds
    // testsrc2=size=480x240:rate=25:duration=0.400000.
    const std::string src = source + "=size=" + std::to_string(width) + "x" + std::to_string(height) +
                            ":rate=" + std::to_string(fps) + ":duration=" + std::to_string(seconds);
    // -g set to fps places a key frame every second of video.
    const bool ok =
        Run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", src, "-c:v", "libx264",
             "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", std::to_string(fps), out});
    return ok ? out : std::string();
}

std::string TestMedia::Jpeg(const std::string& name, int width, int height) {
    const std::string out = Path(name);
    const std::string src = "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height);
    // yuvj420p is the full-range format the JPEG encoder takes; -frames:v 1 writes a single
    // picture.
    const bool ok = Run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", src,
                         "-frames:v", "1", "-pix_fmt", "yuvj420p", out});
    return ok ? out : std::string();
}
