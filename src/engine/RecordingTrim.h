#pragma once
// Finishing step of a recording copied by libVLC: libVLC's encoder starts the picture exactly at
// the start time, but passes on the sound from the key frame before it, so the sound can begin
// several seconds early. This rewrites the copy without re-encoding so that every track starts
// with the picture: sound before the first picture is dropped and all times are moved to 0.

#include <string>

// Writes `input` to `output` (MP4) with the sound before the picture's start removed. False with
// *error set when either file cannot be handled; `output` is then removed.
[[nodiscard]] bool TrimToPictureStart(const std::string& input, const std::string& output,
                                      std::string* error);
