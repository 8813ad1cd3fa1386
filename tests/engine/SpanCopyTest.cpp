/*
 * Cuts time spans out of a generated 6 s clip with SpanCopy::Run, then checks what Run and CanCopy
 * refuse. Each test builds its own MediaFolder and clip by running ffmpeg through RunProcess. Run
 * writes the span to a new path and reports failure through a string; an already-set cancellation
 * flag makes it fail. The expected track starts of 0 show that each output's picture and sound
 * begin at the span's start, even when the span begins between key frames.
 */
#include "engine/SpanCopy.h"

#include "support/MediaFolder.h"
#include "support/MediaProbe.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// 6 s of picture and sound with a single key frame at 0, so every span but the first starts
// between key frames.
std::string OneKeyFrameClip(orbi::test::MediaFolder& media) {
    const std::string clip = media.Path("clip.mp4");
    // Two lavfi inputs, a 160 x 80 test pattern at 25 fps and an endless 440 Hz tone, cut to 6 s.
    // -g 300 allows 300 frames (12 s at 25 fps) between key frames, more than the clip holds, so
    // frame 0 is the only key frame; -shortest ends the file with the shorter stream.
    const bool ok = 0 == orbi::test::RunProcess({"ffmpeg",
                                                 "-nostdin",
                                                 "-loglevel",
                                                 "error",
                                                 "-y",
                                                 "-f",
                                                 "lavfi",
                                                 "-i",
                                                 "testsrc2=size=160x80:rate=25",
                                                 "-f",
                                                 "lavfi",
                                                 "-i",
                                                 "sine=frequency=440",
                                                 "-t",
                                                 "6",
                                                 "-pix_fmt",
                                                 "yuv420p",
                                                 "-c:v",
                                                 "libx264",
                                                 "-g",
                                                 "300",
                                                 "-c:a",
                                                 "aac",
                                                 "-shortest",
                                                 clip});
    // An empty path tells the caller ffmpeg failed.
    return ok ? clip : std::string();
}

// Returns the file's bytes; a file that cannot be opened yields an empty string.
std::string Contents(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(SpanCopy, CopiesTheSpanWithPictureAndSoundFromItsStart) {
    orbi::test::MediaFolder media;
    const std::string clip = OneKeyFrameClip(media);
    ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the clip";
    // Times are in milliseconds; the last case runs from 4.5 s to the 6 s end of the clip, hence
    // 1.5 s.
    const struct {
        int64_t startMs, stopMs;
        double seconds; // expected length
    } cases[] = {
        {0, 1500, 1.5},     // from the key frame
        {2000, 4000, 2.0},  // between key frames: decoded from 0, kept from 2 s
        {4500, 60000, 1.5}, // past the end: stops at the end
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own output name, since Run refuses a path that already exists.
        const std::string out = media.Path("span" + std::to_string(n++) + ".mp4");
        std::string error;
        ASSERT_TRUE(SpanCopy::Run(clip, c.startMs, c.stopMs, out, &error)) << error;
        const orbi::test::TrackSpan p = orbi::test::ProbeTrackSpan(out);
        // Duration must match within 0.1 s and both track starts lie within 0.05 s of zero, so the
        // 2000..4000 span must not keep its 2 s offset.
        EXPECT_NEAR(p.duration, c.seconds, 0.1) << c.startMs << ".." << c.stopMs;
        EXPECT_NEAR(p.videoStart, 0.0, 0.05) << "the picture starts at the span's start";
        EXPECT_NEAR(p.audioStart, 0.0, 0.05) << "so does the sound";
    }
}

TEST(SpanCopy, RefusesWhatItCannotDoAndLeavesNoFile) {
    orbi::test::MediaFolder media;
    const std::string clip = OneKeyFrameClip(media);
    ASSERT_FALSE(clip.empty());
    std::string error;

    // An existing file at the output is neither replaced nor removed.
    const std::string taken = media.Path("taken.mp4");
    // The temporary stream writes and closes the file within this statement.
    std::ofstream(taken) << "the user's file";
    EXPECT_FALSE(SpanCopy::Run(clip, 0, 1000, taken, &error));
    EXPECT_EQ(Contents(taken), "the user's file");

    const std::string out = media.Path("out.mp4");
    // start equal to stop is an empty span.
    EXPECT_FALSE(SpanCopy::Run(clip, 2000, 2000, out, &error)) << "an empty span";
    // The flag is already set when Run starts, so the call must give up.
    const std::atomic<bool> cancelled{true};
    EXPECT_FALSE(SpanCopy::Run(clip, 0, 3000, out, &error, &cancelled));
    // 7000 ms lies past the 6 s clip.
    EXPECT_FALSE(SpanCopy::Run(clip, 7000, 9000, out, &error)) << "a span after the end holds no picture";
    // None of the three failed calls on out may leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(out)) << error;

    // Inputs the copy does not take (the recorder leaves them to libVLC).
    const std::string sound = media.Path("sound.m4a");
    const std::string rgb = media.Path("rgb.mkv");
    // A sound-only AAC file and a PNG-coded rgb24 video, beside a missing path and the folder
    // itself: each must be refused with a reason.
    ASSERT_EQ(0, orbi::test::RunProcess({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                         "-i", "sine=frequency=440:duration=1", "-c:a", "aac", sound}));
    ASSERT_EQ(0, orbi::test::RunProcess({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                         "-i", "testsrc2=size=64x32:rate=5:duration=1", "-pix_fmt", "rgb24",
                                         "-c:v", "png", rgb}));
    for (const std::string& input : {sound, rgb, media.Path("missing.mp4"), media.Dir()}) {
        std::string why;
        EXPECT_FALSE(SpanCopy::CanCopy(input, &why)) << input;
        EXPECT_FALSE(why.empty()) << input;
    }
    // The generated H.264 and AAC clip is accepted.
    EXPECT_TRUE(SpanCopy::CanCopy(clip, &error)) << error;
}

} // namespace
