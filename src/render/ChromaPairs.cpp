/*
 * Interleaves a Cb and a Cr plane into packed (Cb, Cr) pairs, with SSE2 taking 16 pixels at a time
 * where it is available.
 */
#include "render/ChromaPairs.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void InterleaveChroma(const uint8_t* cb, const uint8_t* cr, size_t pitch, int width, int height,
                      uint8_t* out) {
    for (int y = 0; y < height; ++y) {
        const uint8_t* u = cb + static_cast<size_t>(y) * pitch;
        const uint8_t* v = cr + static_cast<size_t>(y) * pitch;
        // Output rows are packed at width * 2 bytes with no padding, whatever the pitch of the
        // input planes.
        uint8_t* o = out + static_cast<size_t>(y) * static_cast<size_t>(width) * 2;
        int x = 0;
#if defined(__SSE2__)
        for (; x + 16 <= width; x += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x));
            // The low unpack pairs the first 8 Cb and Cr bytes and the high unpack the last 8: 32
            // output bytes per step.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * x), _mm_unpacklo_epi8(a, b));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * x + 16), _mm_unpackhi_epi8(a, b));
        }
#endif
        // The scalar loop finishes the rest: a width of 35 takes two vector steps for 32 pixels
        // and three single pixels.
        for (; x < width; ++x) {
            o[2 * x] = u[x];
            o[2 * x + 1] = v[x];
        }
    }
}
