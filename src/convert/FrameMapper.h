#pragma once
// Draws the output picture of a video job that is not a fisheye stitch: each decoded frame of the
// input becomes one output frame of another view of it (supplied by the caller, e.g. a renderer).
//
// Threads: Map is called on the thread that runs the job, one frame at a time, in presentation order.

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdint>
#include <string>

namespace orbi::convert {

class FrameMapper {
public:
    virtual ~FrameMapper() = default;
    // source: a decoded frame in planar Y'CbCr 4:2:0 (yuv420p or yuvj420p) with the stream's colour
    // properties; seconds: its presentation time on the input's own timeline. out: an output-sized
    // yuv420p frame to fill (its colour properties are set by the job). False with `error` stops the job.
    [[nodiscard]] virtual bool Map(const AVFrame& source, double seconds, AVFrame& out,
                                   std::string& error) = 0;
};

} // namespace orbi::convert
