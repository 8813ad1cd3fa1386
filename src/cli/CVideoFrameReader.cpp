/*
 * Decodes one frame of a video with FFmpeg and copies it into a planar 4:2:0 frame buffer.
 * ReadFrame opens the file through the file protocol only, picks the best video stream, seeks to
 * the key frame before the requested time and decodes forward, keeping the latest frame until one
 * reaches the target. A frame in another pixel format is first converted to yuv420p. CopyI420 then
 * copies the planes row by row and sets the colour from ColourOf. FFmpeg objects are handed to
 * wrappers right after allocation, and early returns rely on those wrappers for release.
 */
#include "cli/CVideoFrameReader.h"

#include "base/Failure.h"
#include "convert/LibavHandles.h"

#include <cmath>
#include <cstdio>
#include <cstring>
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

    // A negative time reads the first frame. A time at or past the known duration fails:
    // format->duration is in AV_TIME_BASE units (microseconds), so 10.0 s against a 10 s video
    // compares 10000000 >= 10000000 and fails.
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
    // The target is in stream time-base ticks: with a 1/90000 time base, 2.5 s gives 225000.
    const int64_t target = static_cast<int64_t>(std::llround(seconds / av_q2d(stream->time_base)));
    // At time 0 no seek is made. If the seek fails, decoding starts from the beginning and still
    // walks forward to the target.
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
                // A read error or end of file switches to draining: a null packet asks the decoder
                // to return its buffered frames and then AVERROR_EOF.
                draining = true;
                avcodec_send_packet(decoder.get(), nullptr);
            } else {
                // Packets of other streams are dropped unsent, and rc keeps the read's
                // non-negative value, so the check below passes.
                if (packet->stream_index == streamIndex)
                    rc = avcodec_send_packet(decoder.get(), packet.get());
                av_packet_unref(packet.get());
                if (rc < 0 && rc != AVERROR(EAGAIN)) {
                    return Fail(error, AvError("decoding", rc), false);
                }
            }
        }
        // Receives every frame that is ready after this packet. EAGAIN means more input is needed;
        // AVERROR_EOF means the drained decoder is empty.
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
            // Each decoded frame replaces the kept one. When the loop ends through end of file,
            // the last frame before the end is returned.
            av_frame_unref(kept.get());
            av_frame_move_ref(kept.get(), frame.get());
            haveFrame = true;
            const int64_t pts = kept->best_effort_timestamp;
            // A frame with no timestamp is accepted as it is, because its position cannot be
            // compared with the target.
            if (pts == AV_NOPTS_VALUE || pts >= target) {
                done = true;
                break;
            }
        }
    }
    if (!haveFrame) {
        return Fail(error, "decoding: the file has no decodable video frame", false);
    }

    const AVFrame* planar = kept.get();
    FramePtr converted;
    // yuvj420p already has the planar layout; it differs only in range, which ColourOf reads back
    // from the format.
    if (kept->format != AV_PIX_FMT_YUV420P && kept->format != AV_PIX_FMT_YUVJ420P) {
        converted.reset(av_frame_alloc());
        if (!converted)
            return Fail(error, "allocating a frame: out of memory", false);
        converted->format = AV_PIX_FMT_YUV420P;
        converted->width = kept->width;
        converted->height = kept->height;
        SwsPtr scaler(sws_getContext(kept->width, kept->height, static_cast<AVPixelFormat>(kept->format),
                                     kept->width, kept->height, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr,
                                     nullptr, nullptr));
        if (!scaler || av_frame_get_buffer(converted.get(), 0) < 0)
            return Fail(error, "converting to planar 4:2:0: unsupported pixel format", false);
        sws_scale(scaler.get(), kept->data, kept->linesize, 0, kept->height, converted->data,
                  converted->linesize);
        // Copying the properties carries colorspace and colour range over, so ColourOf reads the
        // source frame's colour from the converted frame.
        av_frame_copy_props(converted.get(), kept.get());
        planar = converted.get();
    }
    return CopyI420(*planar, out, error);
}

YuvColour CVideoFrameReader::ColourOf(const AVFrame& frame) {
    YuvColour colour;
    switch (frame.colorspace) {
    case AVCOL_SPC_BT709:
        colour.matrix = YuvMatrix::Bt709;
        break;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        colour.matrix = YuvMatrix::Bt2020;
        break;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_FCC:
        colour.matrix = YuvMatrix::Bt601;
        break;
    default:
        // With an undeclared matrix, a frame taller than 576 lines is taken as high definition:
        // 720 lines gives BT.709 and 576 gives BT.601.
        colour.matrix = frame.height > 576 ? YuvMatrix::Bt709 : YuvMatrix::Bt601;
        break;
    }
    // The yuvj420p format implies full range even when color_range is left unspecified.
    colour.fullRange = frame.color_range == AVCOL_RANGE_JPEG || frame.format == AV_PIX_FMT_YUVJ420P;
    return colour;
}

bool CVideoFrameReader::CopyI420(const AVFrame& frame, VoutFrameBuffer& out, std::string& error) {
    if (frame.format != AV_PIX_FMT_YUV420P && frame.format != AV_PIX_FMT_YUVJ420P)
        return Fail(error, "the frame is not planar 4:2:0", false);
    const auto width = static_cast<uint32_t>(frame.width);
    const auto height = static_cast<uint32_t>(frame.height);
    // An existing I420 buffer of the same width and height is reused as it is. Otherwise Layout
    // recomputes the planes and the size, and a new buffer is allocated.
    const bool sameSize =
        out.pixels && out.chroma == FrameChroma::I420 && out.width == width && out.height == height;
    if (!sameSize) {
        if (!out.Layout(FrameChroma::I420, width, height))
            return Fail(error, "the frame is too large", false);
        out.pixels.reset(new (std::nothrow) uint8_t[out.size]);
        if (!out.pixels)
            return Fail(error, "allocating the frame buffer: out of memory", false);
    }
    for (int i = 0; i < 3; ++i) {
        const FramePlane& plane = out.planes[static_cast<size_t>(i)];
        // Chroma rows are half the width rounded up: a 1919-pixel frame copies 1919 luma bytes and
        // 960 chroma bytes per row. Only the visible bytes are copied, because linesize may
        // include padding.
        const size_t bytes = i == 0 ? width : (width + 1) / 2;
        for (uint32_t row = 0; row < plane.lines; ++row)
            std::memcpy(out.pixels.get() + plane.offset + size_t(row) * plane.pitch,
                        frame.data[i] + ptrdiff_t(row) * frame.linesize[i], bytes);
    }
    out.colour = ColourOf(frame);
    return true;
}
using orbi::base::Fail;
