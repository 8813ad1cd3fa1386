/*
 * Copies the span [startMs, stopMs) of a local media file into a new MP4. The picture is decoded
 * and re-encoded with libx264, and sound packets are copied unchanged. Both time lines are shifted
 * so that the span starts at 0. OpenSource checks everything before any file is created. Copier
 * then opens the decoder, creates the output, reads from the key frame before the span, and writes
 * the trailer, stopping at the first failure. The header is only written once the first in-span
 * frame opens the encoder, so earlier sound is held until then.
 */
#include "engine/SpanCopy.h"

#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <vector>

#include "convert/LibavHandles.h"

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

using orbi::convert::AvError;
using orbi::convert::CodecContextPtr;
using orbi::convert::FramePtr;
using orbi::convert::InputContextPtr;
using orbi::convert::LocalFileUrl;
using orbi::convert::OutputContextPtr;
using orbi::convert::PacketPtr;

namespace {

// The encoder of the copy; its settings match the ones libVLC's copy used (visually lossless).
constexpr const char* kEncoder = "libx264";

// What OpenSource chooses: the open input, the picture and sound stream indexes (-1 for no sound),
// the picture's decoder and the encoder for the copy.
struct Source {
    InputContextPtr input;
    int video = -1;
    int audio = -1;
    const AVCodec* decoder = nullptr;
    const AVCodec* encoder = nullptr;
};

// Always returns false, so a step can end with `ok || Fail(...)`; `error` may be null.
bool Fail(std::string* error, std::string why) {
    if (error) {
        *error = std::move(why);
    }
    return false;
}

// An encoder that lists no pixel formats is taken to accept any of them; otherwise the format must
// appear in its list, which ends at AV_PIX_FMT_NONE.
bool EncoderTakes(const AVCodec* encoder, int format) {
    if (!encoder->pix_fmts) {
        return true;
    }
    for (const AVPixelFormat* f = encoder->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
        if (*f == format) {
            return true;
        }
    }
    return false;
}

// Opens `path` and chooses its tracks; checks everything the copy needs before anything is written.
bool OpenSource(const std::string& path, Source& s, std::string* error) {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* raw = nullptr;
    const int err = avformat_open_input(&raw, LocalFileUrl(path).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (err < 0) {
        return Fail(error, AvError("opening the file to record", err));
    }
    s.input.reset(raw);
    if (avformat_find_stream_info(s.input.get(), nullptr) < 0) {
        return Fail(error, "The file to record cannot be read.");
    }
    // The call also returns the chosen stream's decoder; a picture with no decoder fails here.
    s.video = av_find_best_stream(s.input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &s.decoder, 0);
    if (s.video < 0 || !s.decoder) {
        return Fail(error, "The file to record has no picture that can be decoded.");
    }
    const AVCodecParameters* par = s.input->streams[s.video]->codecpar;
    if (par->width <= 0 || par->height <= 0) {
        return Fail(error, "The picture size of the file to record is unknown.");
    }
    s.encoder = avcodec_find_encoder_by_name(kEncoder);
    if (!s.encoder) {
        return Fail(error, "The H.264 encoder is not available.");
    }
    if (!EncoderTakes(s.encoder, par->format)) {
        const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format));
        return Fail(error, std::string("The H.264 encoder does not take the picture layout ") +
                               (name ? name : "of this file") + ".");
    }
    // Sound is chosen relative to the picture stream; a file without sound is copied as picture
    // only.
    const int audio = av_find_best_stream(s.input.get(), AVMEDIA_TYPE_AUDIO, -1, s.video, nullptr, 0);
    if (audio >= 0) {
        const AVOutputFormat* mp4 = av_guess_format("mp4", nullptr, nullptr);
        // Sound is copied as it is, so only a codec that avformat_query_codec accepts for MP4
        // (answer 1) lets the copy go ahead.
        if (!mp4 || avformat_query_codec(mp4, s.input->streams[audio]->codecpar->codec_id,
                                         FF_COMPLIANCE_NORMAL) != 1) {
            return Fail(error, "The sound of the file to record cannot be carried in MP4 as it is.");
        }
        s.audio = audio;
    }
    return true;
}

