#include "convert/VideoStitcher.h"

#include "convert/CameraCalibration.h"
#include "convert/EncodeWorker.h"
#include "convert/FisheyeFrameRemapper.h"
#include "convert/JobControl.h"
#include "convert/LibavHandles.h"
#include "convert/OutputFile.h"
#include "convert/SphericalBoxWriter.h"
#include "convert/StitchStreams.h"
#include "convert/convert.h"

#include "base/Failure.h"
#include "base/Log.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace orbi::convert {

using orbi::base::Fail;

namespace {

// Longer than two frames of any sound codec MP4 carries (an AAC frame at 8 kHz lasts 128 ms).
constexpr int64_t kSoundPrerollUs = 300000;

bool IsPlanar420(int format) {
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

} // namespace

int64_t VideoStitcher::ExpectedFrames() const {
    if (spanUs_ <= 0)
        return 0;
    if (opt_->frameRateNum > 0) {
        // Output slots start at 0 and stop before the end of the span.
        const int64_t den = int64_t(opt_->frameRateDen) * AV_TIME_BASE;
        return std::max<int64_t>(1, av_rescale_rnd(spanUs_, opt_->frameRateNum, den, AV_ROUND_UP));
    }
    const AVStream* st = streams_.ic->streams[streams_.videoIndex];
    AVRational rate = st->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = st->r_frame_rate;
    if (rate.num > 0 && rate.den > 0)
        return std::max<int64_t>(
            1, av_rescale_rnd(spanUs_, rate.num, int64_t(rate.den) * AV_TIME_BASE, AV_ROUND_NEAR_INF));
    if (st->nb_frames > 0 && streams_.ic->duration > 0)
        return std::max<int64_t>(1, av_rescale(st->nb_frames, spanUs_, streams_.ic->duration));
    return 0;
}

void VideoStitcher::ReportWritten(int64_t written) {
    // Until decoding ends the frame count is an estimate; it never falls below what was handed over,
    // and the last percent is kept for closing the file, so 100 means the file is in place.
    const int64_t estimate = expectedFrames_.load();
    const int64_t submitted = submittedFrames_.load();
    double percent;
    if (estimate > 0) {
        percent = 100.0 * double(written) / double(std::max(estimate, submitted));
    } else {
        // No frame rate to count by: the share of the span handed over, scaled by how much of what
        // was handed over is written.
        const int64_t handedUs = handedUs_.load();
        if (spanUs_ <= 0 || submitted <= 0)
            return;
        percent = 100.0 * double(handedUs) / double(spanUs_) * double(written) / double(submitted);
    }
    control_.Report(std::min(99.5, percent));
}

int VideoStitcher::MapFrame(AVFrame* frame, bool& pastEnd) {
    AVStream* st = streams_.ic->streams[streams_.videoIndex];
    int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE)
        ts = frame->pts;
    if (ts == AV_NOPTS_VALUE)
        return CONVERT_OK; // no timing: cannot place it in the span
    const int64_t us = av_rescale_q(ts, st->time_base, AV_TIME_BASE_Q);
    if (us < startUs_)
        return CONVERT_OK;
    if (us >= endUs_) {
        pastEnd = true;
        return CONVERT_OK;
    }
    int64_t pts;
    if (opt_->frameRateNum > 0) {
        // Constant output rate: each output slot takes the frame nearest to its time (ties go to the
        // earlier frame); frames that round to a slot already filled are dropped, and slots at or past
        // the end of the span are not produced.
        const double x = double(us - startUs_) * opt_->frameRateNum / (double(opt_->frameRateDen) * 1e6);
        pts = int64_t(std::floor(x + 0.5 - 1e-3));
        if (pts <= lastFrameIndex_)
            return CONVERT_OK;
        if (limitUs_ != INT64_MAX &&
            startUs_ + av_rescale(pts, int64_t(opt_->frameRateDen) * AV_TIME_BASE, opt_->frameRateNum) >=
                limitUs_)
            return CONVERT_OK;
        lastFrameIndex_ = pts;
    } else {
        pts = av_rescale_q(us - startUs_, AV_TIME_BASE_Q, streams_.enc->time_base);
        if (lastVideoPts_ != AV_NOPTS_VALUE && pts <= lastVideoPts_)
            return CONVERT_OK; // duplicate timestamp
        lastVideoPts_ = pts;
    }

