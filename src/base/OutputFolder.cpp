/*
 * Stores the output folder as raw UTF-16LE and converts it to and from UTF-8 with its own
 * converters. readIni reads units up to a zero unit or a bound, then decodes them; writeIni
 * encodes them, writes a sibling file and renames it over the setting. resolve tries readIni first
 * and falls back to defaultFolder, which derives a folder from the temporary folder by replacing
 * "Temp" and creates it. Both results are made to end with '/'.
 */
#include "base/OutputFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace orbi::base {
namespace {

// A setting longer than this is not a folder path anyone typed; stop reading there.
constexpr std::size_t kMaxUnits = 32768;

// A high surrogate followed by a low one is combined: D83D DE00 gives 0x10000 + (0x3D << 10) +
// 0x200 = 0x1F600, written as four bytes.
std::string utf16leToUtf8(const std::vector<char16_t>& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD; // a lone surrogate cannot be part of a valid path
        }
        // One to four bytes, chosen by the code point's range: below 0x80, 0x800, 0x10000, or
        // above.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Only the lead byte's pattern is checked; each following byte gives its low six bits. An unknown
// lead byte, or a sequence running past the end, gives U+FFFD and advances one byte.
std::vector<char16_t> utf8ToUtf16(const std::string& s) {
    std::vector<char16_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        char32_t c = 0xFFFD;
        std::size_t len = 1;
        if (b < 0x80) {
            c = b;
        } else if ((b >> 5) == 0x6 && i + 1 < s.size()) {
            c = ((b & 0x1F) << 6) | (s[i + 1] & 0x3F);
            len = 2;
        } else if ((b >> 4) == 0xE && i + 2 < s.size()) {
            c = ((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            len = 3;
        } else if ((b >> 3) == 0x1E && i + 3 < s.size()) {
            c = ((b & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            len = 4;
        }
        i += len;
        // Code points above the 16-bit range are split: 0x1F600 - 0x10000 = 0xF600, high unit D800
        // + 0x3D = D83D, low unit DC00 + 0x200 = DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string withTrailingSlash(std::string s) {
    if (!s.empty() && s.back() != '/') {
        s += '/';
    }
    return s;
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // rescanned.
    for (std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
        s.replace(pos, from.size(), to);
    }
    return s;
}

// The error_code overload makes a failure read as false instead of throwing.
bool isDirectory(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

} // namespace

std::string OutputFolder::iniPath(const std::string& tempFolder) {
    return tempFolder + "/velquinplayer.ini";
}

bool OutputFolder::readIni(const std::string& iniFile, std::string& folder) {
    std::ifstream in(iniFile, std::ios::binary);
    if (!in) {
        return false;
    }
    std::vector<char16_t> units;
    char pair[2];
    // Two bytes per unit, low byte first; an odd trailing byte makes read fail and is dropped.
    // Reading stops after kMaxUnits units.
    while (units.size() < kMaxUnits && in.read(pair, 2)) {
        const auto unit = static_cast<char16_t>(static_cast<unsigned char>(pair[0]) |
                                                (static_cast<unsigned char>(pair[1]) << 8));
        if (unit == 0) {
            break;
        }
        units.push_back(unit);
    }
    // An empty file, or one starting with a zero unit, counts as no setting, so resolve falls back
    // to the default.
    if (units.empty()) {
        return false;
    }
    std::string text = utf16leToUtf8(units);
    // At kReaderUnits units or more, the text is used only if it names an existing directory.
    if (units.size() >= kReaderUnits && !isDirectory(text)) {
        return false;
    }
    folder = std::move(text);
    return true;
}

bool OutputFolder::writeIni(const std::string& iniFile, const std::string& folder) {
    const std::vector<char16_t> units = utf8ToUtf16(folder);
    std::string bytes;
    // Low byte first, with no byte-order mark and no terminator, to match what readIni expects.
    bytes.reserve(units.size() * 2);
    for (char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    // The new content goes to a sibling file first; rename then replaces the old setting in one
    // step, so readers see either the old file or the complete new one.
    const std::string tmp = iniFile + ".part";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        // Flush is checked so that write errors surface here; the stream closes at the end of this
        // scope, before the rename.
        if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) {
            std::remove(tmp.c_str());
            return false;
        }
    }
    if (std::rename(tmp.c_str(), iniFile.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

std::string OutputFolder::defaultFolder(const std::string& tempFolder) {
    // "/home/u/.local/share/Temp/" becomes "/home/u/.local/share/Orbivanta Player/".
    std::string folder = replaceAll(tempFolder, "Temp", "Orbivanta Player");
    std::string trimmed = folder;
    // Without trimming, parent_path of "a/b/" is "a/b", not "a".
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const std::string parent = std::filesystem::path(trimmed).parent_path().string();
    // From "/srv/Temp/x/Temp", full replacement gives the parent "/srv/Orbivanta Player/x", which
    // is missing, so the result becomes "/srv/Temp/x/Orbivanta Player/".
    if (!parent.empty() && !isDirectory(parent)) {
        // Only the last component names the temporary folder itself; keep the rest of the path.
        std::string t = tempFolder;
        while (t.size() > 1 && t.back() == '/') {
            t.pop_back();
        }
        const auto slash = t.rfind('/');
        const std::string head = slash == std::string::npos ? std::string() : t.substr(0, slash + 1);
        const std::string last = slash == std::string::npos ? t : t.substr(slash + 1);
        folder = head + replaceAll(last, "Temp", "Orbivanta Player") + "/";
        // Drops the '/' just added, so mkdir gets the folder without it.
        trimmed = folder.substr(0, folder.size() - 1);
    }
    ::mkdir(trimmed.c_str(), 0755); // an existing folder is fine; other failures show at capture time
    return withTrailingSlash(folder);
}

std::string OutputFolder::resolve(const std::string& tempFolder) {
    std::string folder;
    // The stored folder may lack a trailing '/'; defaultFolder already adds one.
    if (readIni(iniPath(tempFolder), folder)) {
        return withTrailingSlash(folder);
    }
    return defaultFolder(tempFolder);
}

} // namespace orbi::base
