#include "VideoStitcher.h"

#include "FisheyeFrameRemapper.h"
#include "JobControl.h"
#include "LibavHandles.h"
#include "OutputFile.h"
#include "SphericalBoxWriter.h"
#include "convert.h"

#include "calibration/CalibrationReaders.h"
#include "calibration/CalibrationRecord.h"
#include "calibration/CarrierReaders.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/spherical.h>
#include <libavutil/stereo3d.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <cmath>
#include <cstring>
#include <vector>

namespace orbi::convert {
namespace {

// Camera type and lens block from the MP4 user data. Empty string on success.
std::string ReadCalibration(const std::string& path, int& cameraType, std::vector<uint8_t>& lensBlock) {
    SpecInfo spec;
    if (ReadMp4UserData(path, spec) != kCarrierOk || spec.lSize <= 0)
        return "the video carries no calibration record";
    DecodedRecord decoded;
    int code = ObtainRecord(spec.bytes.data(), spec.bytes.size(), decoded);
    if (code != 0)
        return "the calibration record cannot be decoded (code " + std::to_string(code) + ")";
    const TlvEntry* type = decoded.record.Find(kTlvTypeCameraType);
    if (!type || type->length < 4)
        return "the calibration record has no camera type";
    cameraType = type->value[0];
    if (cameraType != kCameraTypeSingle && cameraType != kCameraTypeDouble)
        return "unsupported camera type " + std::to_string(cameraType);
    const TlvEntry* lens = decoded.record.Find(kTlvTypeLensBlock);
    if (!lens)
        return "the calibration record has no lens block";
    lensBlock.assign(lens->value, lens->value + lens->length);
    return {};
}

bool IsPlanar420(int format) { return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P; }

bool AddSphericalSideData(AVStream* st) {
    size_t size = 0;
    AVSphericalMapping* map = av_spherical_alloc(&size);
    if (!map)
        return false;
    map->projection = AV_SPHERICAL_EQUIRECTANGULAR;
    if (av_stream_add_side_data(st, AV_PKT_DATA_SPHERICAL, reinterpret_cast<uint8_t*>(map), size) < 0) {
        av_free(map);
        return false;
    }
    AVStereo3D* stereo = av_stereo3d_alloc();
    if (!stereo)
        return false;
    stereo->type = AV_STEREO3D_2D;
    if (av_stream_add_side_data(st, AV_PKT_DATA_STEREO3D, reinterpret_cast<uint8_t*>(stereo),
                                sizeof(AVStereo3D)) < 0) {
        av_free(stereo);
        return false;
    }
    return true;
}

// The state of one stitching run; members are released in reverse order.
class StitchRun {
public:
    StitchRun(const StitchOptions& o, int rotation, bool hq, std::string& diag)
        : opt_(o), rotation_(rotation), highQuality_(hq), diag_(diag), control_(JobControl::Instance()) {}

    int Execute();

private:
    int OpenInput();
    int OpenDecoder();
    int OpenEncoderAndOutput();
    int HandleVideoFrame(AVFrame* frame, bool& pastEnd);
    int EncodeFrame(AVFrame* frame);
    int WriteAudio(AVPacket* pkt);
    void ReportAt(int64_t us);

    const StitchOptions& opt_;
    int rotation_;
    bool highQuality_;
    std::string& diag_;
    JobControl& control_;

    OutputFile output_;
    InputContextPtr ic_;
    int videoIndex_ = -1;
    int audioIndex_ = -1;
    CodecContextPtr dec_;
    CodecContextPtr enc_;
    OutputContextPtr oc_;
    AVStream* outVideo_ = nullptr;
    AVStream* outAudio_ = nullptr;
    SwsPtr sws_;
    FramePtr decoded_;
    FramePtr converted_; // source-size yuv420p, only for other pixel formats
    FramePtr remapped_;
    PacketPtr pkt_;
    PacketPtr encPkt_;
    std::shared_ptr<FisheyeFrameRemapper> remapper_;

