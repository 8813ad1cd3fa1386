#pragma once
// A quick look at an MP4 / QuickTime file's sample tables before MediaInfo reads it. MediaInfo walks
// every entry a table declares; a damaged table claiming a billion entries in a box of a few bytes
// keeps it busy for a minute and more, with the caller (the player's window, `probe`) stuck. Here
// only the box headers and each table's entry count are read: a table whose entries cannot fit in
// its box marks the file as damaged, and the file is then not handed to MediaInfo at all.

#include <string>

namespace orbi::engine {

// False when `path` is an MP4 / QuickTime file whose movie declares more table entries than its
// boxes hold; `reason` then names the box ("the 'stts' box of track 1 declares 1073741824 entries
// in 24 bytes"). True for every other file, readable or not, MP4 or not.
[[nodiscard]] bool Mp4SampleTablesFit(const std::string& path, std::string& reason);

} // namespace orbi::engine
