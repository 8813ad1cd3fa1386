/*
 * Tests the MediaInfo binding: UTF-8 to wide conversion, the splitting of reports into lines,
 * decimal parsing, the fallbacks when binding fails, the read time limit, and real reads of
 * generated media. The paths of the slow and the partial library come from build defines, and the
 * partial-library test skips when its define is empty. The file-based tests share media that is
 * generated once per suite, and the shared process-wide library is bound before each of them.
 */
#include <climits>
#include <clocale>
#include <fstream>
#include <gtest/gtest.h>

#include <chrono>

#include "engine/MediaInfoLibrary.h"
#include "engine/MediaInfoObject.h"
#include "engine/WideText.h"
#include "support/MediaFolder.h"

#ifndef ORBI_FAKE_MEDIAINFO
// An empty default lets the file compile when the partial library isn't built; its test then
// skips.
#define ORBI_FAKE_MEDIAINFO ""
#endif

TEST(WideText, RoundTripsScalarsAndReplacesMalformedBytes) {
    struct Case {
        std::string utf8;
        std::wstring wide;
    };
    // Each case is checked in both directions, so valid input must round-trip exactly; the
    // four-byte case expects one wchar_t for a scalar above 0xFFFF.
    const Case cases[] = {
        {"", L""},
        {"Width", L"Width"},
        {"\xE6\x96\x87\xE4\xBB\xB6.mp4", L"\u6587\u4EF6.mp4"},
        {"\xF0\x9F\x8E\xA5", std::wstring(1, static_cast<wchar_t>(0x1F3A5))},
        {"\xC3\xA9t\xC3\xA9", L"\u00E9t\u00E9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.utf8;
        EXPECT_EQ(WideToUtf8(c.wide), c.utf8) << c.utf8;
    }
    // Each malformed byte becomes one replacement character, so the truncated three-byte sequence
    // after 'a' yields two of them.
    const wchar_t bad = static_cast<wchar_t>(0xFFFD);
    // Truncated sequence, lone continuation byte, overlong '/', encoded surrogate.
    EXPECT_EQ(Utf8ToWide("a\xE6\x96"), (std::wstring{L'a', bad, bad}));
    EXPECT_EQ(Utf8ToWide("\x80x"), (std::wstring{bad, L'x'}));
    EXPECT_EQ(Utf8ToWide("\xC0\xAF"), (std::wstring{bad, bad}));
    EXPECT_EQ(Utf8ToWide("\xED\xA0\x80"), (std::wstring{bad, bad, bad}));
    // A lone surrogate encodes as the three UTF-8 bytes of the replacement character, and a null
    // pointer converts to an empty string.
    EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(WideToUtf8(static_cast<const wchar_t*>(nullptr)), "");
}

TEST(MediaInfoLines, CutsAtLineBreaksAndFoldsOnlyTheAlignmentPadding) {
    struct Case {
        std::string report;
        std::vector<std::string> lines;
    };
    // Lines count only when a break ends them; "\r\n" also ends a line, and blank or all-space
    // lines are dropped. The padding before a colon is removed, so "Duration      : 20 s 0 ms"
    // becomes "Duration: 20 s 0 ms", while the spaces inside names and values stay.
    const Case cases[] = {
        {"General\nFormat : MPEG-4\n", {"General", "Format: MPEG-4"}},
        {"General\nFormat : MPEG-4", {"General"}}, // no trailing break: the last line is lost
        {"\n   \nVideo\n\n", {"Video"}},
        {"", {}},
        // The values keep their spaces; the names keep theirs; the padding before the colon goes.
        {"Complete name                            : /media/my pano.mp4\n"
         "Duration                                 : 20 s 0 ms\r\n"
         "Encoded date                             : UTC 2026-12-17 17:20:07\n"
         "Title                                    :\n",
         {"Complete name: /media/my pano.mp4", "Duration: 20 s 0 ms", "Encoded date: UTC 2026-12-17 17:20:07",
          "Title:"}},
        {MediaInfoLibrary::kFallbackText, {MediaInfoLibrary::kFallbackText}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MediaInfoLibrary::SplitReport(c.report), c.lines) << c.report;
    }
}

TEST(MediaInfoLibrary, ParsesLeadingDecimalDigits) {
    struct Case {
        const char* text;
        int value;
    };
    // Only digits at the very start count, so a leading space or minus sign gives 0, and a value
    // that overflows is clamped to INT_MAX.
    const Case cases[] = {{"3840", 3840},
                          {"1920 pixels", 1920},
                          {"", 0},
                          {"x12", 0},
                          {" 12", 0},
                          {"-5", 0},
                          {"99999999999", INT_MAX},
                          {MediaInfoLibrary::kFallbackText, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(MediaInfoLibrary::ParseDecimal(c.text), c.value) << c.text;
    }
}

// A failed Bind returns -1, and every later call falls back: the object is invalid, text queries
// return kFallbackText and ReadSize returns 0 by 0.
TEST(MediaInfoLibrary, MissingLibraryGivesFallbackTextAndZeroSize) {
    MediaInfoLibrary library("liborbi-no-such-mediainfo.so.0");
    EXPECT_EQ(library.Bind(), -1);
    EXPECT_FALSE(library.IsBound());
    EXPECT_NE(library.BindError(), "");
    MediaInfoObject object(library);
    EXPECT_FALSE(object.Valid());
    EXPECT_EQ(object.Report(), MediaInfoLibrary::kFallbackText);
    EXPECT_EQ(object.Get(MediaStreamKind::Video, "Width"), MediaInfoLibrary::kFallbackText);
    EXPECT_EQ(library.SetOption("CharSet", ""), MediaInfoLibrary::kFallbackText);
    const MediaPixelSize size = library.ReadSize("/nonexistent.mp4", false);
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(size.height, 0);
}

TEST(MediaInfoLibrary, ASizeReadThatDoesNotComeBackIsGivenUp) {
    // Never destroyed (and kept reachable): the abandoned read still runs inside it when the test ends.
    static MediaInfoLibrary* library = new MediaInfoLibrary(ORBI_SLOW_MEDIAINFO);
    ASSERT_EQ(library->Bind(), 0) << library->BindError();
    // With a 300 ms limit against a 60-second Open, the 20-second bound shows the caller didn't
    // wait, and the damage text gives the limit as 0.3 s.
    library->SetReadLimit(std::chrono::milliseconds(300));
    const auto started = std::chrono::steady_clock::now();
    // The fake Open ignores the name, so the library's own path serves as the file.
    const MediaPixelSize size = library->ReadSize(ORBI_SLOW_MEDIAINFO, false);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(seconds, 20.0) << "the caller waited for the stuck read";
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(size.height, 0);
    EXPECT_NE(size.damage.find("took longer than 0.3 s"), std::string::npos) << size.damage;
}

// The partial library exports only New and Delete, so Bind must fail with an error naming a
// missing symbol, and CreateObject then gives null.
TEST(MediaInfoLibrary, LibraryMissingOneNameIsRefusedAndNamesIt) {
    if (std::string(ORBI_FAKE_MEDIAINFO).empty()) {
        GTEST_SKIP() << "partial library not built";
    }
    MediaInfoLibrary library(ORBI_FAKE_MEDIAINFO);
    EXPECT_EQ(library.Bind(), -1);
    EXPECT_NE(library.BindError().find("MediaInfoList_New"), std::string::npos) << library.BindError();
    EXPECT_EQ(library.CreateObject(), nullptr);
}

class MediaInfoOnFiles : public ::testing::Test {
protected:
    // A 320x160, one-second video and a 96x48 JPEG are made once; an empty path means generation
    // failed, and SetUp then skips every test.
    static void SetUpTestSuite() {
        media_ = new orbi::test::MediaFolder();
        video_ = media_->Video("clip.mp4", 320, 160, 1.0);
        jpeg_ = media_->Jpeg("photo.jpg", 96, 48);
    }
    static void TearDownTestSuite() {
        delete media_;
        media_ = nullptr;
    }
    void SetUp() override {
        if (video_.empty() || jpeg_.empty()) {
            GTEST_SKIP() << "ffmpeg could not generate the test media";
        }
        ASSERT_EQ(MediaInfoLibrary::Process().Bind(), 0) << MediaInfoLibrary::Process().BindError();
    }
    static orbi::test::MediaFolder* media_;
    static std::string video_;
    static std::string jpeg_;
};
orbi::test::MediaFolder* MediaInfoOnFiles::media_ = nullptr;
std::string MediaInfoOnFiles::video_;
std::string MediaInfoOnFiles::jpeg_;

TEST_F(MediaInfoOnFiles, ReadsSizeOfTheRequestedStreamKind) {
    struct Case {
        std::string* path;
        bool photo;
        int width;
        int height;
    };
    // The photo flag picks the stream kind, Image when true and Video when false, and asking for
    // the wrong kind gives 0 by 0.
    const Case cases[] = {
        {&video_, false, 320, 160},
        {&video_, true, 0, 0}, // a video has no Image stream
        {&jpeg_, true, 96, 48},
        {&jpeg_, false, 0, 0},
    };
    for (const auto& c : cases) {
        const MediaPixelSize size = MediaInfoLibrary::Process().ReadSize(*c.path, c.photo);
        EXPECT_EQ(size.width, c.width) << *c.path << " photo " << c.photo;
        EXPECT_EQ(size.height, c.height) << *c.path << " photo " << c.photo;
    }
    const MediaPixelSize none = MediaInfoLibrary::Process().ReadSize(media_->Path("missing.mp4"), false);
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
}

TEST_F(MediaInfoOnFiles, NonAsciiPathWorksWhateverTheLocale) {
    // The copy sits in its own block so both streams are closed and flushed before the file is
    // read; the previous locale is restored after each read so later tests keep it.
    const std::string named = media_->Path("\xE5\x85\xA8\xE6\x99\xAF \xC3\xA9t\xC3\xA9.mp4");
    {
        std::ifstream in(video_, std::ios::binary);
        std::ofstream out(named, std::ios::binary);
        out << in.rdbuf();
    }
    for (const char* locale : {"C", "C.UTF-8"}) {
        const std::string previous = std::setlocale(LC_ALL, nullptr);
        std::setlocale(LC_ALL, locale);
        const MediaPixelSize size = MediaInfoLibrary::Process().ReadSize(named, false);
        std::setlocale(LC_ALL, previous.c_str());
        EXPECT_EQ(size.width, 320) << locale;
        EXPECT_EQ(size.height, 160) << locale;
    }
}

TEST_F(MediaInfoOnFiles, ReportDescribesTheOpenedFile) {
    // The empty CharSet and the "\n" separator are set first so that the report splits on the
    // breaks SplitReport cuts at; the Width line must match the 320 pixels the video was generated
    // with.
    MediaInfoLibrary::Process().SetOption("CharSet", "");
    MediaInfoLibrary::Process().SetOption("LineSeparator", "\n");
    MediaInfoObject object;
    ASSERT_TRUE(object.Valid());
    EXPECT_EQ(MediaInfoLibrary::SplitReport(object.Report()), std::vector<std::string>{})
        << "an object never opened reports nothing";
    ASSERT_TRUE(object.Open(video_));
    const auto lines = MediaInfoLibrary::SplitReport(object.Report());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "General");
    bool sawWidth = false;
    bool sawName = false;
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("  "), std::string::npos) << "no alignment padding: " << line;
        sawWidth = sawWidth || line == "Width: 320 pixels";
        sawName = sawName || line.rfind("Complete name: ", 0) == 0;
    }
    EXPECT_TRUE(sawWidth);
    EXPECT_TRUE(sawName);
}