    int64_t startUs_ = 0;  // absolute start of the span (input timeline, microseconds)
    int64_t endUs_ = INT64_MAX;
    int64_t limitUs_ = INT64_MAX; // end of the span, or of the input when that is known
    int64_t spanUs_ = 0;   // for progress
    int64_t lastFrameIndex_ = -1;
    int64_t lastVideoPts_ = AV_NOPTS_VALUE;
    int64_t lastAudioDts_ = AV_NOPTS_VALUE;
    bool audioDone_ = false;
};

int StitchRun::OpenInput() {
    AVFormatContext* raw = nullptr;
    AVDictionary* o = nullptr;
    av_dict_set(&o, "protocol_whitelist", "file", 0);
    int err = avformat_open_input(&raw, opt_.input.c_str(), nullptr, &o);
    av_dict_free(&o);
    if (err < 0) {
        diag_ = AvError(("opening " + opt_.input).c_str(), err);
        return CONVERT_ERR_INPUT;
    }
    ic_.reset(raw);
    if ((err = avformat_find_stream_info(ic_.get(), nullptr)) < 0) {
        diag_ = AvError("reading the stream parameters", err);
        return CONVERT_ERR_INPUT;
    }
    videoIndex_ = av_find_best_stream(ic_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoIndex_ < 0) {
        diag_ = "the input has no video stream";
        return CONVERT_ERR_INPUT;
    }
    audioIndex_ = av_find_best_stream(ic_.get(), AVMEDIA_TYPE_AUDIO, -1, videoIndex_, nullptr, 0);
    if (audioIndex_ < 0)
        audioIndex_ = -1;
    for (unsigned i = 0; i < ic_->nb_streams; ++i)
        if (int(i) != videoIndex_ && int(i) != audioIndex_)
            ic_->streams[i]->discard = AVDISCARD_ALL;
    return CONVERT_OK;
}

int StitchRun::OpenDecoder() {
    AVStream* st = ic_->streams[videoIndex_];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        diag_ = "no decoder for the input's video";
        return CONVERT_ERR_DECODER;
    }
    dec_.reset(avcodec_alloc_context3(codec));
    if (!dec_) {
        diag_ = "cannot allocate the decoder";
        return CONVERT_ERR_NO_MEMORY;
    }
    int err = avcodec_parameters_to_context(dec_.get(), st->codecpar);
    if (err < 0) {
        diag_ = AvError("configuring the decoder", err);
        return CONVERT_ERR_DECODER;
    }
    dec_->pkt_timebase = st->time_base;
    dec_->thread_count = 2;
    dec_->thread_type = FF_THREAD_FRAME;
    if ((err = avcodec_open2(dec_.get(), codec, nullptr)) < 0) {
        diag_ = AvError("opening the decoder", err);
        return CONVERT_ERR_DECODER;
    }
    return CONVERT_OK;
}

int StitchRun::OpenEncoderAndOutput() {
    AVStream* inV = ic_->streams[videoIndex_];
    const int outW = remapper_->OutWidth(), outH = remapper_->OutHeight();
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        diag_ = "this FFmpeg has no libx264 encoder";
        return CONVERT_ERR_ENCODER;
    }
    enc_.reset(avcodec_alloc_context3(codec));
    if (!enc_) {
        diag_ = "cannot allocate the encoder";
        return CONVERT_ERR_NO_MEMORY;
    }
    AVRational inRate = av_guess_frame_rate(ic_.get(), inV, nullptr);
    if (inRate.num <= 0 || inRate.den <= 0)
        inRate = {30, 1};
    enc_->width = outW;
    enc_->height = outH;
    enc_->pix_fmt = AV_PIX_FMT_YUV420P;
    enc_->sample_aspect_ratio = {1, 1};
    if (opt_.frameRateNum > 0) {
        enc_->framerate = {opt_.frameRateNum, opt_.frameRateDen};
        enc_->time_base = {opt_.frameRateDen, opt_.frameRateNum};
    } else {
        enc_->framerate = inRate;
        enc_->time_base = inV->time_base;
    }
    if (opt_.bitRate > 0)
        enc_->bit_rate = opt_.bitRate;
    if (opt_.refs > 0)
        enc_->refs = opt_.refs;
    if (opt_.bFrames >= 0)
        enc_->max_b_frames = opt_.bFrames;
    enc_->thread_count = 0; // libx264 picks its own