// Does one copy. Its destructor deletes the output unless Finish completed.
class Copier {
public:
    Copier(Source& s, std::string* error) : s_(s), error_(error) {}
    ~Copier() {
        out_.reset(); // closes the file before an unfinished one is removed
        if (!created_.empty()) {
            std::remove(created_.c_str());
        }
    }
    Copier(const Copier&) = delete;
    Copier& operator=(const Copier&) = delete;

    // Milliseconds become microseconds (1500 becomes 1,500,000) because every span check is made
    // in AV_TIME_BASE; the chain stops at the first step that fails.
    bool Run(int64_t startMs, int64_t stopMs, const std::string& output, const std::atomic<bool>* cancel) {
        startUs_ = startMs * 1000;
        stopUs_ = stopMs * 1000;
        return OpenDecoder() && OpenOutput(output) && Copy(cancel) && Finish();
    }

private:
    bool OpenDecoder() {
        AVStream* in = s_.input->streams[s_.video];
        decoder_.reset(avcodec_alloc_context3(s_.decoder));
        if (!decoder_ || avcodec_parameters_to_context(decoder_.get(), in->codecpar) < 0) {
            return Fail(error_, "Not enough memory to record.");
        }
        decoder_->thread_count = 0; // as many as the machine has
        // The decoder reports best_effort_timestamp in this stream base.
        decoder_->pkt_timebase = in->time_base;
        const int err = avcodec_open2(decoder_.get(), s_.decoder, nullptr);
        return err >= 0 || Fail(error_, AvError("opening the picture decoder", err));
    }

    // Called with the first decoded frame inside the span, so the encoder takes its size, pixel
    // format and colour description from the real picture.
    bool OpenEncoder(const AVFrame& first) {
        AVStream* in = s_.input->streams[s_.video];
        encoder_.reset(avcodec_alloc_context3(s_.encoder));
        if (!encoder_) {
            return Fail(error_, "Not enough memory to record.");
        }
        encoder_->width = first.width;
        encoder_->height = first.height;
        encoder_->pix_fmt = static_cast<AVPixelFormat>(first.format);
        encoder_->sample_aspect_ratio = first.sample_aspect_ratio;
        encoder_->color_range = first.color_range;
        encoder_->colorspace = first.colorspace;
        encoder_->color_primaries = first.color_primaries;
        encoder_->color_trc = first.color_trc;
        // Because this is the input stream's base, a frame's shifted input pts serves as the
        // encoder pts with no rescaling.
        encoder_->time_base = in->time_base;
        const AVRational rate = av_guess_frame_rate(s_.input.get(), in, nullptr);
        if (rate.num > 0 && rate.den > 0) {
            encoder_->framerate = rate;
        }
        // With this flag the codec setup goes into the stream header instead of into the packets.
        if (out_->oformat->flags & AVFMT_GLOBALHEADER) {
            encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        AVDictionary* options = nullptr;
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "crf", "18", 0);
        const int err = avcodec_open2(encoder_.get(), s_.encoder, &options);
        av_dict_free(&options);
        if (err < 0) {
            return Fail(error_, AvError("opening the H.264 encoder", err));
        }
        if (avcodec_parameters_from_context(videoOut_->codecpar, encoder_.get()) < 0) {
            return Fail(error_, "Not enough memory to record.");
        }
        // The muxer may change this base when it writes the header; Encode rescales each packet to
        // whatever base results.
        videoOut_->time_base = encoder_->time_base;
        videoOut_->avg_frame_rate = encoder_->framerate;
        // The header waits for the encoder's parameters (its global header).
        AVDictionary* muxer = orbi::convert::FastStartMuxerOptions();
        const int written = avformat_write_header(out_.get(), &muxer);
        av_dict_free(&muxer);
        if (written < 0) {
            return Fail(error_, AvError("writing the recording's header", written));
        }
        headerWritten_ = true;
        return true;
    }

