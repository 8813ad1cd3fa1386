#pragma once
// Properties checked inside fuzz targets. A broken property prints what was expected against what
// was found and aborts, so libFuzzer keeps the input as a crash and the run fails.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace orbi::fuzz {

inline void Require(bool ok, const char* property, const std::string& detail = {}) {
    if (ok)
        return;
    std::fprintf(stderr, "property broken: %s\n", property);
    if (!detail.empty())
        std::fprintf(stderr, "  %s\n", detail.c_str());
    std::abort();
}

// A printable form of a byte string for the messages above (non-printable bytes as \xNN).
inline std::string Printable(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

} // namespace orbi::fuzz
