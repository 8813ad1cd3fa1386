#pragma once
// One picture of a video (or of a still picture FFmpeg reads, such as PNG) for a thumbnail: the
// first frame, or one a tenth into an ordinary video, whose first frame is often black.
// Only regular local files are opened, through FFmpeg's file protocol alone.

#include "convert/LibavHandles.h"
#include "thumbnailer/RgbaImage.h"

#include <string>

namespace orbi::thumbnailer {

class MediaPicture {
public:
    // Opens `path` and finds its video stream; an error (empty string on success).
    [[nodiscard]] std::string Open(const std::string& path);
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Decodes one frame (`intoVideo`: a tenth into a video that has a duration, else the first) and
    // scales it to outWidth x outHeight.
    [[nodiscard]] std::string ReadFrame(bool intoVideo, int outWidth, int outHeight, RgbaImage& out);

private:
    [[nodiscard]] std::string DecodeOne(AVFrame* frame);

    convert::InputContextPtr input_;
    convert::CodecContextPtr decoder_;
    int stream_ = -1;
    int width_ = 0, height_ = 0;
};

} // namespace orbi::thumbnailer
