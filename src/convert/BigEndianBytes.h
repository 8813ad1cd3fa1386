#pragma once
// Big-endian reads and writes of the 32- and 64-bit fields in MP4 boxes held in memory. The caller
// guarantees that p points at 4 (or 8) valid bytes; nothing here checks bounds.

#include <cstdint>

namespace orbi::convert {

inline uint32_t Be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

inline uint64_t Be64(const uint8_t* p) {
    return (uint64_t(Be32(p)) << 32) | Be32(p + 4);
}

inline void PutBe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

inline void PutBe64(uint8_t* p, uint64_t v) {
    PutBe32(p, uint32_t(v >> 32));
    PutBe32(p + 4, uint32_t(v));
}

} // namespace orbi::convert
