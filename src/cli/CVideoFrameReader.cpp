#include "cli/CVideoFrameReader.h"

#include "base/Failure.h"
#include "convert/LibavHandles.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

using orbi::base::Fail;
using orbi::convert::AvError;
using orbi::convert::CodecContextPtr;
using orbi::convert::FramePtr;
using orbi::convert::InputContextPtr;
using orbi::convert::PacketPtr;
using orbi::convert::SwsPtr;

bool CVideoFrameReader::ReadFrame(const std::string& path, double seconds, VoutFrameBuffer& out,
                                  std::string& error) {
    AVFormatContext* rawFormat = nullptr;
    // A local path names exactly that file: through the file protocol only, so that a name such as
    // "http://host/x" or "concat:a|b" is never taken for an address or a protocol.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int rc = avformat_open_input(&rawFormat, orbi::convert::LocalFileUrl(path).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) {
        return Fail(error, AvError("opening the file", rc), false);
    }
    InputContextPtr format(rawFormat);
    if ((rc = avformat_find_stream_info(format.get(), nullptr)) < 0) {
        return Fail(error, AvError("reading the stream information", rc), false);
    }
    const int streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (streamIndex < 0) {
        return Fail(error, AvError("finding a video stream", streamIndex), false);
    }
    AVStream* stream = format->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        return Fail(error, "finding a decoder: the codec is not supported", false);
    }
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    FramePtr frame(av_frame_alloc());
    FramePtr kept(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    if (!decoder || !frame || !kept || !packet) {
        return Fail(error, "allocating the decoder: out of memory", false);
    }
    if ((rc = avcodec_parameters_to_context(decoder.get(), stream->codecpar)) < 0 ||
        (rc = avcodec_open2(decoder.get(), codec, nullptr)) < 0) {
        return Fail(error, AvError("opening the decoder", rc), false);
    }

    if (seconds < 0.0)
        seconds = 0.0;
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0 &&
        seconds * AV_TIME_BASE >= static_cast<double>(format->duration)) {
        char text[160];
        std::snprintf(text, sizeof text, "the time %.3f s lies past the end of the video (%.3f s long)",
                      seconds, static_cast<double>(format->duration) / AV_TIME_BASE);
        error = text;
        return false;
    }
    const int64_t target = static_cast<int64_t>(std::llround(seconds / av_q2d(stream->time_base)));
    if (seconds > 0.0) {
        // Lands on the key frame before the target; decoding then walks forward to it.
        if (av_seek_frame(format.get(), streamIndex, target, AVSEEK_FLAG_BACKWARD) >= 0)
            avcodec_flush_buffers(decoder.get());
    }

    bool haveFrame = false;
    bool done = false;
    bool draining = false;
    while (!done) {
        if (!draining) {
            rc = av_read_frame(format.get(), packet.get());
            if (rc < 0) {
                draining = true;
                avcodec_send_packet(decoder.get(), nullptr);
            } else {
                if (packet->stream_index == streamIndex)
                    rc = avcodec_send_packet(decoder.get(), packet.get());
                av_packet_unref(packet.get());
                if (rc < 0 && rc != AVERROR(EAGAIN)) {
                    return Fail(error, AvError("decoding", rc), false);
                }
            }
        }
        while (true) {
            rc = avcodec_receive_frame(decoder.get(), frame.get());
            if (rc == AVERROR(EAGAIN))
                break;
            if (rc == AVERROR_EOF) {
                done = true;
                break;
            }
            if (rc < 0) {
                return Fail(error, AvError("decoding", rc), false);
            }
            av_frame_unref(kept.get());
            av_frame_move_ref(kept.get(), frame.get());
            haveFrame = true;
            const int64_t pts = kept->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE || pts >= target) {
                done = true;
                break;
            }
        }
    }
    if (!haveFrame) {
        return Fail(error, "decoding: the file has no decodable video frame", false);
    }

    const int width = kept->width;
    const int height = kept->height;
    SwsPtr scaler(sws_getContext(width, height, static_cast<AVPixelFormat>(kept->format), width, height,
                                 AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler) {
        return Fail(error, "converting to RV32: unsupported pixel format", false);
    }
    const uint32_t size = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4u;
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[size]);
    if (!pixels) {
        return Fail(error, "allocating the frame buffer: out of memory", false);
    }
    uint8_t* planes[4] = {pixels.get(), nullptr, nullptr, nullptr};
    int pitches[4] = {width * 4, 0, 0, 0};
    sws_scale(scaler.get(), kept->data, kept->linesize, 0, height, planes, pitches);
    out.width = static_cast<uint32_t>(width);
    out.height = static_cast<uint32_t>(height);
    out.size = size;
    out.pixels = std::move(pixels);
    return true;
}
using orbi::base::Fail;