    AVFormatContext* oraw = nullptr;
    int err = avformat_alloc_output_context2(&oraw, nullptr, "mp4", output_.TempPath().c_str());
    if (err < 0) {
        diag_ = AvError("creating the MP4 muxer", err);
        return CONVERT_ERR_WRITE;
    }
    oc_.reset(oraw);
    // The muxer writes st3d/sv3d only at this compliance level.
    oc_->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
    if (oc_->oformat->flags & AVFMT_GLOBALHEADER)
        enc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary* eo = nullptr;
    if (!opt_.preset.empty())
        av_dict_set(&eo, "preset", opt_.preset.c_str(), 0);
    else if (!highQuality_)
        av_dict_set(&eo, "preset", "veryfast", 0);
    if (!opt_.profile.empty())
        av_dict_set(&eo, "profile", opt_.profile.c_str(), 0);
    err = avcodec_open2(enc_.get(), codec, &eo);
    av_dict_free(&eo);
    if (err < 0) {
        diag_ = AvError("opening the H.264 encoder", err);
        return CONVERT_ERR_ENCODER;
    }

    outVideo_ = avformat_new_stream(oc_.get(), nullptr);
    if (!outVideo_ || avcodec_parameters_from_context(outVideo_->codecpar, enc_.get()) < 0) {
        diag_ = "cannot add the video stream";
        return CONVERT_ERR_NO_MEMORY;
    }
    outVideo_->time_base = enc_->time_base;
    outVideo_->avg_frame_rate = enc_->framerate;
    if (!AddSphericalSideData(outVideo_)) {
        diag_ = "cannot attach the spherical side data";
        return CONVERT_ERR_NO_MEMORY;
    }
    if (audioIndex_ >= 0) {
        AVStream* inA = ic_->streams[audioIndex_];
        if (avformat_query_codec(oc_->oformat, inA->codecpar->codec_id, FF_COMPLIANCE_NORMAL) == 1) {
            outAudio_ = avformat_new_stream(oc_.get(), nullptr);
            if (!outAudio_ || avcodec_parameters_copy(outAudio_->codecpar, inA->codecpar) < 0) {
                diag_ = "cannot add the audio stream";
                return CONVERT_ERR_NO_MEMORY;
            }
            outAudio_->codecpar->codec_tag = 0;
            outAudio_->time_base = inA->time_base;
            av_dict_copy(&outAudio_->metadata, inA->metadata, 0);
        } else {
            std::fprintf(stderr, "libconvert: the input's audio (%s) cannot be stored in MP4 unchanged; "
                                 "the output has no sound\n",
                         avcodec_get_name(inA->codecpar->codec_id));
            audioIndex_ = -1;
        }
    }
    if ((err = avio_open(&oc_->pb, output_.TempPath().c_str(), AVIO_FLAG_WRITE)) < 0) {
        diag_ = AvError("opening the output", err);
        return CONVERT_ERR_CREATE_OUTPUT;
    }
    if ((err = avformat_write_header(oc_.get(), nullptr)) < 0) {
        diag_ = AvError("writing the MP4 header", err);
        return CONVERT_ERR_WRITE;
    }
    return CONVERT_OK;
}

void StitchRun::ReportAt(int64_t us) {
    if (spanUs_ > 0)
        control_.Report(100.0 * double(us - startUs_) / double(spanUs_));
}

