#pragma once
// Copy of a span of a local video file into a new MP4, done in this process with FFmpeg's
// libraries: the recording of a file the player is playing.
//
// The picture is decoded from the key frame before the span and re-encoded (H.264) from the first
// frame at or after its start, so the copy starts where the user switched recording on rather than
// at a key frame that may lie seconds earlier. The sound is copied packet by packet (no re-encode)
// over the same span. Both tracks are moved so that the span's start is time 0.
//
// Doing this ourselves rather than through a second libVLC player keeps the result independent of
// how libVLC's decoder and muxer threads happen to be scheduled: a fast copy through libVLC could
// come out without its picture track.
//
// Threads: Run() may be called on any thread; it touches nothing but its own FFmpeg objects and
// the files named. `cancel` is read between packets.

#include <atomic>
#include <cstdint>
#include <string>

class SpanCopy {
public:
    // True when `source` can be copied by Run(): a readable local file with a picture track whose
    // pixel layout the H.264 encoder takes and, if it has sound, sound that MP4 can carry as it
    // is. Otherwise false with *why set.
    [[nodiscard]] static bool CanCopy(const std::string& source, std::string* why);

    // Writes the span [startMs, stopMs) of `source` into a new MP4 at `output` (created; an
    // existing file there is refused). False with *error set on failure; `output` is then removed.
    [[nodiscard]] static bool Run(const std::string& source, int64_t startMs, int64_t stopMs,
                                  const std::string& output, std::string* error,
                                  const std::atomic<bool>* cancel = nullptr);
};