    // Builds the MP4 context and its streams before the file exists; the picture stream only gets
    // its parameters later, in OpenEncoder.
    bool OpenOutput(const std::string& path) {
        AVFormatContext* raw = nullptr;
        if (avformat_alloc_output_context2(&raw, nullptr, "mp4", LocalFileUrl(path).c_str()) < 0 || !raw) {
            return Fail(error_, "The recording cannot be written.");
        }
        out_.reset(raw);
        // Moving the index to the front re-opens the file by its name, through the file protocol only.
        out_->protocol_whitelist = av_strdup("file");
        if (!out_->protocol_whitelist) {
            return Fail(error_, "Not enough memory to record.");
        }
        videoOut_ = avformat_new_stream(out_.get(), nullptr);
        if (!videoOut_) {
            return Fail(error_, "Not enough memory to record.");
        }
        if (s_.audio >= 0) {
            AVStream* in = s_.input->streams[s_.audio];
            audioOut_ = avformat_new_stream(out_.get(), nullptr);
            if (!audioOut_ || avcodec_parameters_copy(audioOut_->codecpar, in->codecpar) < 0) {
                return Fail(error_, "Not enough memory to record.");
            }
            // The source's codec tag may not be valid in MP4; 0 lets the muxer choose one.
            audioOut_->codecpar->codec_tag = 0;
            audioOut_->time_base = in->time_base;
        }
        // Created here, never replacing a file: the caller names a fresh path.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // With O_EXCL, an existing file at `path` is a failure, so nothing already there is
        // overwritten or later removed through created_.
        if (fd < 0) {
            return Fail(error_, "The recording cannot be created: " + path);
        }
        ::close(fd);
        // From here on, the destructor removes this file unless Finish clears created_.
        created_ = path;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        const int err = avio_open2(&out_->pb, LocalFileUrl(path).c_str(), AVIO_FLAG_WRITE, nullptr, &options);
        av_dict_free(&options);
        return err >= 0 || Fail(error_, AvError("opening the recording for writing", err));
    }

    // Reads from the key frame before the span to its end.
    bool Copy(const std::atomic<bool>* cancel) {
        // Stream -1 takes AV_TIME_BASE microseconds, and AVSEEK_FLAG_BACKWARD lands on a key frame
        // at or before the start, so the first in-span picture can be decoded.
        if (startUs_ > 0) {
            // A failed seek leaves the reader at the start: slower, still right.
            (void)av_seek_frame(s_.input.get(), -1, startUs_, AVSEEK_FLAG_BACKWARD);
        }
        PacketPtr packet(av_packet_alloc());
        frame_.reset(av_frame_alloc());
        if (!packet || !frame_) {
            return Fail(error_, "Not enough memory to record.");
        }
        bool videoDone = false;
        bool audioDone = s_.audio < 0;
        // Reading stops when every track has passed stopUs_ or the file ends. Packets of a
        // finished track, and of any other stream, are skipped.
        while (!(videoDone && audioDone)) {
            if (cancel && cancel->load()) {
                return Fail(error_, "The recording was cancelled.");
            }
            const int read = av_read_frame(s_.input.get(), packet.get());
            if (read == AVERROR_EOF) {
                break;
            }
            if (read < 0) {
                return Fail(error_, AvError("reading the file to record", read));
            }
            bool ok = true;
            if (packet->stream_index == s_.video && !videoDone) {
                ok = Decode(packet.get(), &videoDone);
            } else if (packet->stream_index == s_.audio && !audioDone) {
                ok = CopySound(packet.get(), &audioDone);
            }
            av_packet_unref(packet.get());
            if (!ok) {
                return false;
            }
        }
        // Drains the decoder, whose frames are still checked against the span, then the encoder;
        // `ignored` takes a late "done" from the drain.
        bool ignored = false;
        return Decode(nullptr, &ignored) && Encode(nullptr);
    }