int StitchRun::EncodeFrame(AVFrame* frame) {
    int err = avcodec_send_frame(enc_.get(), frame);
    if (err < 0) {
        diag_ = AvError("encoding a frame", err);
        return CONVERT_ERR_ENCODER;
    }
    while (true) {
        err = avcodec_receive_packet(enc_.get(), encPkt_.get());
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF)
            return CONVERT_OK;
        if (err < 0) {
            diag_ = AvError("encoding a frame", err);
            return CONVERT_ERR_ENCODER;
        }
        av_packet_rescale_ts(encPkt_.get(), enc_->time_base, outVideo_->time_base);
        encPkt_->stream_index = outVideo_->index;
        if ((err = av_interleaved_write_frame(oc_.get(), encPkt_.get())) < 0) {
            diag_ = AvError("writing a video packet", err);
            return CONVERT_ERR_WRITE;
        }
    }
}

int StitchRun::HandleVideoFrame(AVFrame* frame, bool& pastEnd) {
    AVStream* st = ic_->streams[videoIndex_];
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
    if (opt_.frameRateNum > 0) {
        // Constant output rate: each output slot takes the frame nearest to its time (ties go to the
        // earlier frame); frames that round to a slot already filled are dropped, and slots at or past
        // the end of the span are not produced.
        const double x = double(us - startUs_) * opt_.frameRateNum / (double(opt_.frameRateDen) * 1e6);
        pts = int64_t(std::floor(x + 0.5 - 1e-3));
        if (pts <= lastFrameIndex_)
            return CONVERT_OK;
        if (limitUs_ != INT64_MAX &&
            startUs_ + av_rescale(pts, int64_t(opt_.frameRateDen) * AV_TIME_BASE, opt_.frameRateNum) >= limitUs_)
            return CONVERT_OK;
        lastFrameIndex_ = pts;
    } else {
        pts = av_rescale_q(us - startUs_, AV_TIME_BASE_Q, enc_->time_base);
        if (lastVideoPts_ != AV_NOPTS_VALUE && pts <= lastVideoPts_)
            return CONVERT_OK; // duplicate timestamp
        lastVideoPts_ = pts;
    }

    const AVFrame* src = frame;
    if (!IsPlanar420(frame->format)) {
        if (!converted_) {
            converted_.reset(av_frame_alloc());
            if (!converted_) {
                diag_ = "cannot allocate a frame";
                return CONVERT_ERR_NO_MEMORY;
            }
            converted_->format = AV_PIX_FMT_YUV420P;
            converted_->width = frame->width;
            converted_->height = frame->height;
            if (av_frame_get_buffer(converted_.get(), 0) < 0) {
                diag_ = "cannot allocate a frame";
                return CONVERT_ERR_NO_MEMORY;
            }
        }
        sws_.reset(sws_getCachedContext(sws_.release(), frame->width, frame->height, AVPixelFormat(frame->format),
                                        frame->width, frame->height, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr,
                                        nullptr, nullptr));
        if (!sws_) {
            diag_ = "cannot convert the input's pixel format";
            return CONVERT_ERR_DECODER;
        }
        sws_scale(sws_.get(), frame->data, frame->linesize, 0, frame->height, converted_->data,
                  converted_->linesize);
        src = converted_.get();
    }
    // The encoder may still hold a reference to the previous buffer; then a fresh one is made.
    if (av_frame_make_writable(remapped_.get()) < 0) {
        diag_ = "cannot allocate a frame";
        return CONVERT_ERR_NO_MEMORY;
    }
    ConstPlanarView in{src->data[0], src->data[1], src->data[2], src->linesize[0], src->linesize[1],
                       src->linesize[2], src->width, src->height};
    PlanarView out{remapped_->data[0], remapped_->data[1], remapped_->data[2], remapped_->linesize[0],
                   remapped_->linesize[1], remapped_->linesize[2], remapped_->width, remapped_->height};
    if (!remapper_->Remap(in, out, diag_))
        return CONVERT_ERR_DECODER;
    remapped_->pts = pts;
    remapped_->pict_type = AV_PICTURE_TYPE_NONE;
    int rc = EncodeFrame(remapped_.get());
    ReportAt(us);
    return rc;
}