    const AVFrame* src = frame;
    if (!IsPlanar420(frame->format)) {
        if (!converted_) {
            converted_.reset(av_frame_alloc());
            if (!converted_) {
                return Fail(*diag_, "cannot allocate a frame", CONVERT_ERR_NO_MEMORY);
            }
            converted_->format = AV_PIX_FMT_YUV420P;
            converted_->width = frame->width;
            converted_->height = frame->height;
            if (av_frame_get_buffer(converted_.get(), 0) < 0) {
                return Fail(*diag_, "cannot allocate a frame", CONVERT_ERR_NO_MEMORY);
            }
        }
        sws_.reset(sws_getCachedContext(sws_.release(), frame->width, frame->height,
                                        AVPixelFormat(frame->format), frame->width, frame->height,
                                        AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr));
        if (!sws_) {
            return Fail(*diag_, "cannot convert the input's pixel format", CONVERT_ERR_DECODER);
        }
        sws_scale(sws_.get(), frame->data, frame->linesize, 0, frame->height, converted_->data,
                  converted_->linesize);
        av_frame_copy_props(converted_.get(), frame);
        src = converted_.get();
    }
    // The remap reads the decoder's frame in place and writes into a frame the encoder takes as it is.
    AVFrame* out = worker_.Acquire();
    if (!out) {
        const int rc = worker_.Finish(*diag_);
        if (rc != CONVERT_OK)
            return rc;
        return Fail(*diag_, "cannot allocate a frame", CONVERT_ERR_NO_MEMORY);
    }
    if (mapper_) {
        out->colorspace = AVCOL_SPC_BT709;
        out->color_primaries = AVCOL_PRI_BT709;
        out->color_trc = AVCOL_TRC_BT709;
        out->color_range = AVCOL_RANGE_MPEG;
        if (!mapper_->Map(*src, double(us) / 1e6, *out, *diag_))
            return CONVERT_ERR_DECODER;
    } else {
        ConstPlanarView in{src->data[0],     src->data[1],     src->data[2], src->linesize[0],
                           src->linesize[1], src->linesize[2], src->width,   src->height};
        PlanarView view{out->data[0],     out->data[1],     out->data[2], out->linesize[0],
                        out->linesize[1], out->linesize[2], out->width,   out->height};
        if (!remapper_->Remap(in, view, (*diag_)))
            return CONVERT_ERR_DECODER;
    }
    out->pts = pts;
    out->pict_type = AV_PICTURE_TYPE_NONE;
    handedUs_.store(us - startUs_);
    submittedFrames_.fetch_add(1);
    worker_.Submit(out);
    return CONVERT_OK;
}

int VideoStitcher::WriteAudio(AVPacket* pkt) {
    AVStream* in = streams_.ic->streams[streams_.audioIndex];
    int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (t == AV_NOPTS_VALUE || audioDone_)
        return CONVERT_OK;
    const int64_t us = av_rescale_q(t, in->time_base, AV_TIME_BASE_Q);
    if (us >= endUs_) {
        audioDone_ = true;
        return CONVERT_OK;
    }
    const int64_t end = t + std::max<int64_t>(pkt->duration, 0);
    const int64_t startTicks = av_rescale_q(startUs_, AV_TIME_BASE_Q, in->time_base);
    if (!audioStarted_) {
        if (end <= startTicks) {
            // Sound before the span. The last such packet is what the decoder needs before the first
            // one in the span (an AAC frame overlaps its predecessor; a file's first packet holds the
            // encoder's priming): it is kept and written ahead of the span with a negative time, which
            // the muxer turns into an edit list, so the output plays from the span's first sample.
            if (!preroll_) {
                preroll_.reset(av_packet_alloc());
                if (!preroll_) {
                    return Fail(*diag_, "cannot allocate a packet", CONVERT_ERR_NO_MEMORY);
                }
            }
            av_packet_unref(preroll_.get());
            av_packet_move_ref(preroll_.get(), pkt);
            return CONVERT_OK;
        }
        audioStarted_ = true;
        if (preroll_ && preroll_->data) {
            const int rc = WriteAudioPacket(preroll_.get(), startTicks, INT64_MAX);
            av_packet_unref(preroll_.get());
            if (rc != CONVERT_OK)
                return rc;
        }
    }
    const int64_t endTicks =
        endUs_ == INT64_MAX ? INT64_MAX : av_rescale_q(endUs_, AV_TIME_BASE_Q, in->time_base);
    return WriteAudioPacket(pkt, startTicks, endTicks);
}

