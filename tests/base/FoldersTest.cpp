/*
 * Tests Folders, which derives per-user folders from XDG_DATA_HOME or HOME and creates them with a
 * given mode. ScopedEnv rewrites one variable for each case and puts it back on scope exit. The
 * fixture gives each run a fresh root named after the process id, so folder creation and
 * permission checks stay out of the real home.
 */
#include "base/Folders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using orbi::base::Folders;
namespace fs = std::filesystem;

namespace {

// Sets or clears an environment variable for the scope, restoring the old value afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied into old_ before setenv or unsetenv run, because they may
        // invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        // A null value unsets the variable, which the cases use to model an absent one.
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // A variable that was unset before stays unset afterwards rather than becoming an empty
    // string.
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class FoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("orbi-folders-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    // Returns only the permission bits, or 0 when stat fails, so a missing folder fails a
    // comparison with 0700.
    static unsigned modeOf(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777U) : 0U;
    }
    fs::path root_;
};

TEST_F(FoldersTest, DataHomeFollowsXdgThenHome) {
    const std::string r = root_.string();
    const struct {
        const char* xdg;
        const char* home;
        std::string expected;
    } cases[] = {
        {"/data/x", "/home/u", "/data/x"},
        {"/data/x/", "/home/u", "/data/x"},
        {"relative/x", "/home/u", "/home/u/.local/share"}, // not absolute: ignored
        {"", "/home/u", "/home/u/.local/share"},
        {nullptr, "/home/u", "/home/u/.local/share"},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        // With both variables unset, dataHome yields an empty string rather than a relative path.
        EXPECT_EQ(Folders::dataHome(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST_F(FoldersTest, TemporaryAndProgramFoldersArePrivateAndEndWithSlash) {
    ScopedEnv xdg("XDG_DATA_HOME", (root_ / "share").c_str());
    const std::string temp = Folders::temporaryFolder();
    EXPECT_EQ(temp, (root_ / "share" / "Temp").string() + "/");
    EXPECT_EQ(modeOf(temp), 0700U);
    const std::string caches = Folders::programSubfolder("caches");
    EXPECT_EQ(caches, (root_ / "share" / "orbivanta-player" / "caches").string() + "/");
    EXPECT_EQ(modeOf(caches), 0700U);
    EXPECT_EQ(modeOf(Folders::programDataFolder()), 0700U);
}

TEST_F(FoldersTest, NoFolderWhereAFileStandsOrWithoutAHome) {
    std::ofstream(root_ / "file") << "x";
    EXPECT_FALSE(Folders::makeFolders((root_ / "file" / "below").string(), 0700));
    EXPECT_FALSE(Folders::makeFolders("", 0700));
    {
        // A regular file as the data home leaves nothing creatable below it, so both calls return
        // an empty string.
        ScopedEnv xdg("XDG_DATA_HOME", (root_ / "file").c_str());
        EXPECT_EQ(Folders::temporaryFolder(), "");
        EXPECT_EQ(Folders::programSubfolder("snapshots"), "");
    }
    // These are declared after the inner block has restored XDG_DATA_HOME, and they clear both
    // variables for the last check.
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    EXPECT_EQ(Folders::temporaryFolder(), "");
}

TEST_F(FoldersTest, MakeFoldersCreatesEveryMissingParent) {
    const std::string deep = (root_ / "a" / "b" / "c").string();
    ASSERT_TRUE(Folders::makeFolders(deep, 0700));
    EXPECT_TRUE(Folders::isDirectory(deep));
    // Calling again on a folder that already exists, even with a trailing slash, still reports
    // success.
    EXPECT_TRUE(Folders::makeFolders(deep + "/", 0700)); // existing, trailing slash
}

} // namespace