int StitchRun::WriteAudio(AVPacket* pkt) {
    AVStream* in = ic_->streams[audioIndex_];
    int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (t == AV_NOPTS_VALUE || audioDone_)
        return CONVERT_OK;
    const int64_t us = av_rescale_q(t, in->time_base, AV_TIME_BASE_Q);
    if (us >= endUs_) {
        audioDone_ = true;
        return CONVERT_OK;
    }
    if (us < startUs_)
        return CONVERT_OK;
    const int64_t shift = av_rescale_q(startUs_, AV_TIME_BASE_Q, in->time_base);
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts -= shift;
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts -= shift;
    av_packet_rescale_ts(pkt, in->time_base, outAudio_->time_base);
    if (pkt->dts != AV_NOPTS_VALUE) {
        if (lastAudioDts_ != AV_NOPTS_VALUE && pkt->dts <= lastAudioDts_)
            return CONVERT_OK;
        lastAudioDts_ = pkt->dts;
    }
    pkt->stream_index = outAudio_->index;
    pkt->pos = -1;
    int err = av_interleaved_write_frame(oc_.get(), pkt);
    if (err < 0) {
        diag_ = AvError("writing an audio packet", err);
        return CONVERT_ERR_WRITE;
    }
    return CONVERT_OK;
}

