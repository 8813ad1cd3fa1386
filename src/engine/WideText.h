#pragma once
// UTF-8 <-> wchar_t conversion for the libraries whose interfaces take wide strings (MediaInfo's
// flat interface takes wchar_t, which is UTF-32 on Linux). Pure functions, no locale involved.
//
// Utf8ToWide: each well-formed UTF-8 sequence becomes one code point; a malformed or overlong
// sequence, a surrogate or a value above U+10FFFF becomes U+FFFD (one per offending byte), so the
// result never holds a value that is not a Unicode scalar.
// WideToUtf8: each wchar_t is taken as a code point; surrogates and values above U+10FFFF become
// U+FFFD.

#include <string>
#include <string_view>

[[nodiscard]] std::wstring Utf8ToWide(std::string_view utf8);
[[nodiscard]] std::string WideToUtf8(std::wstring_view wide);
[[nodiscard]] std::string WideToUtf8(const wchar_t* wide); // null reads as ""