    // Decodes `packet` (nullptr: the decoder's last frames) and encodes the frames inside the span.
    bool Decode(const AVPacket* packet, bool* done) {
        // A null packet starts the drain, and AVERROR_EOF means the decoder was already draining.
        int err = avcodec_send_packet(decoder_.get(), packet);
        if (err < 0 && err != AVERROR_EOF) {
            // A damaged packet costs its picture, not the recording.
            return true;
        }
        const AVRational base = s_.input->streams[s_.video]->time_base;
        // Example: with base 1/90000 and a start of 1.5 s, a frame at pts 144000 is at 1,600,000
        // us, inside the span, and is encoded at 144000 - 135000 = 9000.
        while ((err = avcodec_receive_frame(decoder_.get(), frame_.get())) >= 0) {
            const int64_t pts = frame_->best_effort_timestamp;
            // A frame with no time is taken to be at the span's start, so it is always encoded.
            const int64_t us = pts == AV_NOPTS_VALUE ? startUs_ : av_rescale_q(pts, base, AV_TIME_BASE_Q);
            if (us >= stopUs_) {
                *done = true;
            } else if (us >= startUs_) {
                if (!encoder_ && !OpenEncoder(*frame_)) {
                    return false;
                }
                if (frame_->width != encoder_->width || frame_->height != encoder_->height ||
                    frame_->format != encoder_->pix_fmt) {
                    *done = true; // the picture changes size mid-span: the copy ends there
                } else {
                    // A frame with no time follows the previous encoded frame by one base unit.
                    frame_->pts = pts == AV_NOPTS_VALUE ? nextPts_ : pts - StartIn(base);
                    nextPts_ = frame_->pts + 1;
                    // Clearing the decoder's frame type lets the encoder place its own key frames.
                    frame_->pict_type = AV_PICTURE_TYPE_NONE;
                    if (!Encode(frame_.get())) {
                        return false;
                    }
                }
            }
            av_frame_unref(frame_.get());
        }
        // EAGAIN means the decoder wants more input and EOF that it is drained; both end this call
        // normally.
        return err == AVERROR(EAGAIN) || err == AVERROR_EOF ||
               Fail(error_, AvError("decoding the picture to record", err));
    }

    bool Encode(const AVFrame* frame) {
        if (!encoder_) {
            return true; // no frame reached the encoder yet
        }
        int err = avcodec_send_frame(encoder_.get(), frame);
        // When draining, EOF from a repeated drain request is not an error.
        if (err < 0 && !(frame == nullptr && err == AVERROR_EOF)) {
            return Fail(error_, AvError("encoding the recording", err));
        }
        PacketPtr packet(av_packet_alloc());
        if (!packet) {
            return Fail(error_, "Not enough memory to record.");
        }
        while ((err = avcodec_receive_packet(encoder_.get(), packet.get())) >= 0) {
            // The encoder base and the stream base can differ after the header is written, so each
            // packet is rescaled.
            av_packet_rescale_ts(packet.get(), encoder_->time_base, videoOut_->time_base);
            packet->stream_index = videoOut_->index;
            ++pictures_;
            if (!Write(packet.get())) {
                return false;
            }
        }
        return err == AVERROR(EAGAIN) || err == AVERROR_EOF ||
               Fail(error_, AvError("encoding the recording", err));
    }

