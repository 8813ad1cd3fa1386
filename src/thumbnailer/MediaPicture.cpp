/*
 * Opens a local media file with FFmpeg and turns one frame of its best video stream into an RGBA
 * picture of a chosen size. Open must succeed first: it fills the format context, the decoder, the
 * stream index and the size that ReadFrame and DecodeOne then share. ReadFrame may seek, has
 * DecodeOne feed packets until the decoder gives a frame, and converts it with swscale, keeping
 * the source's colour matrix and range.
 */
#include "thumbnailer/MediaPicture.h"

#include "calibration/RegularFile.h"

#include <cstdint>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace orbi::thumbnailer {

using convert::AvError;

namespace {
constexpr int64_t kMaxPixels = int64_t(1) << 28; // 16384 x 16384
}

std::string MediaPicture::Open(const std::string& path) {
    std::string why;
    // Regular files only: FFmpeg would wait forever in open() on a FIFO.
    if (RegularFile::Check(path, &why) != RegularFile::Status::Ok)
        return why;
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* raw = nullptr;
    AVDictionary* options = nullptr;
    // Only the file protocol is allowed, so the URL cannot make FFmpeg open any other kind of
    // input.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int err = avformat_open_input(&raw, convert::LocalFileUrl(path).c_str(), nullptr, &options);
    // avformat_open_input leaves any option it did not use in the dictionary; that remainder is
    // freed here.
    av_dict_free(&options);
    if (err < 0)
        return AvError("opening the file", err);
    // The handle owns the context only once opening succeeded; on failure FFmpeg has already freed
    // it.
    input_.reset(raw);
    if ((err = avformat_find_stream_info(input_.get(), nullptr)) < 0)
        return AvError("reading the stream parameters", err);
    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(input_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream_ < 0 || !codec)
        return "the file has no picture that can be decoded";
    // Packets of every other stream are discarded, so av_read_frame mostly returns the chosen
    // stream's packets.
    for (unsigned i = 0; i < input_->nb_streams; ++i)
        if (int(i) != stream_)
            input_->streams[i]->discard = AVDISCARD_ALL;
    decoder_.reset(avcodec_alloc_context3(codec));
    if (!decoder_)
        return "not enough memory for the decoder";
    if ((err = avcodec_parameters_to_context(decoder_.get(), input_->streams[stream_]->codecpar)) < 0)
        return AvError("preparing the decoder", err);
    decoder_->thread_count = 2;
    if ((err = avcodec_open2(decoder_.get(), codec, nullptr)) < 0)
        return AvError("opening the decoder", err);
    // The size comes from the stream parameters, before any frame is decoded.
    width_ = decoder_->width;
    height_ = decoder_->height;
    if (width_ <= 0 || height_ <= 0)
        return "the picture has no size";
    // Decoded whole before it is scaled: a picture this large would take gigabytes for a thumbnail.
    if (int64_t(width_) * height_ > kMaxPixels)
        return "the picture is too large for a thumbnail";
    return {};
}

std::string MediaPicture::DecodeOne(AVFrame* frame) {
    convert::PacketPtr packet(av_packet_alloc());
    if (!packet)
        return "not enough memory for a packet";
    // A damaged file may hold many packets that never give a picture: give up after a bounded number.
    for (int packets = 0; packets < 2000;) {
        // A frame already buffered in the decoder is taken before more input is read; EAGAIN means
        // the decoder needs another packet.
        int err = avcodec_receive_frame(decoder_.get(), frame);
        if (err == 0)
            return {};
        if (err != AVERROR(EAGAIN))
            return AvError("decoding the picture", err);
        err = av_read_frame(input_.get(), packet.get());
        if (err == AVERROR_EOF) {
            // At end of file a null packet starts draining, so a frame the decoder still holds is
            // returned.
            avcodec_send_packet(decoder_.get(), nullptr); // drain what the decoder holds
            err = avcodec_receive_frame(decoder_.get(), frame);
            return err == 0 ? std::string() : AvError("decoding the picture", err);
        }
        if (err < 0)
            return AvError("reading the file", err);
        if (packet->stream_index == stream_) {
            ++packets;
            err = avcodec_send_packet(decoder_.get(), packet.get());
            // A packet with invalid data is skipped, so later packets can still produce a picture.
            if (err < 0 && err != AVERROR(EAGAIN) && err != AVERROR_INVALIDDATA) {
                av_packet_unref(packet.get());
                return AvError("decoding the picture", err);
            }
        }
        // Each packet is released before the next read, whichever stream it belonged to.
        av_packet_unref(packet.get());
    }
    return "no picture could be decoded";
}

std::string MediaPicture::ReadFrame(bool intoVideo, int outWidth, int outHeight, RgbaImage& out) {
    if (!decoder_)
        return "the file is not open";
    const AVStream* stream = input_->streams[stream_];
    // Seeks only when the file has a duration and the stream is not known to hold a single frame;
    // nb_frames 0, unknown, still seeks. With stream -1 the target is in AV_TIME_BASE units.
    if (intoVideo && input_->duration > 0 && stream->nb_frames != 1) {
        // Failing to seek is not fatal: the first frame serves then.
        if (av_seek_frame(input_.get(), -1, input_->duration / 10, AVSEEK_FLAG_BACKWARD) >= 0)
            avcodec_flush_buffers(decoder_.get());
    }
    convert::FramePtr frame(av_frame_alloc());
    if (!frame)
        return "not enough memory for a frame";
    std::string error = DecodeOne(frame.get());
    if (!error.empty())
        return error;
    if (!out.Allocate(outWidth, outHeight))
        return "the picture is too large";
    const auto format = static_cast<AVPixelFormat>(frame->format);
    // Source size and format are taken from the decoded frame itself; SWS_AREA averages pixels
    // when shrinking.
    convert::SwsPtr sws(sws_getContext(frame->width, frame->height, format, outWidth, outHeight,
                                       AV_PIX_FMT_RGBA, SWS_AREA | SWS_ACCURATE_RND, nullptr, nullptr,
                                       nullptr));
    if (!sws)
        return "the picture's pixel format cannot be converted";
    // The source's own matrix and range, so that a video coded BT.709 or full range keeps its colours.
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    // Matrix and range apply only to YUV sources, not to formats that are already RGB.
    if (desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB)) {
        // Any colour space other than BT.709 is converted with the default, BT.601, coefficients.
        const int space = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
        // The YUVJ formats are full range by definition, whatever color_range says.
        const int fullRange = frame->color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P ||
                              format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P;
        // Output is full-range RGB with brightness 0 and contrast and saturation 1 << 16, which is
        // 1.0 in 16.16 fixed point.
        sws_setColorspaceDetails(sws.get(), sws_getCoefficients(space), fullRange,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    }
    uint8_t* dst[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {out.width * 4, 0, 0, 0};
    // sws_scale returns the number of output rows written; anything short of the full height is a
    // failure.
    if (sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride) != outHeight)
        return "the picture could not be scaled";
    return {};
}

} // namespace orbi::thumbnailer
