#pragma once
// One subtitle file (SubRip, ASS or SSA) drawn as a screen-space picture for a given time.
//
// The file is read with FFmpeg's demuxers and text-subtitle decoders, which turn every format into
// ASS events, and those events are laid out and rasterised by libass (fonts through fontconfig, so
// Chinese text uses the installed CJK fonts). Nothing here parses subtitle syntax by hand.
//
// Threads: Load on any thread; Render may then be called from another thread (the drawing thread);
// the two are serialised by an internal mutex.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "render/ScreenOverlay.h"

class SubtitleTrack {
public:
    SubtitleTrack();
    ~SubtitleTrack();
    SubtitleTrack(const SubtitleTrack&) = delete;
    SubtitleTrack& operator=(const SubtitleTrack&) = delete;

    // Reads `path` (UTF-8). False with *error set when the file is missing, is no subtitle file, or
    // holds no event; the track loaded before stays unchanged then.
    [[nodiscard]] bool Load(const std::string& path, std::string* error);
    [[nodiscard]] bool Loaded() const;
    [[nodiscard]] int EventCount() const;

    // The events showing at `ms` (media time) for a surface of width x height pixels, composed into
    // one premultiplied RGBA box placed near the bottom edge (ASS positioning is kept). `out` is
    // cleared when nothing shows; it is left untouched when the picture did not change since the
    // last call for the same size.
    void Render(int64_t ms, int width, int height, ScreenOverlay& out);

private:
    struct Ass;
    mutable std::mutex mutex_;
    std::unique_ptr<Ass> ass_;
    int lastWidth_ = 0;
    int lastHeight_ = 0;
};
