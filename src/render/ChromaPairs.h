#pragma once
// Cb and Cr planes interleaved into one two-channel picture (a luminance-alpha texture samples both
// with one fetch).
//
// Threads: a pure function.

#include <cstddef>
#include <cstdint>

// Writes width x height pairs (Cb, Cr) row after row into out (width * height * 2 bytes); cb and cr
// are planes of `pitch` bytes per row.
void InterleaveChroma(const uint8_t* cb, const uint8_t* cr, size_t pitch, int width, int height,
                      uint8_t* out);