    // Sound packets starting inside the span, moved to the span's time line.
    bool CopySound(AVPacket* packet, bool* done) {
        const AVRational base = s_.input->streams[s_.audio]->time_base;
        const int64_t when = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        // A sound packet with no time cannot be placed in the span and is dropped.
        if (when == AV_NOPTS_VALUE) {
            return true;
        }
        const int64_t us = av_rescale_q(when, base, AV_TIME_BASE_Q);
        // Sound is read in file order, so the first packet at or past the stop ends the sound
        // track.
        if (us >= stopUs_) {
            *done = true;
            return true;
        }
        if (us < startUs_) {
            return true;
        }
        // Example: with base 1/48000 and a start of 1.5 s the shift is 72000, so a packet at pts
        // 96000 is written at 24000.
        const int64_t shift = StartIn(base);
        if (packet->pts != AV_NOPTS_VALUE) {
            packet->pts -= shift;
        }
        if (packet->dts != AV_NOPTS_VALUE) {
            packet->dts -= shift;
        }
        av_packet_rescale_ts(packet, base, audioOut_->time_base);
        packet->stream_index = audioOut_->index;
        packet->pos = -1;
        if (!headerWritten_) {
            // The header needs the picture encoder's parameters: hold the sound until then.
            PacketPtr held(av_packet_clone(packet));
            if (!held) {
                return Fail(error_, "Not enough memory to record.");
            }
            // Clones are kept in arrival order; the caller unreferences the original as soon as
            // this returns.
            held_.push_back(std::move(held));
            return true;
        }
        return Write(packet);
    }

    // Held sound goes first, in arrival order, then `packet`; interleaved writing orders both
    // streams by time.
    bool Write(AVPacket* packet) {
        for (PacketPtr& held : held_) {
            const int err = av_interleaved_write_frame(out_.get(), held.get());
            if (err < 0) {
                return Fail(error_, AvError("writing the recording", err));
            }
        }
        held_.clear();
        const int err = av_interleaved_write_frame(out_.get(), packet);
        return err >= 0 || Fail(error_, AvError("writing the recording", err));
    }

    bool Finish() {
        // Without a header no frame ever fell inside the span; with no pictures the encoder
        // produced nothing.
        if (!headerWritten_ || pictures_ == 0) {
            return Fail(error_, "Nothing was recorded: the span holds no picture.");
        }
        const int err = av_write_trailer(out_.get());
        if (err < 0) {
            return Fail(error_, AvError("finishing the recording", err));
        }
        created_.clear(); // complete: kept
        return true;
    }

    // The span's start in a stream's own base, which is subtracted from that stream's times so the
    // copy starts at 0.
    int64_t StartIn(AVRational base) const { return av_rescale_q(startUs_, AV_TIME_BASE_Q, base); }

    Source& s_;
    std::string* error_;
    int64_t startUs_ = 0;
    int64_t stopUs_ = 0;
    CodecContextPtr decoder_;
    CodecContextPtr encoder_;
    OutputContextPtr out_;
    AVStream* videoOut_ = nullptr;
    AVStream* audioOut_ = nullptr;
    FramePtr frame_;
    std::vector<PacketPtr> held_;
    int64_t nextPts_ = 0;
    int64_t pictures_ = 0;
    bool headerWritten_ = false;
    // Path of the file this Copier created; it is cleared once the copy is complete, and the
    // destructor removes whatever path it still holds.
    std::string created_;
};

} // namespace

// Runs every check a copy needs without creating anything; the input closes when `s` goes away.
bool SpanCopy::CanCopy(const std::string& source, std::string* why) {
    Source s;
    return OpenSource(source, s, why);
}

bool SpanCopy::Run(const std::string& source, int64_t startMs, int64_t stopMs, const std::string& output,
                   std::string* error, const std::atomic<bool>* cancel) {
    if (stopMs <= startMs) {
        return Fail(error, "Nothing was recorded: the span is empty.");
    }
    // The encoder's statistics and FFmpeg's notices are not for the user's terminal.
    static std::once_flag quiet;
    // The log level is only ever lowered, once per process, and this applies to all libav logging
    // in it.
    std::call_once(quiet, [] {
        if (av_log_get_level() > AV_LOG_ERROR) {
            av_log_set_level(AV_LOG_ERROR);
        }
    });
    Source s;
    if (!OpenSource(source, s, error)) {
        return false;
    }
    // Declared after `s`, so it goes away before the input it refers to throughout its life.
    Copier copier(s, error);
    return copier.Run(startMs, stopMs, output, cancel);
}
