/*
 * Builds ffmpeg command lines from a TestClip or a photo size and runs them through RunProcess.
 * The exit status becomes an empty string on success or a message naming the path. The arguments
 * go in this order: the lavfi video source, an optional sine input with its AAC options, the
 * encoder options, then -t and the output path. ffmpeg applies options to the output file that
 * follows them.
 */
#include "support/TestClip.h"

#include "support/Process.h"

#include <cstdio>
#include <vector>

namespace orbi::test {

std::string MakeTestClip(const std::string& path, const TestClip& clip) {
    char duration[32];
    // One formatted duration is used three times: by the video source, by the sine source and by
    // the -t cap. For example, 1.0 seconds gives "1.000".
    std::snprintf(duration, sizeof duration, "%.3f", clip.seconds);
    const std::string size = std::to_string(clip.width) + "x" + std::to_string(clip.height);
    std::vector<std::string> args = {"ffmpeg",
                                     "-nostdin",
                                     "-v",
                                     "error",
                                     "-y",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     clip.source + "=size=" + size + ":rate=" + std::to_string(clip.fps) +
                                         ":duration=" + duration +
                                         (clip.filter.empty() ? "" : "," + clip.filter)};
    if (clip.audio) {
        args.insert(args.end(), {"-f", "lavfi", "-i",
                                 std::string("sine=frequency=440:sample_rate=48000:duration=") + duration,
                                 "-ac", std::to_string(clip.audioChannels), "-c:a", "aac", "-b:a", "64k"});
    }
    // yuv420p is forced so every clip is 4:2:0, whatever the source produces.
    args.insert(args.end(), {"-c:v", clip.codec, "-pix_fmt", "yuv420p"});
    if (clip.codec == "libx264") {
        args.insert(args.end(), {"-preset", "ultrafast"});
    }
    // Quantiser 0 is passed only to libx264; with any other codec the lossless flag has no effect.
    if (clip.lossless && clip.codec == "libx264") {
        args.insert(args.end(), {"-qp", "0"});
    }
    if (clip.keyInterval > 0) {
        args.insert(args.end(), {"-g", std::to_string(clip.keyInterval)});
    }
    if (!clip.bitrate.empty()) {
        args.insert(args.end(), {"-b:v", clip.bitrate});
    }
    if (clip.faststart) {
        args.insert(args.end(), {"-movflags", "+faststart"});
    }
    // -t cuts both inputs to the same length, and it has to come just before the output path.
    args.insert(args.end(), {"-t", duration, path});
    return RunProcess(args) == 0 ? std::string() : "ffmpeg could not make " + path;
}

std::string MakeTestPhoto(const std::string& path, int width, int height, const std::string& source) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // Takes one frame with yuvj420p, the full-range 4:2:0 layout used for JPEG output.
    const int rc = RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                               source + "=size=" + size, "-frames:v", "1", "-pix_fmt", "yuvj420p", path});
    return rc == 0 ? std::string() : "ffmpeg could not make " + path;
}

} // namespace orbi::test
