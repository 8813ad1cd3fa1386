#pragma once
// Building and reading MP4 boxes as bytes, for the seed programs and the properties of the fuzz
// targets. Big-endian like the file format.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace orbi::fuzz {

inline std::uint32_t Be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
inline std::uint64_t Be64(const std::uint8_t* p) {
    return (std::uint64_t(Be32(p)) << 32) | Be32(p + 4);
}
inline void AppendBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(v >> shift));
}
inline void AppendBe64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    AppendBe32(out, std::uint32_t(v >> 32));
    AppendBe32(out, std::uint32_t(v));
}

inline std::vector<std::uint8_t> Cat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A box with a 32-bit size, or with the 64-bit form (size field 1, then the size) when `wide`.
inline std::vector<std::uint8_t> Box(const char* type, const std::vector<std::uint8_t>& payload,
                                     bool wide = false) {
    std::vector<std::uint8_t> out;
    if (wide) {
        AppendBe32(out, 1);
        out.insert(out.end(), type, type + 4);
        AppendBe64(out, payload.size() + 16);
    } else {
        AppendBe32(out, std::uint32_t(payload.size() + 8));
        out.insert(out.end(), type, type + 4);
    }
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// A full box payload: version/flags word, then `body`.
inline std::vector<std::uint8_t> Full(const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> out(4, 0);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// "stco" (32-bit entries) or "co64" (64-bit entries).
inline std::vector<std::uint8_t> ChunkOffsets(const std::vector<std::uint64_t>& offsets, bool wide) {
    std::vector<std::uint8_t> body;
    AppendBe32(body, std::uint32_t(offsets.size()));
    for (std::uint64_t o : offsets) {
        if (wide)
            AppendBe64(body, o);
        else
            AppendBe32(body, std::uint32_t(o));
    }
    return Box(wide ? "co64" : "stco", Full(body));
}

} // namespace orbi::fuzz
