#pragma once

#include "render/VoutFrameBuffer.h"

#include <string>

// Decodes the one video frame shown at a given time of a file into an "RV32" frame buffer (the layout
// the video output hands the renderer), so that `orbivanta render` draws a video frame through the
// player's own renderer. On FFmpeg's libraries through the converter's handle wrappers; the player
// itself decodes through libVLC and does not link FFmpeg. Not thread-safe; one call at a time.
class CVideoFrameReader {
public:
    // Reads the first frame whose presentation time is at or after `seconds`; a time at or beyond the
    // end of a video whose duration is known fails (the error says so). On success fills `out` (width,
    // height, size, pixels; renderer left null) and returns true; on failure returns false with the failed
    // step in `error`.
    [[nodiscard]] static bool ReadFrame(const std::string& path, double seconds, VoutFrameBuffer& out,
                                        std::string& error);
};
