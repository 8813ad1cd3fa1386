#pragma once
// Properties checked inside fuzz targets. A broken property prints what was expected against what
// was found and aborts, so libFuzzer keeps the input as a crash and the run fails. The detail is a
// callable, built only when the property is broken (the targets run thousands of inputs a second).

#include <cstdio>
#include <cstdlib>
#include <string>

namespace orbi::fuzz {

[[noreturn]] inline void Broken(const char* property, const std::string& detail) {
    std::fprintf(stderr, "property broken: %s\n", property);
    if (!detail.empty())
        std::fprintf(stderr, "  %s\n", detail.c_str());
    std::abort();
}

inline void Require(bool ok, const char* property) {
    if (!ok)
        Broken(property, {});
}

template <typename Detail> void Require(bool ok, const char* property, Detail&& detail) {
    if (!ok)
        Broken(property, detail());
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