int StitchRun::Execute() {
    control_.Report(0, true);
    if (rotation_ != 0 && rotation_ != 90 && rotation_ != 180 && rotation_ != 270) {
        diag_ = "rotation must be 0, 90, 180 or 270";
        return CONVERT_ERR_BAD_ARGUMENTS;
    }
    int rc = OpenInput();
    if (rc != CONVERT_OK)
        return rc;

    int cameraType = 0;
    std::vector<uint8_t> lens;
    std::string why = ReadCalibration(opt_.input, cameraType, lens);
    if (!why.empty()) {
        diag_ = why;
        return CONVERT_ERR_NO_CALIBRATION;
    }
    AVCodecParameters* par = ic_->streams[videoIndex_]->codecpar;
    int outW = 0, outH = 0;
    FisheyeFrameRemapper::OutputSize(par->width, par->height, outW, outH);
    if (outW < 8) {
        diag_ = "the video frame is too small";
        return CONVERT_ERR_NO_CALIBRATION;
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
    std::thread builder([prep, cameraType, lens = std::move(lens), w = par->width, h = par->height, outW, outH,
                         rotation = rotation_] {
        try {
            prep->error = prep->remapper->Prepare(cameraType, lens.data(), lens.size(), w, h, outW, outH, rotation);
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
        diag_ = prep->error;
        return CONVERT_ERR_NO_CALIBRATION;
    }
    remapper_ = prep->remapper;

    if (!output_.Create(opt_.output, diag_))
        return CONVERT_ERR_CREATE_OUTPUT;
    if ((rc = OpenDecoder()) != CONVERT_OK || (rc = OpenEncoderAndOutput()) != CONVERT_OK)
        return rc;

    decoded_.reset(av_frame_alloc());
    remapped_.reset(av_frame_alloc());
    pkt_.reset(av_packet_alloc());
    encPkt_.reset(av_packet_alloc());
    if (!decoded_ || !remapped_ || !pkt_ || !encPkt_) {
        diag_ = "cannot allocate frames";
        return CONVERT_ERR_NO_MEMORY;
    }
    remapped_->format = AV_PIX_FMT_YUV420P;
    remapped_->width = outW;
    remapped_->height = outH;
    if (av_frame_get_buffer(remapped_.get(), 0) < 0) {
        diag_ = "cannot allocate the output frame";
        return CONVERT_ERR_NO_MEMORY;
    }

    // The span on the input's own timeline.
    const int64_t fileStart = ic_->start_time != AV_NOPTS_VALUE ? ic_->start_time : 0;
    startUs_ = fileStart + opt_.startUs;
    const int64_t fileDuration = ic_->duration != AV_NOPTS_VALUE ? ic_->duration : 0;
    int64_t available = fileDuration - opt_.startUs;
    spanUs_ = opt_.durationUs >= 0 ? opt_.durationUs : available;
    if (opt_.durationUs >= 0) {
        endUs_ = startUs_ + opt_.durationUs;
        if (available > 0 && available < spanUs_)
            spanUs_ = available;
    }
    limitUs_ = endUs_;
    if (fileDuration > 0)
        limitUs_ = std::min(limitUs_, fileStart + fileDuration);
    if (opt_.startUs > 0) {
        int err = avformat_seek_file(ic_.get(), -1, INT64_MIN, startUs_, startUs_, 0);
        if (err < 0) {
            diag_ = AvError("seeking to the start", err);
            return CONVERT_ERR_DECODER;
        }
    }

    bool videoDone = false;
    while (!videoDone || (outAudio_ && !audioDone_)) {
        if (control_.StopRequested())
            return CONVERT_ERR_STOPPED;
        control_.Heartbeat();
        int err = av_read_frame(ic_.get(), pkt_.get());
        if (err == AVERROR_EOF)
            break;
        if (err < 0) {
            diag_ = AvError("reading the input", err);
            return CONVERT_ERR_DECODER;
        }
        if (pkt_->stream_index == audioIndex_ && outAudio_) {
            rc = WriteAudio(pkt_.get());
            av_packet_unref(pkt_.get());
            if (rc != CONVERT_OK)
                return rc;
            continue;
        }
        if (pkt_->stream_index != videoIndex_ || videoDone) {
            av_packet_unref(pkt_.get());
            continue;
        }
        err = avcodec_send_packet(dec_.get(), pkt_.get());
        av_packet_unref(pkt_.get());
        if (err < 0 && err != AVERROR(EAGAIN)) {
            diag_ = AvError("decoding the video", err);
            return CONVERT_ERR_DECODER;
        }
        while (!videoDone) {
            err = avcodec_receive_frame(dec_.get(), decoded_.get());
            if (err == AVERROR(EAGAIN))
                break;
            if (err < 0) {
                diag_ = AvError("decoding the video", err);
                return CONVERT_ERR_DECODER;
            }
            bool pastEnd = false;
            rc = HandleVideoFrame(decoded_.get(), pastEnd);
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
        int err = avcodec_send_packet(dec_.get(), nullptr);
        while (err >= 0 || err == AVERROR(EAGAIN)) {
            if (control_.StopRequested())
                return CONVERT_ERR_STOPPED;
            err = avcodec_receive_frame(dec_.get(), decoded_.get());
            if (err < 0)
                break;
            bool pastEnd = false;
            rc = HandleVideoFrame(decoded_.get(), pastEnd);
            av_frame_unref(decoded_.get());
            if (rc != CONVERT_OK)
                return rc;
            if (pastEnd)
                break;
        }
    }
    if (lastFrameIndex_ < 0 && lastVideoPts_ == AV_NOPTS_VALUE) {
        diag_ = "no video frame lies in the requested span";
        return CONVERT_ERR_DECODER;
    }
    if ((rc = EncodeFrame(nullptr)) != CONVERT_OK)
        return rc;
    if (control_.StopRequested())
        return CONVERT_ERR_STOPPED;
    int err = av_write_trailer(oc_.get());
    if (err < 0) {
        diag_ = AvError("finishing the MP4", err);
        return CONVERT_ERR_WRITE;
    }
    if ((err = avio_closep(&oc_->pb)) < 0) {
        diag_ = AvError("closing the output", err);
        return CONVERT_ERR_WRITE;
    }
    std::string boxError = SphericalBoxWriter::InsertInto(output_.TempPath());
    if (!boxError.empty()) {
        diag_ = boxError;
        return CONVERT_ERR_WRITE;
    }
    if (!output_.Commit(diag_))
        return CONVERT_ERR_CREATE_OUTPUT;
    control_.Report(100, true);
    return CONVERT_OK;
}

} // namespace

int VideoStitcher::Run(const StitchOptions& options, int rotation, bool highQuality, std::string& diagnostic) {
    StitchRun run(options, rotation, highQuality, diagnostic);
    return run.Execute();
}

} // namespace orbi::convert