int VideoStitcher::WriteAudioPacket(AVPacket* pkt, int64_t startTicks, int64_t endTicks) {
    AVStream* in = streams_.ic->streams[streams_.audioIndex];
    // The last packet of a span that ends inside it is marked as lasting only to the end, so the
    // output's edit list ends the sound with the span.
    if (pkt->pts != AV_NOPTS_VALUE && endTicks != INT64_MAX && pkt->duration > 0 &&
        pkt->pts + pkt->duration > endTicks)
        pkt->duration = std::max<int64_t>(endTicks - pkt->pts, 1);
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts -= startTicks;
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts -= startTicks;
    av_packet_rescale_ts(pkt, in->time_base, streams_.outAudio->time_base);
    if (pkt->dts != AV_NOPTS_VALUE) {
        if (lastAudioDts_ != AV_NOPTS_VALUE && pkt->dts <= lastAudioDts_)
            return CONVERT_OK;
        lastAudioDts_ = pkt->dts;
    }
    pkt->stream_index = streams_.outAudio->index;
    pkt->pos = -1;
    return worker_.WritePacket(pkt, *diag_);
}

int VideoStitcher::Run(const StitchOptions& options, int rotation, bool highQuality,
                       std::string& diagnostic) {
    opt_ = &options;
    rotation_ = rotation;
    highQuality_ = highQuality;
    diag_ = &diagnostic;
    return Execute();
}

int VideoStitcher::RunMapped(const StitchOptions& options, FrameMapper& mapper, int outW, int outH,
                             bool highQuality, std::string& diagnostic) {
    opt_ = &options;
    mapper_ = &mapper;
    highQuality_ = highQuality;
    diag_ = &diagnostic;
    if (outW < 16 || outH < 16 || outW % 2 || outH % 2) {
        return Fail(diagnostic, "the output size must be even and at least 16 x 16",
                    CONVERT_ERR_BAD_ARGUMENTS);
    }
    outW_ = outW;
    outH_ = outH;
    return Execute();
}

int VideoStitcher::Execute() {
    control_.Report(0, true);
    int rc = Prepare();
    if (rc == CONVERT_OK)
        rc = Open();
    if (rc == CONVERT_OK)
        rc = Decode();
    if (rc == CONVERT_OK)
        rc = Finish();
    return rc;
}

