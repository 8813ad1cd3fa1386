/*
 * Tests OutputFolder, which picks the folder for saved files. A setting file beside the temporary
 * folder holds a path as raw UTF-16LE. When that file is absent or unusable, a folder named after
 * the program is derived from the temporary folder's path and created. Each test gets a fresh root
 * containing Local/Temp.
 */
#include "base/OutputFolder.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include <unistd.h>

using orbi::base::OutputFolder;
namespace fs = std::filesystem;

namespace {

class OutputFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's own name may contain "Temp"; keep it out of the path.
        static int counter = 0;
        root_ = fs::temp_directory_path() /
                fs::path("orbi-outfolder-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        fs::remove_all(root_);
        fs::create_directories(root_ / "Local" / "Temp");
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string temp() const { return (root_ / "Local" / "Temp").string() + "/"; }
    static std::string readBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path root_;
};

TEST_F(OutputFolderTest, MissingFileGivesSiblingFolderThatExists) {
    const std::string folder = OutputFolder::resolve(temp());
    // With no setting file, the Temp component is replaced by the program's folder name, giving
    // Local/Orbivanta Player/, and that folder is created.
    EXPECT_EQ(folder, (root_ / "Local" / "Orbivanta Player").string() + "/");
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(OutputFolderTest, EveryTempIsReplacedWhenTheParentsExist) {
    fs::create_directories(root_ / "Orbivanta Player" / "Temp");
    fs::create_directories(root_ / "Temp" / "Temp");
    const std::string t = (root_ / "Temp" / "Temp").string() + "/";
    // Both Temp components are replaced here.
    EXPECT_EQ(OutputFolder::defaultFolder(t),
              (root_ / "Orbivanta Player" / "Orbivanta Player").string() + "/");
}

TEST_F(OutputFolderTest, TempHigherUpWithoutParentStillLandsBesideTheTemporaryFolder) {
    fs::create_directories(root_ / "Tempest" / "Temp");
    const std::string t = (root_ / "Tempest" / "Temp").string() + "/";
    const std::string folder = OutputFolder::defaultFolder(t);
    // The Temp text inside Tempest stays as it is; only the final Temp component is replaced.
    EXPECT_EQ(folder, (root_ / "Tempest" / "Orbivanta Player").string() + "/");
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(OutputFolderTest, RoundTripIsRawUtf16leWithoutBomOrTerminator) {
    const std::string ini = OutputFolder::iniPath(temp());
    const std::string folder = "/home/用户/Pictures/";
    ASSERT_TRUE(OutputFolder::writeIni(ini, folder));
    const std::string bytes = readBytes(ini);
    // 16 ASCII characters and 2 CJK characters, two bytes each, nothing else.
    ASSERT_EQ(bytes.size(), 18u * 2);
    EXPECT_EQ(bytes.substr(0, 4), std::string("/\0h\0", 4));
    EXPECT_NE(bytes.substr(bytes.size() - 2), std::string("\0\0", 2));
    std::string back;
    ASSERT_TRUE(OutputFolder::readIni(ini, back));
    EXPECT_EQ(back, folder);
    EXPECT_EQ(OutputFolder::resolve(temp()), folder); // trailing separator kept unchanged
    // After a successful write no .part file remains beside the setting.
    EXPECT_FALSE(fs::exists(ini + ".part"));
}

TEST_F(OutputFolderTest, FolderWithoutSeparatorGetsOneForFileNames) {
    ASSERT_TRUE(OutputFolder::writeIni(OutputFolder::iniPath(temp()), "/srv/shots"));
    // A stored path without a trailing slash gets one from resolve, so file names can be appended
    // to it directly.
    EXPECT_EQ(OutputFolder::resolve(temp()), "/srv/shots/");
}

TEST_F(OutputFolderTest, LongSettingIsUsedOnlyWhenItNamesAnExistingFolder) {
    // 300 units: beyond the reader's 256-unit buffer.
    fs::path deep = root_;
    while (deep.string().size() < 300) {
        deep /= "abcdefghij";
    }
    const std::string ini = OutputFolder::iniPath(temp());
    ASSERT_TRUE(OutputFolder::writeIni(ini, deep.string()));
    std::string got;
    // The stored path is longer than the reader's buffer and the folder does not exist yet, so
    // readIni fails and resolve falls back to the default; once the folder exists, the full path
    // is read back.
    EXPECT_FALSE(OutputFolder::readIni(ini, got)) << "missing long folder must not be used";
    EXPECT_EQ(OutputFolder::resolve(temp()), (root_ / "Local" / "Orbivanta Player").string() + "/");

    fs::create_directories(deep);
    ASSERT_TRUE(OutputFolder::readIni(ini, got));
    EXPECT_EQ(got, deep.string());
}

TEST_F(OutputFolderTest, EmptyOrOddFilesFallBackToDefault) {
    const std::string ini = OutputFolder::iniPath(temp());
    // The cases are zero bytes, a single zero unit, and one lone byte that is not a whole UTF-16
    // unit; each is rejected.
    for (const std::string& content : {std::string(), std::string("\0\0", 2), std::string("/", 1)}) {
        std::ofstream(ini, std::ios::binary | std::ios::trunc) << content;
        std::string got;
        EXPECT_FALSE(OutputFolder::readIni(ini, got)) << "content size " << content.size();
    }
}

TEST_F(OutputFolderTest, TextStopsAtFirstZeroUnit) {
    const std::string ini = OutputFolder::iniPath(temp());
    // The units are slash, a, zero and b; reading stops at the zero, so the b is ignored.
    std::ofstream(ini, std::ios::binary) << std::string("/\0a\0\0\0b\0", 8);
    std::string got;
    ASSERT_TRUE(OutputFolder::readIni(ini, got));
    EXPECT_EQ(got, "/a");
}

} // namespace
