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

void CheckSplit(const std::string& report) {
    const std::vector<std::string> lines = MediaInfoLibrary::SplitReport(report);
    if (report == MediaInfoLibrary::kFallbackText) {
        Require(lines == std::vector<std::string>{"UnabletoloadMediaInfo.dll"},
                "the missing-library answer is one line");
        return;
    }
    // The pieces are the report up to its last line break, without spaces and line breaks.
    std::string expected;
    const std::size_t lastBreak = report.rfind('\n');
    if (lastBreak != std::string::npos) {
        for (std::size_t i = 0; i < lastBreak; ++i) {
            if (report[i] != ' ' && report[i] != '\n')
                expected += report[i];
        }
    }
    std::string joined;
    for (const std::string& line : lines) {
        Require(!line.empty(), "no line is empty");
        Require(line.find(' ') == std::string::npos && line.find('\n') == std::string::npos,
                "no line holds a space or a line break", [&] { return std::string(Printable(line)); });
        joined += line;
    }
    Require(joined == expected, "the lines are the report's text before its last line break",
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
