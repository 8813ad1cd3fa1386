// `orbivanta stitch` on photos: naming, folders, messages, exit status, hand-over of videos.
#include "StitchTestSupport.h"
#include "cli/Commands.h"

#include "support/CameraPhoto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The video command is another component's; here it only records how it was called.
static std::vector<std::vector<std::string>> gVideoCalls;
// Copies argv into strings, so the recorded arguments remain valid after the caller's buffers are
// gone; it always returns 0.
int RunStitchVideo(int argc, char** argv) {
    gVideoCalls.emplace_back(argv, argv + argc);
    return 0;
}

namespace orbi::test {
namespace {

// Prepends "stitch" as argv[0] and passes pointers into the strings of `args`, which is a by-value
// copy that lives until RunStitch returns.
int RunCommand(std::vector<std::string> args) {
    args.insert(args.begin(), "stitch");
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    return RunStitch(static_cast<int>(argv.size()), argv.data());
}

std::vector<uint8_t> SmallCameraPhoto() {
    std::vector<uint8_t> jpeg;
    // Encodes a type-1 camera photo of 256x192 in memory; an empty returned string means the
    // encoding succeeded.
    EXPECT_EQ(EncodeTestCameraPhoto({1, 256, 192}, &jpeg), "");
    return jpeg;
}

TEST(StitchCommand, NamesOutputsAfterTheInputWithoutCollisions) {
    ScratchDir dir;
    const std::vector<uint8_t> photo = SmallCameraPhoto();
    ASSERT_TRUE(WriteFile(dir.File("IMG.JPG"), photo));
    // The `_0` name is already taken by a one-byte file, so the outputs must be `_1` and then
    // `_2`, and that file must remain unchanged.
    ASSERT_TRUE(WriteFile(dir.File("IMG_orbivanta_0.jpg"), {'x'}));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RunCommand({dir.File("IMG.JPG")}), 0);
    // A second run with options also takes the next free index instead of overwriting the first
    // run's output.
    EXPECT_EQ(RunCommand({dir.File("IMG.JPG"), "--rotation", "180", "--quality", "high"}), 0);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, dir.File("IMG_orbivanta_1.jpg") + "\n" + dir.File("IMG_orbivanta_2.jpg") + "\n");
    EXPECT_EQ(ReadFile(dir.File("IMG_orbivanta_0.jpg")), std::vector<uint8_t>{'x'});
}

TEST(StitchCommand, OutputFolderSeveralInputsAndFailures) {
    ScratchDir dir;
    ASSERT_TRUE(WriteFile(dir.File("a.jpg"), SmallCameraPhoto()));
    // A bare JPEG holding only the start and end markers carries no camera data, so it should fail
    // with the qualified-camera message while a.jpg still succeeds, giving status 1.
    ASSERT_TRUE(WriteFile(dir.File("plain.jpg"), {0xFF, 0xD8, 0xFF, 0xD9}));
    ScratchDir out;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = RunCommand({dir.File("a.jpg"), dir.File("plain.jpg"), "-o", out.Path()});
    const std::string printed = ::testing::internal::GetCapturedStdout();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(printed, out.File("a_orbivanta_0.jpg") + "\n");
    EXPECT_NE(errors.find("This file is not captured by a qualified camera!"), std::string::npos) << errors;
    EXPECT_EQ(out.List(), std::vector<std::string>{"a_orbivanta_0.jpg"});

    ::testing::internal::CaptureStderr();
    // Each call is a usage error with status 2: missing input, rotation 45, unknown quality, no
    // inputs, and several inputs with -o naming a file.
    EXPECT_EQ(RunCommand({dir.File("missing.jpg")}), 2);
    EXPECT_EQ(RunCommand({dir.File("a.jpg"), "--rotation", "45"}), 2);
    EXPECT_EQ(RunCommand({dir.File("a.jpg"), "--quality", "best"}), 2);
    EXPECT_EQ(RunCommand({}), 2);
    EXPECT_EQ(RunCommand({dir.File("a.jpg"), dir.File("a.jpg"), "-o", dir.File("one.jpg")}), 2);
    ::testing::internal::GetCapturedStderr();
}

TEST(StitchCommand, ContentNotTheNameTellsPhotosFromVideos) {
    ScratchDir dir;
    const std::string clip = dir.File("clip.MOV"), photo = dir.File("photo.JPEG"),
                      odd = dir.File("photo.mp4");
    // A size-24 "ftyp" box header marks the .MOV file as a video by its content; photo.mp4 holds
    // JPEG bytes and is stitched as a photo.
    ASSERT_TRUE(WriteFile(clip, {0, 0, 0, 24, 'f', 't', 'y', 'p'}));
    ASSERT_TRUE(WriteFile(photo, SmallCameraPhoto()));
    ASSERT_TRUE(WriteFile(odd, SmallCameraPhoto()));
    gVideoCalls.clear();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RunCommand({clip, photo, odd, "--rotation", "90", "--start", "00:00:01"}), 0);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // photo.JPEG and photo.mp4 share the stem "photo", so the second output gets index 1.
    EXPECT_EQ(printed, dir.File("photo_orbivanta_0.jpg") + "\n" + dir.File("photo_orbivanta_1.jpg") + "\n");
    ASSERT_EQ(gVideoCalls.size(), 1u);
    // The video command gets "stitch", only the video path, and the options in their original
    // order.
    EXPECT_EQ(gVideoCalls[0],
              (std::vector<std::string>{"stitch", clip, "--rotation", "90", "--start", "00:00:01"}));
}

} // namespace
} // namespace orbi::test
