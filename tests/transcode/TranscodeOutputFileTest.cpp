/*
 * Tests TranscodeOutputFile's lifecycle: Reserve a target path, write into WorkingPath, then
 * Commit or Discard. Each test runs in a fresh directory that mkdtemp creates. Entries() counts
 * what is left in that directory afterwards, which shows whether a working file stayed behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "transcode/TranscodeOutputFile.h"

namespace fs = std::filesystem;

namespace {

class OutputFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable char
        // array rather than a string literal.
        char pattern[] = "/tmp/orbi-transcode-out-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    // remove_all also clears any working file a failing test left behind.
    void TearDown() override { fs::remove_all(dir); }
    static void Write(const fs::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::size_t Entries() const {
        return std::distance(fs::directory_iterator(dir), fs::directory_iterator());
    }
    fs::path dir;
};

TEST_F(OutputFolder, FinishedJobTakesItsNameAndLeavesNothingElse) {
    // The name mixes braces, commas, colons, equals signs, a space and both kinds of quote, so the
    // test checks that the name is kept exactly as given.
    const fs::path target = dir / "a}b,c:d=e \"f'.mkv";
    TranscodeOutputFile out;
    ASSERT_EQ(out.Reserve(target.string()), TranscodeOutputFile::Result::Ok) << out.LastError();
    const fs::path working = out.WorkingPath();
    EXPECT_EQ(working.parent_path(), dir);
    EXPECT_EQ(working.filename().string().front(), '.') << "hidden while it is written";
    // Reserve alone must not create the target name.
    EXPECT_FALSE(fs::exists(target));
    Write(working, "payload");
    ASSERT_EQ(out.Commit(), TranscodeOutputFile::Result::Ok) << out.LastError();
    EXPECT_EQ(Read(target), "payload");
    // A single entry means the working file no longer exists under its own name after Commit.
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(OutputFolder, ExistingFilesAreNeverReplaced) {
    const fs::path target = dir / "taken.mp4";
    Write(target, "precious");
    TranscodeOutputFile out;
    // A refused Reserve leaves the object unreserved, so the same object can be reserved again
    // below.
    EXPECT_EQ(out.Reserve(target.string()), TranscodeOutputFile::Result::Exists);
    EXPECT_FALSE(out.Reserved());

    // A file that appears under the name while the job runs wins too; the job's file goes.
    const fs::path later = dir / "later.mp4";
    ASSERT_EQ(out.Reserve(later.string()), TranscodeOutputFile::Result::Ok);
    Write(out.WorkingPath(), "job");
    Write(later, "someone else");
    EXPECT_EQ(out.Commit(), TranscodeOutputFile::Result::Exists);
    EXPECT_EQ(Read(target), "precious");
    EXPECT_EQ(Read(later), "someone else");
    // The two entries are taken.mp4 and later.mp4.
    EXPECT_EQ(Entries(), 2u);
}

TEST_F(OutputFolder, StoppedEmptyOrAbandonedJobsLeaveNothing) {
    {
        TranscodeOutputFile out;
        ASSERT_EQ(out.Reserve((dir / "stopped.mp4").string()), TranscodeOutputFile::Result::Ok);
        Write(out.WorkingPath(), "half");
        out.Discard();
        TranscodeOutputFile empty;
        ASSERT_EQ(empty.Reserve((dir / "empty.mp4").string()), TranscodeOutputFile::Result::Ok);
        // Nothing was written to the working path, so Commit reports Empty, and the count below
        // shows no file remains.
        EXPECT_EQ(empty.Commit(), TranscodeOutputFile::Result::Empty);
        TranscodeOutputFile abandoned;
        // This one is neither committed nor discarded, so only its destruction can account for the
        // zero count.
        ASSERT_EQ(abandoned.Reserve((dir / "abandoned.mp4").string()), TranscodeOutputFile::Result::Ok);
    }
    EXPECT_EQ(Entries(), 0u);
}

TEST_F(OutputFolder, UnusableFoldersAreRefused) {
    TranscodeOutputFile out;
    EXPECT_EQ(out.Reserve((dir / "missing" / "x.mp4").string()), TranscodeOutputFile::Result::NoFolder);
    // A path ending in a slash has no file name.
    EXPECT_EQ(out.Reserve((dir.string() + "/")), TranscodeOutputFile::Result::NoFolder);
    EXPECT_EQ(out.Reserve(""), TranscodeOutputFile::Result::NoFolder);
    // Three refused calls in a row still leave the object unreserved.
    EXPECT_FALSE(out.Reserved());
}

} // namespace
