#pragma once

#include "render/VoutFrameBuffer.h"

#include <string>

struct AVFrame;

// Decodes the one video frame shown at a given time of a file into a planar Y'CbCr 4:2:0 frame buffer
// (the layout the video output hands the renderer's planar shaders), so that `orbivanta render` draws
// a video frame through the player's own renderer, exactly as `orbivanta reframe` draws each frame. On
// FFmpeg's libraries through the converter's handle wrappers; the player itself decodes through libVLC and
// does not link FFmpeg. Not thread-safe; one call at a time.
class CVideoFrameReader {
public:
    // Reads the first frame whose presentation time is at or after `seconds`; a time at or beyond the
    // end of a video whose duration is known fails (the error says so). On success fills `out` (width,
    // height, size, pixels; renderer left null) and returns true; on failure returns false with the failed
    // step in `error`.
    [[nodiscard]] static bool ReadFrame(const std::string& path, double seconds, VoutFrameBuffer& out,
                                        std::string& error);
    // Copies a decoded yuv420p or yuvj420p frame into `out` as I420 (reusing its buffer when the size
    // stays), with the colour the player would use: the stream's matrix and range, an undeclared
    // matrix BT.709 above 576 lines and BT.601 up to it. False with `error` for another pixel format.
    [[nodiscard]] static bool CopyI420(const AVFrame& frame, VoutFrameBuffer& out, std::string& error);
    // That colour of a decoded frame.
    static YuvColour ColourOf(const AVFrame& frame);
};
