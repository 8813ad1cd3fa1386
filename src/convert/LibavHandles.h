#pragma once
// Owning handles for the FFmpeg objects the converter uses, and the wording of FFmpeg errors.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

namespace orbi::convert {

struct InputContextDeleter {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct OutputContextDeleter {
    // Closes the file (if the muxer did not open it itself) and frees the context.
    void operator()(AVFormatContext* c) const {
        if (!c)
            return;
        if (c->pb && !(c->oformat->flags & AVFMT_NOFILE))
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct FilterGraphDeleter {
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
struct DictDeleter {
    void operator()(AVDictionary* d) const { av_dict_free(&d); }
};

using InputContextPtr = std::unique_ptr<AVFormatContext, InputContextDeleter>;
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using SwsPtr = std::unique_ptr<SwsContext, SwsDeleter>;
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphDeleter>;

// "step: FFmpeg's text for err".
// The URL under which FFmpeg opens a local path: through the file protocol, which takes the rest of
// the text literally, so that "file:x.mp4", "concat:a|b" or "http://host/x" name local files and are
// never read as a protocol or an address. Callers also restrict the protocols to "file".
inline std::string LocalFileUrl(const std::string& path) {
    return "file:" + path;
}

// Opens a local file for demuxing under its literal name with only the file protocol allowed (so a
// playlist or a nested reference inside it cannot reach the network). Returns FFmpeg's error code;
// `out` holds the context only on success.
inline int OpenLocalInput(const std::string& path, InputContextPtr& out) {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* raw = nullptr;
    const int err = avformat_open_input(&raw, LocalFileUrl(path).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (err >= 0)
        out.reset(raw);
    return err;
}

// Muxer options of every MP4 the library writes: the movie box first ("fast start"), so that a player
// can start before the whole file has arrived.
inline AVDictionary* FastStartMuxerOptions() {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    return options;
}

inline std::string AvError(const char* step, int err) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, text, sizeof text);
    return std::string(step) + ": " + text;
}

} // namespace orbi::convert
