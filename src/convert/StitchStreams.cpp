#include "convert/StitchStreams.h"

#include "base/Failure.h"
#include "base/Log.h"
#include "calibration/RegularFile.h"

#include "convert/convert.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/spherical.h>
#include <libavutil/stereo3d.h>
}

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

namespace orbi::convert {

using orbi::base::Fail;
namespace {

int Cores() {
    return std::max(1, int(std::thread::hardware_concurrency()));
}

bool AttachEquirectangularSideData(AVStream* st) {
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

} // namespace

int StitchStreams::OpenInput(const std::string& path, std::string& diag) {
    // Regular files only: FFmpeg would wait forever in open() on a FIFO.
    if (RegularFile::Check(path, &diag) != RegularFile::Status::Ok)
        return CONVERT_ERR_INPUT;
    int err = OpenLocalInput(path, ic);
    if (err < 0) {
        return Fail(diag, AvError(("opening " + path).c_str(), err), CONVERT_ERR_INPUT);
    }
    if ((err = avformat_find_stream_info(ic.get(), nullptr)) < 0) {
        return Fail(diag, AvError("reading the stream parameters", err), CONVERT_ERR_INPUT);
    }
    videoIndex = av_find_best_stream(ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoIndex < 0) {
        return Fail(diag, "the input has no video stream", CONVERT_ERR_INPUT);
    }
    audioIndex = av_find_best_stream(ic.get(), AVMEDIA_TYPE_AUDIO, -1, videoIndex, nullptr, 0);
    if (audioIndex < 0)
        audioIndex = -1;
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        if (int(i) != videoIndex && int(i) != audioIndex)
            ic->streams[i]->discard = AVDISCARD_ALL;
    return CONVERT_OK;
}

int StitchStreams::DecoderThreads() {
    return Cores() > 2 ? 2 : 1;
}

int StitchStreams::EncoderSliceThreads() {
    return std::min(2 * Cores(), 16);
}

int StitchStreams::OpenDecoder(std::string& diag) {
    AVStream* st = ic->streams[videoIndex];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        return Fail(diag, "no decoder for the input's video", CONVERT_ERR_DECODER);
    }
    dec.reset(avcodec_alloc_context3(codec));
    if (!dec) {
        return Fail(diag, "cannot allocate the decoder", CONVERT_ERR_NO_MEMORY);
    }
    int err = avcodec_parameters_to_context(dec.get(), st->codecpar);
    if (err < 0) {
        return Fail(diag, AvError("configuring the decoder", err), CONVERT_ERR_DECODER);
    }
    dec->pkt_timebase = st->time_base;
    // A second decoding thread holds pictures of its own (about 11 MB each at 3840x1920); on two
    // cores the encoder and the remap already keep both busy, so it would only add memory.
    dec->thread_count = DecoderThreads();
    dec->thread_type = FF_THREAD_FRAME;
    if ((err = avcodec_open2(dec.get(), codec, nullptr)) < 0) {
        return Fail(diag, AvError("opening the decoder", err), CONVERT_ERR_DECODER);
    }
    return CONVERT_OK;
}

int StitchStreams::OpenEncoderAndOutput(const StitchOptions& opt, bool highQuality, int outW, int outH,
                                        const std::string& tempPath, bool equirectangular,
                                        std::string& diag) {
    AVStream* inV = ic->streams[videoIndex];
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        return Fail(diag, "this FFmpeg has no libx264 encoder", CONVERT_ERR_ENCODER);
    }
    enc.reset(avcodec_alloc_context3(codec));
    if (!enc) {
        return Fail(diag, "cannot allocate the encoder", CONVERT_ERR_NO_MEMORY);
    }
    AVRational inRate = av_guess_frame_rate(ic.get(), inV, nullptr);
    if (inRate.num <= 0 || inRate.den <= 0)
        inRate = {30, 1};
    enc->width = outW;
    enc->height = outH;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->sample_aspect_ratio = {1, 1};
    if (opt.frameRateNum > 0) {
        enc->framerate = {opt.frameRateNum, opt.frameRateDen};
        enc->time_base = {opt.frameRateDen, opt.frameRateNum};
    } else {
        enc->framerate = inRate;
        enc->time_base = inV->time_base;
    }
    if (opt.bitRate > 0)
        enc->bit_rate = opt.bitRate;
    if (opt.refs > 0)
        enc->refs = opt.refs;
    if (opt.bFrames >= 0)
        enc->max_b_frames = opt.bFrames;
    // Slice threads, not libx264's default frame threads: every frame thread keeps a picture of its
    // own in flight with its interpolated planes (about 45 MB at 3840x1920), and libx264 starts 1.5 per
    // core, so memory grew with the cores (650 MB on two). Slice threads share one picture. Slices
    // wait for the slowest at the end of every picture while the decoder and the remap take turns on
    // the same cores; two slices per core keep those waits short (four on two cores took 9.5-9.7 s
    // for a 10 s 3840x1920 clip, three 10.0-10.6 s, six 10.2-10.8 s). More than 16 slices would
    // cost compression for little.
    enc->thread_type = FF_THREAD_SLICE;
    enc->thread_count = EncoderSliceThreads();
    if (!equirectangular) {
        // What the flat video's frames are converted with; players pick the matrix from these.
        enc->colorspace = AVCOL_SPC_BT709;
        enc->color_primaries = AVCOL_PRI_BT709;
        enc->color_trc = AVCOL_TRC_BT709;
        enc->color_range = AVCOL_RANGE_MPEG;
    }

