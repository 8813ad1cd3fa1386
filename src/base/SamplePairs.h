#pragma once
// Fetching the two horizontally adjacent samples of eight bilinear taps for the AVX2 resamplers.
// Eight plain loads cost less than one AVX2 gather on the CPUs this program runs on (gathers are
// slow on several of them, especially under virtualisation), and they read only the two bytes used.
//
// Threads: pure functions.

#if defined(__x86_64__) && defined(__GNUC__)

#include <cstdint>
#include <cstring>

#include <immintrin.h>

namespace orbi::detail {

// Bytes base[off] | base[off + 1] << 8 for the eight 32-bit offsets in `off`, one per 32-bit lane.
__attribute__((target("avx2"))) inline __m256i LoadSamplePairs(const uint8_t* base, __m256i off) {
    alignas(32) int32_t at[8];
    alignas(16) uint16_t pairs[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), off);
    for (int k = 0; k < 8; ++k) {
        std::memcpy(&pairs[k], base + at[k], 2);
    }
    return _mm256_cvtepu16_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(pairs)));
}

// LoadSamplePairs at `off` and at off + rowBytes (the row below) for the same eight offsets, which
// are taken out of the register once.
__attribute__((target("avx2"))) inline void LoadSamplePairRows(const uint8_t* base, __m256i off, int rowBytes,
                                                               __m256i* upper, __m256i* lower) {
    alignas(32) int32_t at[8];
    alignas(16) uint16_t pairs[16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), off);
    for (int k = 0; k < 8; ++k) {
        std::memcpy(&pairs[k], base + at[k], 2);
        std::memcpy(&pairs[8 + k], base + at[k] + rowBytes, 2);
    }
    *upper = _mm256_cvtepu16_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(pairs)));
    *lower = _mm256_cvtepu16_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(pairs + 8)));
}

} // namespace orbi::detail

#endif
