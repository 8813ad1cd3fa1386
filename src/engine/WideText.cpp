/*
 * Converts by hand between UTF-8 and 4-byte wchar_t. Utf8ToWide classifies each lead byte and then
 * checks for truncation, continuation bytes, the minimum value for the length and the scalar
 * range. On any failure it emits U+FFFD and advances a single byte. WideToUtf8 encodes each unit
 * through AppendUtf8, which first replaces non-scalars with U+FFFD.
 */
#include "engine/WideText.h"

#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsScalar(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// The byte count follows the value: U+00E9 gives C3 A9, and U+20AC gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (!IsScalar(c)) {
        c = kReplacement;
    }
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

std::wstring Utf8ToWide(std::string_view utf8) {
    static_assert(sizeof(wchar_t) == 4, "wide strings are UTF-32 on this platform");
    std::wstring out;
    // Each input byte yields at most one output unit, so the byte count is enough to reserve.
    out.reserve(utf8.size());
    size_t i = 0;
    const size_t n = utf8.size();
    while (i < n) {
        const auto b0 = static_cast<uint8_t>(utf8[i]);
        size_t len = 0;
        char32_t c = 0;
        char32_t min = 0;
        if (b0 < 0x80) {
            out.push_back(static_cast<wchar_t>(b0));
            ++i;
            continue;
        } else if ((b0 & 0xE0) == 0xC0) {
            len = 2, c = b0 & 0x1F, min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3, c = b0 & 0x0F, min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            // Bytes 0xF8 and above and stray continuation bytes 0x80 to 0xBF reach the else
            // branch.
            len = 4, c = b0 & 0x07, min = 0x10000;
        } else {
            out.push_back(static_cast<wchar_t>(kReplacement));
            ++i;
            continue;
        }
        // A sequence cut off by the end of the input fails here, before any byte past n is read.
        bool ok = i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            const auto b = static_cast<uint8_t>(utf8[i + k]);
            if ((b & 0xC0) != 0x80) {
                ok = false;
            } else {
                c = (c << 6) | (b & 0x3F);
            }
        }
        // min rejects overlong forms. C0 80 decodes to 0, which is below 0x80, so C0 gives U+FFFD
        // and the following 80 gives another.
        if (!ok || c < min || !IsScalar(c)) {
            out.push_back(static_cast<wchar_t>(kReplacement));
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(c));
        i += len;
    }
    return out;
}

std::string WideToUtf8(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (wchar_t w : wide) {
        // Going through uint32_t means a negative wchar_t becomes a value above 0x10FFFF, which
        // AppendUtf8 replaces.
        AppendUtf8(out, static_cast<char32_t>(static_cast<uint32_t>(w)));
    }
    return out;
}

std::string WideToUtf8(const wchar_t* wide) {
    return wide ? WideToUtf8(std::wstring_view(wide)) : std::string();
}