int VideoStitcher::Prepare() {
    if (rotation_ != 0 && rotation_ != 90 && rotation_ != 180 && rotation_ != 270) {
        return Fail(*diag_, "rotation must be 0, 90, 180 or 270", CONVERT_ERR_BAD_ARGUMENTS);
    }
    int rc = streams_.OpenInput(opt_->input, (*diag_));
    if (rc != CONVERT_OK || mapper_)
        return rc;

    int cameraType = 0;
    std::vector<uint8_t> lens;
    std::string why = CameraCalibration::ReadFromVideo(opt_->input, cameraType, lens);
    if (!why.empty()) {
        return Fail(*diag_, why, CONVERT_ERR_NO_CALIBRATION);
    }
    AVCodecParameters* par = streams_.ic->streams[streams_.videoIndex]->codecpar;
    FisheyeFrameRemapper::OutputSize(par->width, par->height, outW_, outH_);
    if (outW_ < 8) {
        return Fail(*diag_, "the video frame is too small", CONVERT_ERR_NO_CALIBRATION);
    }
    // Building the tables takes a second or more for large frames: it runs on a helper thread while
    // this one keeps reporting and watching for a stop request. A stopped job leaves the helper to
    // finish on its own (it owns everything it touches).
    struct Preparation {
        std::shared_ptr<FisheyeFrameRemapper> remapper = std::make_shared<FisheyeFrameRemapper>();
        std::string error;
        std::atomic<bool> done{false};
    };
    auto prep = std::make_shared<Preparation>();
    std::thread builder([prep, cameraType, lens = std::move(lens), w = par->width, h = par->height,
                         outW = outW_, outH = outH_, rotation = rotation_] {
        try {
            prep->error =
                prep->remapper->Prepare(cameraType, lens.data(), lens.size(), w, h, outW, outH, rotation);
        } catch (const std::bad_alloc&) {
            prep->error = "out of memory for the lens tables";
        }
        prep->done.store(true);
    });
    while (!prep->done.load()) {
        if (control_.StopRequested()) {
            builder.detach();
            return CONVERT_ERR_STOPPED;
        }
        control_.Heartbeat();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    builder.join();
    if (!prep->error.empty()) {
        return Fail(*diag_, prep->error, CONVERT_ERR_NO_CALIBRATION);
    }
    remapper_ = prep->remapper;
    return CONVERT_OK;
}

int VideoStitcher::Open() {
    if (!output_.Create(opt_->output, (*diag_)))
        return CONVERT_ERR_CREATE_OUTPUT;
    int rc;
    if ((rc = streams_.OpenDecoder((*diag_))) != CONVERT_OK ||
        (rc = streams_.OpenEncoderAndOutput(*opt_, highQuality_, outW_, outH_, output_.TempPath(),
                                            mapper_ == nullptr, (*diag_))) != CONVERT_OK)
        return rc;

    decoded_.reset(av_frame_alloc());
    pkt_.reset(av_packet_alloc());
    if (!decoded_ || !pkt_) {
        return Fail(*diag_, "cannot allocate frames", CONVERT_ERR_NO_MEMORY);
    }

    // The span on the input's own timeline.
    const int64_t fileStart = streams_.ic->start_time != AV_NOPTS_VALUE ? streams_.ic->start_time : 0;
    startUs_ = fileStart + opt_->startUs;
    const int64_t fileDuration = streams_.ic->duration != AV_NOPTS_VALUE ? streams_.ic->duration : 0;
    int64_t available = fileDuration - opt_->startUs;
    spanUs_ = opt_->durationUs >= 0 ? opt_->durationUs : available;
    if (opt_->durationUs >= 0) {
        endUs_ = startUs_ + opt_->durationUs;
        if (available > 0 && available < spanUs_)
            spanUs_ = available;
    }
    limitUs_ = endUs_;
    if (fileDuration > 0)
        limitUs_ = std::min(limitUs_, fileStart + fileDuration);
    if (opt_->startUs > 0) {
        // A little before the start, so that the sound frame before the span is read too: the
        // decoder needs it to rebuild the span's first samples (see WriteAudio).
        const int64_t seekUs = std::max(fileStart, startUs_ - kSoundPrerollUs);
        int err = avformat_seek_file(streams_.ic.get(), -1, INT64_MIN, seekUs, seekUs, 0);
        if (err < 0) {
            return Fail(*diag_, AvError("seeking to the start", err), CONVERT_ERR_DECODER);
        }
    }
    expectedFrames_.store(ExpectedFrames());
    worker_.SetWrittenHook([this](int64_t written) { ReportWritten(written); });
    // Two frames in flight: one being encoded, one being remapped.
    return worker_.Start(streams_.enc.get(), streams_.oc.get(), streams_.outVideo, outW_, outH_, 2, (*diag_));
}

int VideoStitcher::Decode() {
    bool videoDone = false;
    int rc;
    while (!videoDone || (streams_.outAudio && !audioDone_)) {
        if (control_.StopRequested())
            return CONVERT_ERR_STOPPED;
        control_.Heartbeat();
        int err = av_read_frame(streams_.ic.get(), pkt_.get());
        if (err == AVERROR_EOF)
            break;
        if (err < 0) {
            return Fail(*diag_, AvError("reading the input", err), CONVERT_ERR_DECODER);
        }
        if (pkt_->stream_index == streams_.audioIndex && streams_.outAudio) {
            rc = WriteAudio(pkt_.get());
            av_packet_unref(pkt_.get());
            if (rc != CONVERT_OK)
                return rc;
            continue;
        }
        if (pkt_->stream_index != streams_.videoIndex || videoDone) {
            av_packet_unref(pkt_.get());
            continue;
        }
        err = avcodec_send_packet(streams_.dec.get(), pkt_.get());
        av_packet_unref(pkt_.get());
        if (err == AVERROR_INVALIDDATA) {
            // A damaged packet (a camera file cut off mid-write ends in one) loses its picture, not
            // the job, as with the decoder's own threads, which drop such packets. A file with no
            // decodable picture in the span still fails below.
            orbi::base::Log::printf(orbi::base::LogCategory::kConvert, orbi::base::LogLevel::Warning,
                                    "skipping a damaged video packet\n");
        } else if (err < 0 && err != AVERROR(EAGAIN)) {
            return Fail(*diag_, AvError("decoding the video", err), CONVERT_ERR_DECODER);
        }
        while (!videoDone) {
            err = avcodec_receive_frame(streams_.dec.get(), decoded_.get());
            if (err == AVERROR(EAGAIN))
                break;
            if (err < 0) {
                return Fail(*diag_, AvError("decoding the video", err), CONVERT_ERR_DECODER);
            }
            bool pastEnd = false;
            rc = MapFrame(decoded_.get(), pastEnd);
            av_frame_unref(decoded_.get());
            if (rc != CONVERT_OK)
                return rc;
            videoDone = pastEnd;
            if (control_.StopRequested())
                return CONVERT_ERR_STOPPED;
        }
    }
    // Drain the decoder when the input ended inside the span.
    if (!videoDone) {
        int err = avcodec_send_packet(streams_.dec.get(), nullptr);
        while (err >= 0 || err == AVERROR(EAGAIN)) {
            if (control_.StopRequested())
                return CONVERT_ERR_STOPPED;
            err = avcodec_receive_frame(streams_.dec.get(), decoded_.get());
            if (err < 0)
                break;
            bool pastEnd = false;
            rc = MapFrame(decoded_.get(), pastEnd);
            av_frame_unref(decoded_.get());
            if (rc != CONVERT_OK)
                return rc;
            if (pastEnd)
                break;
        }
    }
    if (lastFrameIndex_ < 0 && lastVideoPts_ == AV_NOPTS_VALUE) {
        return Fail(*diag_, "no video frame lies in the requested span", CONVERT_ERR_DECODER);
    }
    return CONVERT_OK;
}

int VideoStitcher::Finish() {
    // Every frame of the span has been handed over: the count is exact from here on.
    expectedFrames_.store(submittedFrames_.load());
    int rc = worker_.Finish(*diag_);
    if (rc != CONVERT_OK)
        return rc;
    if (control_.StopRequested())
        return CONVERT_ERR_STOPPED;
    int err = av_write_trailer(streams_.oc.get());
    if (err < 0) {
        return Fail(*diag_, AvError("finishing the MP4", err), CONVERT_ERR_WRITE);
    }
    if ((err = avio_closep(&streams_.oc->pb)) < 0) {
        return Fail(*diag_, AvError("closing the output", err), CONVERT_ERR_WRITE);
    }
    const std::string boxError = mapper_ ? std::string() : SphericalBoxWriter::InsertInto(output_.TempPath());
    if (!boxError.empty()) {
        return Fail(*diag_, boxError, CONVERT_ERR_WRITE);
    }
    if (!output_.Commit((*diag_)))
        return CONVERT_ERR_CREATE_OUTPUT;
    control_.Report(100, true);
    return CONVERT_OK;
}

} // namespace orbi::convert