    AVFormatContext* oraw = nullptr;
    int err = avformat_alloc_output_context2(&oraw, nullptr, "mp4", LocalFileUrl(tempPath).c_str());
    if (err < 0) {
        return Fail(diag, AvError("creating the MP4 muxer", err), CONVERT_ERR_WRITE);
    }
    oc.reset(oraw);
    // The muxer writes st3d/sv3d only at this compliance level.
    oc->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
    if (oc->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary* eo = nullptr;
    if (!opt.preset.empty())
        av_dict_set(&eo, "preset", opt.preset.c_str(), 0);
    else if (!highQuality)
        av_dict_set(&eo, "preset", "veryfast", 0);
    if (!opt.profile.empty())
        av_dict_set(&eo, "profile", opt.profile.c_str(), 0);
    if (!highQuality) {
        // Each picture of the rate control's lookahead is held with its quarter-size planes (about
        // 20 MB at 3840x1920). Three instead of the fast presets' ten keep a 3840x1920 job under
        // 400 MB, for about 0.06 dB at these bitrates. High quality keeps its preset's lookahead.
        av_dict_set(&eo, "rc-lookahead", std::to_string(kFastLookahead).c_str(), 0);
    }
    // The lookahead's output buffer (by default as deep as the threads) only adds pictures.
    av_dict_set(&eo, "x264-params", "sync-lookahead=0", 0);
    err = avcodec_open2(enc.get(), codec, &eo);
    av_dict_free(&eo);
    if (err < 0) {
        return Fail(diag, AvError("opening the H.264 encoder", err), CONVERT_ERR_ENCODER);
    }

    outVideo = avformat_new_stream(oc.get(), nullptr);
    if (!outVideo || avcodec_parameters_from_context(outVideo->codecpar, enc.get()) < 0) {
        return Fail(diag, "cannot add the video stream", CONVERT_ERR_NO_MEMORY);
    }
    outVideo->time_base = enc->time_base;
    outVideo->avg_frame_rate = enc->framerate;
    if (equirectangular && !AttachEquirectangularSideData(outVideo)) {
        return Fail(diag, "cannot attach the spherical side data", CONVERT_ERR_NO_MEMORY);
    }
    if (audioIndex >= 0) {
        AVStream* inA = ic->streams[audioIndex];
        if (avformat_query_codec(oc->oformat, inA->codecpar->codec_id, FF_COMPLIANCE_NORMAL) == 1) {
            outAudio = avformat_new_stream(oc.get(), nullptr);
            if (!outAudio || avcodec_parameters_copy(outAudio->codecpar, inA->codecpar) < 0) {
                return Fail(diag, "cannot add the audio stream", CONVERT_ERR_NO_MEMORY);
            }
            outAudio->codecpar->codec_tag = 0;
            outAudio->time_base = inA->time_base;
            av_dict_copy(&outAudio->metadata, inA->metadata, 0);
        } else {
            orbi::base::Log::printf(orbi::base::LogCategory::kConvert, orbi::base::LogLevel::Warning,
                                    "the input's audio (%s) cannot be stored in MP4 unchanged; "
                                    "the output has no sound\n",
                                    avcodec_get_name(inA->codecpar->codec_id));
            audioIndex = -1;
        }
    }
    if ((err = avio_open(&oc->pb, LocalFileUrl(tempPath).c_str(), AVIO_FLAG_WRITE)) < 0) {
        return Fail(diag, AvError("opening the output", err), CONVERT_ERR_CREATE_OUTPUT);
    }
    AVDictionary* muxerOptions = FastStartMuxerOptions();
    err = avformat_write_header(oc.get(), &muxerOptions);
    av_dict_free(&muxerOptions);
    if (err < 0) {
        return Fail(diag, AvError("writing the MP4 header", err), CONVERT_ERR_WRITE);
    }
    return CONVERT_OK;
}

} // namespace orbi::convert
