// MediaInfo's text report on its way to the properties dialog: the library's wide text converted to
// UTF-8, then split into lines. Input: a mode byte, then either UTF-32 code units as MediaInfo hands
// them over (4 bytes each, little-endian, any value; even mode) or the report's bytes (odd mode).
#include "engine/MediaInfoLibrary.h"
#include "engine/WideText.h"

#include "support/FuzzCheck.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using orbi::fuzz::Printable;
using orbi::fuzz::Require;

bool IsScalar(std::uint32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

bool IsPadding(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The text without the spaces, tabs and carriage returns that splitting may move or drop.
std::string Ink(const std::string& text, std::size_t length) {
    std::string ink;
    for (std::size_t i = 0; i < length; ++i) {
        if (!IsPadding(text[i]) && text[i] != '\n')
            ink += text[i];
    }
    return ink;
}

void CheckSplit(const std::string& report) {
    const std::vector<std::string> lines = MediaInfoLibrary::SplitReport(report);
    if (report == MediaInfoLibrary::kFallbackText) {
        Require(lines == std::vector<std::string>{MediaInfoLibrary::kFallbackText},
                "the missing-library answer is one line");
        return;
    }
    // The pieces are the report up to its last line break: only the padding around each line and
    // around its first colon changes, the text itself (spaces inside names and values too) stays.
    const std::size_t lastBreak = report.rfind('\n');
    const std::string expected = Ink(report, lastBreak == std::string::npos ? 0 : lastBreak);
    std::string joined;
    for (const std::string& line : lines) {
        Require(!line.empty(), "no line is empty");
        Require(line.find('\n') == std::string::npos && !IsPadding(line.front()) && !IsPadding(line.back()),
                "no line holds a line break or starts or ends with padding",
                [&] { return std::string(Printable(line)); });
        joined += line;
    }
    Require(Ink(joined, joined.size()) == expected,
            "the lines are the report's text before its last line break",
            [&] { return std::string(Printable(joined) + " vs " + Printable(expected)); });
}

void CheckParseDecimal(const std::string& text) {
    long long want = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        want = want * 10 + (c - '0');
        if (want > INT_MAX) {
            want = INT_MAX;
            break;
        }
    }
    const int got = MediaInfoLibrary::ParseDecimal(text);
    Require(got == want, "a size is the leading digits, saturated",
            [&] { return std::string(Printable(text) + " -> " + std::to_string(got)); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    std::string report;
    if (data[0] % 2 == 0) {
        std::wstring wide;
        std::wstring scalars; // what a reader gets back: every non-scalar as U+FFFD
        for (std::size_t i = 1; i + 4 <= size; i += 4) {
            std::uint32_t unit = 0;
            for (int k = 3; k >= 0; --k)
                unit = (unit << 8) | data[i + std::size_t(k)];
            wide.push_back(static_cast<wchar_t>(unit));
            scalars.push_back(static_cast<wchar_t>(IsScalar(unit) ? unit : 0xFFFD));
        }
        report = WideToUtf8(wide);
        Require(Utf8ToWide(report) == scalars, "wide text survives the trip through UTF-8");
    } else {
        report.assign(reinterpret_cast<const char*>(data + 1), size - 1);
        const std::wstring wide = Utf8ToWide(report);
        bool replaced = false;
        for (wchar_t c : wide) {
            Require(IsScalar(std::uint32_t(c)), "decoded text holds only Unicode scalars");
            replaced = replaced || c == 0xFFFD;
        }
        if (!replaced)
            Require(WideToUtf8(wide) == report, "well-formed UTF-8 survives the trip through wide text",
                    [&] { return std::string(Printable(report)); });
    }
    CheckSplit(report);
    CheckParseDecimal(report);
    return 0;
}
