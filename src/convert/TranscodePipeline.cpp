/*
 * Converts one local media file to a chosen container and chosen codecs with FFmpeg. Run calls the
 * open steps, Pump and Finish in a fixed order and stops at the first that returns false. Each of
 * them records its reason through Failed, and a stop is seen through Stopped, which latches the
 * answer of the keepGoing callback. Pictures go from the decoder through an optional filter graph
 * (deinterlacing, burnt-in subtitles) to PlaceFrame, which puts each one on a grid of output slots
 * at the chosen rate, scales it and encodes it. Sound goes from the decoder through a resampler
 * into a sample queue and leaves it in encoder-sized frames. Encode serves both streams with one
 * shared output packet and writes through the interleaving muxer.
 */
#include "convert/TranscodePipeline.h"

#include "base/Log.h"
#include "calibration/RegularFile.h"
#include "calibration/StitchedFile.h"
#include "convert/SphericalBoxWriter.h"
#include "convert/StitchStreams.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/spherical.h>
#include <libavutil/stereo3d.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace orbi::convert {

namespace {

// Repeats filling a gap of a requested frame rate are capped, so that a damaged timestamp far in
// the future cannot make the job write for hours.
constexpr int64_t kMaxRepeats = 1000;

int Even(double v) {
    const int n = std::max(2, int(std::lround(v)));
    return n - (n % 2);
}

// Copies the stream's side data of one type into an owned vector, so it outlives the input
// context. The vector is empty when the stream has none.
std::vector<uint8_t> SideData(const AVStream* st, AVPacketSideDataType type) {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(st, type, &size);
    return data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
}

// On success the stream owns the av_malloc'd copy. On failure the copy is freed here, so nothing
// leaks either way.
bool AddSideData(AVStream* st, AVPacketSideDataType type, const std::vector<uint8_t>& bytes) {
    auto* copy = static_cast<uint8_t*>(av_malloc(bytes.size()));
    if (!copy)
        return false;
    std::memcpy(copy, bytes.data(), bytes.size());
    if (av_stream_add_side_data(st, type, copy, bytes.size()) < 0) {
        av_free(copy);
        return false;
    }
    return true;
}

// Search order follows `wanted`, not the codec's list, so the preferred format wins even when the
// codec lists it later. A codec that lists no formats gets YUV420P, and one that has none of the
// wanted formats gets its first listed format.
AVPixelFormat PickPixelFormat(const AVCodec* codec) {
    if (!codec->pix_fmts)
        return AV_PIX_FMT_YUV420P;
    // Motion JPEG takes full-range pictures; limited range there is non-standard.
    const AVPixelFormat wanted[] = {codec->id == AV_CODEC_ID_MJPEG ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P,
                                    AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P};
    for (AVPixelFormat w : wanted)
        for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
            if (*f == w)
                return *f;
    return codec->pix_fmts[0];
}

// Chooses the supported rate nearest to `wanted`, and a tie keeps the earlier one. For example,
// with {48000, 44100, 32000} and 22050 wanted, the result is 32000. The list ends at 0, and a
// codec without a list takes `wanted` unchanged.
int PickSampleRate(const AVCodec* codec, int wanted) {
    if (!codec->supported_samplerates)
        return wanted;
    int best = codec->supported_samplerates[0];
    for (const int* r = codec->supported_samplerates; *r != 0; ++r)
        if (std::abs(*r - wanted) < std::abs(best - wanted))
            best = *r;
    return best;
}

// Chooses the codec's layout whose channel count is nearest to `channels`, in a list that ends at
// a layout with zero channels. Asking for 6 among mono and stereo gives stereo. With no list, or
// when the copy fails, the default layout for `channels` is used.
void PickLayout(const AVCodec* codec, int channels, AVChannelLayout& out) {
    if (codec->ch_layouts) {
        const AVChannelLayout* best = &codec->ch_layouts[0];
        for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels != 0; ++l)
            if (std::abs(l->nb_channels - channels) < std::abs(best->nb_channels - channels))
                best = l;
        if (av_channel_layout_copy(&out, best) == 0)
            return;
    }
    av_channel_layout_default(&out, channels);
}

// Any type other than video is named sound.
const char* MediaName(AVMediaType type) {
    return type == AVMEDIA_TYPE_VIDEO ? "video" : "sound";
}

} // namespace

// Only stores the options and callbacks. Nothing is opened until Run.
TranscodePipeline::TranscodePipeline(const TranscodeOptions& options, KeepGoing keepGoing,
                                     ProgressFn progress)
    : opt_(options), keepGoing_(std::move(keepGoing)), progress_(std::move(progress)) {}

// Frees the two handles held as raw pointers; both calls accept null, so a run that never opened
// sound is fine.
TranscodePipeline::~TranscodePipeline() {
    av_audio_fifo_free(fifo_);
    swr_free(&swr_);
}

// Precedence is scale first, then both sizes, then one size with the source's aspect kept, else
// the source size. For example, 1920x1080 with width 1280 gives a height of 1280*1080/1920 = 720,
// and a scale of 0.33 gives 634x356. std::max(1, …) keeps a zero source size from dividing by
// zero.
void TranscodePipeline::OutputSize(int srcW, int srcH, double scale, int width, int height, int& outW,
                                   int& outH) {
    if (scale > 0) {
        outW = Even(srcW * scale);
        outH = Even(srcH * scale);
    } else if (width > 0 && height > 0) {
        outW = Even(width);
        outH = Even(height);
    } else if (width > 0) {
        outW = Even(width);
        outH = Even(double(width) * srcH / std::max(1, srcW));
    } else if (height > 0) {
        outH = Even(height);
        outW = Even(double(height) * srcW / std::max(1, srcH));
    } else {
        outW = Even(srcW);
        outH = Even(srcH);
    }
}

// Returns false so callers can write `return Failed(...)`. A later call overwrites an earlier
// message, so the last reason recorded is the one reported.
bool TranscodePipeline::Failed(std::string why) {
    error_ = std::move(why);
    return false;
}

// Once keepGoing_ has answered false, the answer sticks and the callback is not called again. This
// lets several layers check for a stop cheaply and agree on it.
bool TranscodePipeline::Stopped() {
    if (!stopped_ && !keepGoing_())
        stopped_ = true;
    return stopped_;
}

// The steps short-circuit, and each needs what the earlier ones set up: streams, contexts, the
// open file, then packets.
TranscodeResult TranscodePipeline::Run() {
    TranscodeResult r;
    const bool ok =
        OpenInput() && OpenOutput() && OpenVideo() && OpenAudio() && WriteHeader() && Pump() && Finish();
    r.framesIn = framesIn_;
    r.framesOut = videoPackets_;
    // The 360 flag is reported only for a finished job that had the metadata and wrote a video
    // stream.
    r.spherical = ok && !spherical_.empty() && vOut_ != nullptr;
    // A stop takes precedence over a failure recorded on the way out, and both a finished job and
    // a stopped one report an empty error.
    r.outcome = ok ? TranscodeResult::Outcome::Done
                   : (stopped_ ? TranscodeResult::Outcome::Stopped : TranscodeResult::Outcome::Failed);
    r.error = ok || stopped_ ? std::string() : error_;
    return r;
}

bool TranscodePipeline::OpenInput() {
    // A reason set in the options makes the job fail at once, before any file is touched.
    if (!opt_.refusal.empty())
        return Failed(opt_.refusal);
    std::string why;
    if (opt_.burnSubtitles && !opt_.subtitleFile.empty() &&
        RegularFile::Check(opt_.subtitleFile, &why) != RegularFile::Status::Ok)
        return Failed("opening the subtitle file: " + why);
    // Regular files only: FFmpeg would wait forever in open() on a FIFO.
    if (RegularFile::Check(opt_.input, &why) != RegularFile::Status::Ok)
        return Failed("opening the source: " + why);
    // From here the times are in each stream's time base, while the container's start and duration
    // below are in AV_TIME_BASE microseconds.
    int err = OpenLocalInput(opt_.input, ic_);
    if (err < 0)
        return Failed(AvError("opening the source", err));
    if ((err = avformat_find_stream_info(ic_.get(), nullptr)) < 0)
        return Failed(AvError("reading the source's streams", err));
    // Video is looked for only when a video encoder is named. A negative error code from
    // av_find_best_stream is clamped to -1, which means "none" throughout.
    if (!opt_.videoEncoder.empty())
        vIn_ = std::max(-1, av_find_best_stream(ic_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0));
    if (vIn_ >= 0 && (ic_->streams[vIn_]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        vIn_ = -1; // a cover picture is not a video
    // The sound stream is chosen with the video stream as its related stream, so it is the sound
    // that belongs to that picture.
    if (!opt_.audioEncoder.empty())
        aIn_ = std::max(-1, av_find_best_stream(ic_.get(), AVMEDIA_TYPE_AUDIO, -1, vIn_, nullptr, 0));
    if (vIn_ < 0 && aIn_ < 0)
        return Failed(
            "reading the source's streams: nothing to convert (no video or sound of the kind chosen)");
    // The demuxer drops packets of every other stream, so Pump sees only the two chosen ones.
    for (unsigned i = 0; i < ic_->nb_streams; ++i)
        if (int(i) != vIn_ && int(i) != aIn_)
            ic_->streams[i]->discard = AVDISCARD_ALL;
    if (opt_.burnSubtitles && vIn_ < 0)
        return Failed("burning in the subtitles: the source has no video");
    if (opt_.burnSubtitles && opt_.subtitleFile.empty()) {
        // The renderer reads the source's first subtitle stream; it draws text subtitles only.
        const AVStream* sub = nullptr;
        for (unsigned i = 0; i < ic_->nb_streams && !sub; ++i)
            if (ic_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE)
                sub = ic_->streams[i];
        if (!sub)
            return Failed("burning in the subtitles: the source has no subtitle stream and no subtitle file "
                          "was chosen");
        const AVCodecDescriptor* d = avcodec_descriptor_get(sub->codecpar->codec_id);
        if (!d || !(d->props & AV_CODEC_PROP_TEXT_SUB))
            return Failed(std::string("burning in the subtitles: the source's ") +
                          avcodec_get_name(sub->codecpar->codec_id) +
                          " subtitles are pictures, only text subtitles can be burnt in");
    }
    // A missing start time counts as 0. A missing duration also becomes 0, and then ReportVideo
    // gives no progress until Finish reports 100.
    startUs_ = ic_->start_time != AV_NOPTS_VALUE ? ic_->start_time : 0;
    durationUs_ = ic_->duration != AV_NOPTS_VALUE ? ic_->duration : 0;

    if (vIn_ >= 0) {
        const AVStream* st = ic_->streams[vIn_];
        spherical_ = SideData(st, AV_PKT_DATA_SPHERICAL);
        stereo_ = SideData(st, AV_PKT_DATA_STEREO3D);
        // A stitched file without its own 360 metadata gets a freshly allocated equirectangular
        // mapping, whose bytes are kept as they would come from a stream.
        if (spherical_.empty() && IsStitchedFile(opt_.input) == 1) {
            size_t size = 0;
            AVSphericalMapping* map = av_spherical_alloc(&size);
            if (!map)
                return Failed("reading the 360 metadata: out of memory");
            map->projection = AV_SPHERICAL_EQUIRECTANGULAR;
            const auto* bytes = reinterpret_cast<const uint8_t*>(map);
            spherical_.assign(bytes, bytes + size);
            av_free(map);
        }
        // When the mapping has no stereo layout, a monoscopic (2D) one is added, so OpenVideo
        // always attaches the two together.
        if (!spherical_.empty() && stereo_.empty()) {
            AVStereo3D* s = av_stereo3d_alloc();
            if (!s)
                return Failed("reading the 360 metadata: out of memory");
            s->type = AV_STEREO3D_2D;
            const auto* bytes = reinterpret_cast<const uint8_t*>(s);
            stereo_.assign(bytes, bytes + sizeof(AVStereo3D));
            av_free(s);
        }
    }
    return true;
}

// Runs after OpenInput, so spherical_ is already known when the compliance level is set.
bool TranscodePipeline::OpenOutput() {
    AVFormatContext* raw = nullptr;
    const int err =
        avformat_alloc_output_context2(&raw, nullptr, opt_.muxer.c_str(), LocalFileUrl(opt_.output).c_str());
    if (err < 0 || !raw)
        return Failed(AvError(("creating the " + opt_.muxer + " muxer").c_str(),
                              err < 0 ? err : AVERROR_MUXER_NOT_FOUND));
    oc_.reset(raw);
    // Only these two muxers get to keep the sound encoder's negative-time priming packets (see
    // Encode).
    editLists_ = opt_.muxer == "mp4" || opt_.muxer == "mov";
    // The MP4 muxer writes st3d/sv3d only at this compliance level.
    if (!spherical_.empty())
        oc_->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
    return true;
}

// Opens the video decoder and encoder, adds the output video stream and allocates the picture
// buffers. Nothing is done when no video stream was chosen.
bool TranscodePipeline::OpenVideo() {
    if (vIn_ < 0)
        return true;
    AVStream* in = ic_->streams[vIn_];
    const AVCodec* decoder = avcodec_find_decoder(in->codecpar->codec_id);
    if (!decoder)
        return Failed(std::string("opening the video decoder: no decoder for ") +
                      avcodec_get_name(in->codecpar->codec_id));
    vDec_.reset(avcodec_alloc_context3(decoder));
    if (!vDec_)
        return Failed("opening the video decoder: out of memory");
    int err = avcodec_parameters_to_context(vDec_.get(), in->codecpar);
    if (err < 0)
        return Failed(AvError("opening the video decoder", err));
    // With the packet time base set, decoded frames carry times in the source stream's base, which
    // PlaceFrame relies on.
    vDec_->pkt_timebase = in->time_base;
    vDec_->thread_count = StitchStreams::DecoderThreads();
    vDec_->thread_type = FF_THREAD_FRAME;
    if ((err = avcodec_open2(vDec_.get(), decoder, nullptr)) < 0)
        return Failed(AvError("opening the video decoder", err));

    const AVCodec* codec = avcodec_find_encoder_by_name(opt_.videoEncoder.c_str());
    if (!codec)
        return Failed("opening the video encoder: this FFmpeg has no " + opt_.videoEncoder + " encoder");
    if (avformat_query_codec(oc_->oformat, codec->id, oc_->strict_std_compliance) == 0)
        return Failed(std::string("opening the video encoder: the ") + oc_->oformat->name +
                      " container cannot hold " + avcodec_get_name(codec->id) + " video");
    // Without a requested rate the source's guessed rate is used, falling back to 25 per second
    // when it is unknown or invalid.
    AVRational source = av_guess_frame_rate(ic_.get(), in, nullptr);
    if (source.num <= 0 || source.den <= 0)
        source = {25, 1};
    // A requested rate is turned into a fraction with a denominator of at most 100000, so 29.97
    // becomes 2997/100.
    rate_ = opt_.frameRate > 0 ? av_d2q(opt_.frameRate, 100000) : source;
    OutputSize(in->codecpar->width, in->codecpar->height, opt_.scale, opt_.width, opt_.height, outW_, outH_);

    vEnc_.reset(avcodec_alloc_context3(codec));
    if (!vEnc_)
        return Failed("opening the video encoder: out of memory");
    vEnc_->width = outW_;
    vEnc_->height = outH_;
    vEnc_->pix_fmt = PickPixelFormat(codec);
    // With a time base of one step of the rate, a packet's pts is simply its slot number on the
    // grid.
    vEnc_->time_base = av_inv_q(rate_);
    vEnc_->framerate = rate_;
    vEnc_->sample_aspect_ratio = {1, 1};
    if (opt_.videoBitRate > 0)
        vEnc_->bit_rate = opt_.videoBitRate;
    // Containers that keep codec headers apart need the encoder to put them in extradata instead
    // of in the stream.
    if (oc_->oformat->flags & AVFMT_GLOBALHEADER)
        vEnc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* eo = nullptr;
    if (codec->id == AV_CODEC_ID_VP8) {
        // libvpx's defaults take about real time even for small pictures; this is several times
        // faster for a small loss.
        av_dict_set(&eo, "deadline", "good", 0);
        av_dict_set(&eo, "cpu-used", "5", 0);
        // The thread count is the core count, kept between 1 and 8.
        vEnc_->thread_count = std::min(8, std::max(1, int(std::thread::hardware_concurrency())));
    }
    if (codec->id == AV_CODEC_ID_H264) {
        // As the stitcher: slice threads share one picture, so memory does not grow with the cores.
        av_dict_set(&eo, "preset", "veryfast", 0);
        vEnc_->thread_type = FF_THREAD_SLICE;
        vEnc_->thread_count = StitchStreams::EncoderSliceThreads();
    }
    err = avcodec_open2(vEnc_.get(), codec, &eo);
    av_dict_free(&eo);
    if (err < 0)
        return Failed(AvError(("opening the " + opt_.videoEncoder + " encoder at " + std::to_string(outW_) +
                               "x" + std::to_string(outH_))
                                  .c_str(),
                              err));
    // The parameters are copied after the encoder is open, so the stream gets the extradata the
    // encoder produced.
    vOut_ = avformat_new_stream(oc_.get(), nullptr);
    if (!vOut_ || avcodec_parameters_from_context(vOut_->codecpar, vEnc_.get()) < 0)
        return Failed("adding the video stream: out of memory");
    vOut_->time_base = vEnc_->time_base;
    vOut_->avg_frame_rate = rate_;
    vOut_->r_frame_rate = rate_;
    // The 360 metadata goes on the output stream as side data; both parts must be added or the
    // step fails.
    if (!spherical_.empty() && (!AddSideData(vOut_, AV_PKT_DATA_SPHERICAL, spherical_) ||
                                !AddSideData(vOut_, AV_PKT_DATA_STEREO3D, stereo_)))
        return Failed("adding the 360 metadata: out of memory");
    decoded_.reset(av_frame_alloc());
    filtered_.reset(av_frame_alloc());
    scaled_.reset(av_frame_alloc());
    if (!decoded_ || !filtered_ || !scaled_)
        return Failed("opening the video: out of memory");
    // One buffer at the output size and format is allocated once and reused for every scaled
    // picture.
    scaled_->format = vEnc_->pix_fmt;
    scaled_->width = outW_;
    scaled_->height = outH_;
    if (av_frame_get_buffer(scaled_.get(), 0) < 0)
        return Failed("opening the video: out of memory");
    return true;
}

// Opens the sound decoder and encoder, adds the output sound stream and sets up the sample queue.
// Nothing is done when no sound stream was chosen.
bool TranscodePipeline::OpenAudio() {
    if (aIn_ < 0)
        return true;
    AVStream* in = ic_->streams[aIn_];
    const AVCodec* decoder = avcodec_find_decoder(in->codecpar->codec_id);
    if (!decoder)
        return Failed(std::string("opening the sound decoder: no decoder for ") +
                      avcodec_get_name(in->codecpar->codec_id));
    aDec_.reset(avcodec_alloc_context3(decoder));
    if (!aDec_)
        return Failed("opening the sound decoder: out of memory");
    int err = avcodec_parameters_to_context(aDec_.get(), in->codecpar);
    if (err < 0 || (err = avcodec_open2(aDec_.get(), decoder, nullptr)) < 0)
        return Failed(AvError("opening the sound decoder", err));
    aDec_->pkt_timebase = in->time_base;

    const AVCodec* codec = avcodec_find_encoder_by_name(opt_.audioEncoder.c_str());
    if (!codec)
        return Failed("opening the sound encoder: this FFmpeg has no " + opt_.audioEncoder + " encoder");
    if (avformat_query_codec(oc_->oformat, codec->id, oc_->strict_std_compliance) == 0)
        return Failed(std::string("opening the sound encoder: the ") + oc_->oformat->name +
                      " container cannot hold " + avcodec_get_name(codec->id) + " sound");
    aEnc_.reset(avcodec_alloc_context3(codec));
    if (!aEnc_)
        return Failed("opening the sound encoder: out of memory");
    // The encoder's first listed sample format is used, or signed 16-bit when the encoder lists
    // none. The resampler later converts every decoded frame to it.
    aEnc_->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    aEnc_->sample_rate = PickSampleRate(codec, opt_.sampleRate > 0 ? opt_.sampleRate : 44100);
    // At least one channel is asked for, even when the options give 0.
    PickLayout(codec, std::max(1, opt_.channels), aEnc_->ch_layout);
    // A time base of one sample lets the sound pts count samples (see nextAudioPts_).
    aEnc_->time_base = {1, aEnc_->sample_rate};
    if (opt_.audioBitRate > 0)
        aEnc_->bit_rate = opt_.audioBitRate;
    if (oc_->oformat->flags & AVFMT_GLOBALHEADER)
        aEnc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((err = avcodec_open2(aEnc_.get(), codec, nullptr)) < 0)
        return Failed(AvError(("opening the " + opt_.audioEncoder + " encoder").c_str(), err));
    // Encoders with no fixed frame size report 0, and the queue then hands them chunks of 1024
    // samples.
    audioFrameSize_ = aEnc_->frame_size > 0 ? aEnc_->frame_size : 1024;
    aOut_ = avformat_new_stream(oc_.get(), nullptr);
    if (!aOut_ || avcodec_parameters_from_context(aOut_->codecpar, aEnc_.get()) < 0)
        return Failed("adding the sound stream: out of memory");
    aOut_->time_base = aEnc_->time_base;
    // The queue starts with room for one frame; av_audio_fifo_write grows it as needed.
    fifo_ = av_audio_fifo_alloc(aEnc_->sample_fmt, aEnc_->ch_layout.nb_channels, audioFrameSize_);
    converted_.reset(av_frame_alloc());
    if (!fifo_ || !converted_)
        return Failed("opening the sound: out of memory");
    return true;
}

// The file is opened only now, after both streams have been added, so a failure while opening
// leaves no file behind.
bool TranscodePipeline::WriteHeader() {
    int err = avio_open(&oc_->pb, LocalFileUrl(opt_.output).c_str(), AVIO_FLAG_WRITE);
    if (err < 0)
        return Failed(AvError("opening the output file", err));
    // The header may rewrite each stream's time_base, so Encode rescales every packet to it.
    // Options the muxer did not use stay in `mo` and are freed here.
    AVDictionary* mo = std::string(oc_->oformat->name) == "mp4" ? FastStartMuxerOptions() : nullptr;
    err = avformat_write_header(oc_.get(), &mo);
    av_dict_free(&mo);
    if (err < 0)
        return Failed(AvError("writing the container's header", err));
    // These packets are used only by Pump and Encode, which run after this step.
    pkt_.reset(av_packet_alloc());
    encoded_.reset(av_packet_alloc());
    if (!pkt_ || !encoded_)
        return Failed("out of memory");
    return true;
}

// Reads the source packet by packet until its end, a stop or an error, and then drains both
// decoders.
bool TranscodePipeline::Pump() {
    // A stop is checked before each packet, so it is seen between two packets.
    while (!Stopped()) {
        const int err = av_read_frame(ic_.get(), pkt_.get());
        if (err == AVERROR_EOF)
            break;
        if (err < 0)
            return Failed(AvError("reading the source", err));
        bool ok = true;
        if (pkt_->stream_index == vIn_)
            ok = DecodeVideo(pkt_.get());
        else if (pkt_->stream_index == aIn_)
            ok = DecodeAudio(pkt_.get());
        // The packet is unreferenced on every path, so pkt_ can be reused for the next read.
        av_packet_unref(pkt_.get());
        if (!ok)
            return false;
    }
    // A stopped job skips the drain, and Run then reports it as stopped.
    if (stopped_)
        return false;
    // The decoders' last pictures and samples.
    return (vIn_ < 0 || DecodeVideo(nullptr)) && (aIn_ < 0 || DecodeAudio(nullptr));
}

// With a null packet this puts the decoder into drain mode, and the loop below empties it.
bool TranscodePipeline::DecodeVideo(const AVPacket* pkt) {
    int err = avcodec_send_packet(vDec_.get(), pkt);
    if (err == AVERROR_INVALIDDATA) {
        // A damaged packet costs its picture, not the job.
        orbi::base::Log::printf(orbi::base::LogCategory::kConvert, orbi::base::LogLevel::Warning,
                                "transcoding: skipping a damaged video packet\n");
        return true;
    }
    // EAGAIN and EOF on sending are not errors here. The loop below still receives whatever the
    // decoder holds, and EOF comes from repeating a drain.
    if (err < 0 && err != AVERROR(EAGAIN) && err != AVERROR_EOF)
        return Failed(AvError("decoding the video", err));
    while (true) {
        err = avcodec_receive_frame(vDec_.get(), decoded_.get());
        // At the decoder's end, a live filter graph is flushed with a null frame so its buffered
        // pictures come out too.
        if (err == AVERROR_EOF && Filtering())
            return FilterFrame(nullptr); // the pictures the filters still hold
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF)
            return true;
        if (err < 0)
            return Failed(AvError("decoding the video", err));
        ++framesIn_;
        const bool ok = Filtering() ? FilterFrame(decoded_.get()) : PlaceFrame(decoded_.get());
        av_frame_unref(decoded_.get());
        // A stop is checked after each picture only while real packets are fed, so a drain runs to
        // its end. A stop turns an otherwise good result into false.
        if (!ok || (pkt && Stopped()))
            return ok && !stopped_;
    }
}

// Built from the first decoded picture, because the source's pixel format, size and aspect are
// only known once a frame exists.
bool TranscodePipeline::OpenFilters(const AVFrame* first) {
    const AVStream* in = ic_->streams[vIn_];
    graph_.reset(avfilter_graph_alloc());
    if (!graph_)
        return Failed("filtering the video: out of memory");
    filterIn_ = avfilter_graph_alloc_filter(graph_.get(), avfilter_get_by_name("buffer"), "in");
    AVBufferSrcParameters* par = av_buffersrc_parameters_alloc();
    if (!filterIn_ || !par) {
        av_free(par);
        return Failed("filtering the video: out of memory");
    }
    par->format = first->format;
    par->width = first->width;
    par->height = first->height;
    par->time_base = in->time_base;
    par->frame_rate = rate_;
    // An unknown sample aspect is passed as square.
    par->sample_aspect_ratio =
        first->sample_aspect_ratio.num > 0 ? first->sample_aspect_ratio : AVRational{1, 1};
    int err = av_buffersrc_parameters_set(filterIn_, par);
    av_free(par);
    if (err < 0 || (err = avfilter_init_str(filterIn_, nullptr)) < 0)
        return Failed(AvError("filtering the video", err));
    if ((err = avfilter_graph_create_filter(&filterOut_, avfilter_get_by_name("buffersink"), "out", nullptr,
                                            nullptr, graph_.get())) < 0)
        return Failed(AvError("filtering the video", err));

    AVFilterContext* last = filterIn_;
    if (opt_.deinterlace) {
        // One picture per picture (send_frame), every picture (deint=all): the frame count stays.
        AVFilterContext* yadif = nullptr;
        const AVFilter* f = avfilter_get_by_name("yadif");
        if (!f)
            return Failed("deinterlacing the video: this FFmpeg has no yadif filter");
        if ((err = avfilter_graph_create_filter(&yadif, f, "deinterlace",
                                                "mode=send_frame:parity=auto:deint=all", nullptr,
                                                graph_.get())) < 0 ||
            (err = avfilter_link(last, 0, yadif, 0)) < 0)
            return Failed(AvError("deinterlacing the video", err));
        last = yadif;
    }
    if (opt_.burnSubtitles) {
        const AVFilter* f = avfilter_get_by_name("subtitles");
        if (!f)
            return Failed("burning in the subtitles: this FFmpeg has no subtitles filter (libass)");
        AVFilterContext* subs = avfilter_graph_alloc_filter(graph_.get(), f, "subtitles");
        if (!subs)
            return Failed("burning in the subtitles: out of memory");
        // Set as an option, not written into a filter description, so no character of the name has
        // a meaning; through the file protocol, so the name is never read as another protocol.
        const std::string& file = opt_.subtitleFile.empty() ? opt_.input : opt_.subtitleFile;
        if ((err = av_opt_set(subs, "filename", LocalFileUrl(file).c_str(), AV_OPT_SEARCH_CHILDREN)) < 0 ||
            (err = avfilter_init_str(subs, nullptr)) < 0)
            return Failed(AvError(("burning in the subtitles of " + file).c_str(), err));
        if ((err = avfilter_link(last, 0, subs, 0)) < 0)
            return Failed(AvError("burning in the subtitles", err));
        last = subs;
    }
    if ((err = avfilter_link(last, 0, filterOut_, 0)) < 0 ||
        (err = avfilter_graph_config(graph_.get(), nullptr)) < 0)
        return Failed(AvError("filtering the video", err));
    // A subtitle file's times count from the start of the picture; the source's own subtitles share
    // the picture's timeline, start offset included.
    filterOffset_ = opt_.subtitleFile.empty() ? 0 : av_rescale_q(startUs_, AV_TIME_BASE_Q, in->time_base);
    return true;
}

// Feeds one decoded picture, or null to flush, through the filter graph and passes each picture
// that comes out to PlaceFrame.
bool TranscodePipeline::FilterFrame(AVFrame* frame) {
    if (frame && !graph_ && !OpenFilters(frame))
        return false;
    // A flush when no picture was ever decoded has no graph to flush.
    if (!graph_)
        return true; // no picture was decoded at all
    if (frame) {
        const int64_t ts =
            frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        frame->pts = ts != AV_NOPTS_VALUE ? ts - filterOffset_ : AV_NOPTS_VALUE;
        frame->best_effort_timestamp = frame->pts;
        // The last positive packet duration is kept and stamped on every filtered picture, since
        // PlaceFrame uses it to find where the video ends.
        if (frame->pkt_duration > 0)
            filterDuration_ = frame->pkt_duration;
    }
    int err = av_buffersrc_add_frame_flags(filterIn_, frame, 0);
    if (err < 0)
        return Failed(AvError("filtering the video", err));
    while (true) {
        err = av_buffersink_get_frame(filterOut_, filtered_.get());
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF)
            return true;
        if (err < 0)
            return Failed(AvError("filtering the video", err));
        // The deinterlacer halves the time base; the times go back to the stream's own.
        if (filtered_->pts != AV_NOPTS_VALUE)
            filtered_->pts = av_rescale_q(filtered_->pts, av_buffersink_get_time_base(filterOut_),
                                          ic_->streams[vIn_]->time_base) +
                             filterOffset_;
        filtered_->best_effort_timestamp = filtered_->pts;
        filtered_->pkt_duration = filterDuration_;
        // PlaceFrame sees the same timestamps as an unfiltered picture would, so both paths share
        // the slot arithmetic.
        const bool ok = PlaceFrame(filtered_.get());
        av_frame_unref(filtered_.get());
        if (!ok)
            return false;
    }
}

// Turns a picture's time into a slot on the output grid, scales it into scaled_ and sends it,
// filling skipped slots when a rate was requested.
bool TranscodePipeline::PlaceFrame(AVFrame* frame) {
    const AVStream* in = ic_->streams[vIn_];
    int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    int64_t slot = lastSlot_ + 1;
    if (ts != AV_NOPTS_VALUE) {
        // The time is taken in microseconds from the source's start, so the first picture lands
        // near slot 0 whatever the start time is.
        const int64_t us = av_rescale_q(ts, in->time_base, AV_TIME_BASE_Q) - startUs_;
        // Without a packet duration the picture is taken to last one step: at 30000/1001 that is
        // 1000000*1001/30000, or 33367 µs.
        const int64_t lasts = frame->pkt_duration > 0
                                  ? av_rescale_q(frame->pkt_duration, in->time_base, AV_TIME_BASE_Q)
                                  : av_rescale(1000000, rate_.den, rate_.num);
        videoEndUs_ = std::max(videoEndUs_, us + lasts);
        // The slot is the nearest step, with a slight pull downwards so that rounding error or an
        // exact half does not push a picture one slot late. At 25 per second, 1,000,000 µs gives x
        // = 25 and slot 25, while 1,020,000 µs gives x = 25.5 and still slot 25.
        const double x = double(us) * rate_.num / (double(rate_.den) * 1e6);
        // A picture with no timestamp takes the slot after the last one written.
        slot = int64_t(std::floor(x + 0.5 - 1e-3));
    }
    // Pictures that arrive faster than the grid rate are thinned here, because only the first for
    // each slot is kept.
    if (slot <= lastSlot_)
        return true; // that time is taken: a frame is never written twice
    // last_ is a clone that shares scaled_'s buffers, so making scaled_ writable copies them
    // first; otherwise scaling would overwrite the picture kept for repeats.
    if (!scaled_ || av_frame_make_writable(scaled_.get()) < 0)
        return Failed("scaling the video: out of memory");
    // The cached context is reused while the input's size and format stay the same and rebuilt
    // when they change partway through.
    sws_.reset(sws_getCachedContext(sws_.release(), frame->width, frame->height, AVPixelFormat(frame->format),
                                    outW_, outH_, AVPixelFormat(scaled_->format), SWS_BICUBIC, nullptr,
                                    nullptr, nullptr));
    if (!sws_)
        return Failed("scaling the video: the picture format cannot be converted");
    sws_scale(sws_.get(), frame->data, frame->linesize, 0, frame->height, scaled_->data, scaled_->linesize);
    // A requested rate repeats the last picture into empty slots, so the steps stay constant.
    if (opt_.frameRate > 0 && last_) {
        for (int64_t s = lastSlot_ + 1; s < slot && s <= lastSlot_ + kMaxRepeats; ++s)
            if (!SendVideo(last_.get(), s))
                return false;
    }
    if (!SendVideo(scaled_.get(), slot))
        return false;
    // The clone holds the latest picture for filling gaps here and in Finish.
    last_.reset(av_frame_clone(scaled_.get()));
    lastSlot_ = slot;
    ReportVideo(slot);
    return true;
}

// The same frame object may be sent again for other slots, so pts is rewritten each time. The
// picture type is cleared so the encoder chooses one itself. framesSent_ is compared with the
// packets written in Finish.
bool TranscodePipeline::SendVideo(AVFrame* frame, int64_t slot) {
    frame->pts = slot;
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    ++framesSent_;
    return Encode(vEnc_.get(), vOut_, frame);
}

// Progress is the end of the slot's step against the source duration. For example, slot 249 at 25
// per second reaches 10 s, which is 25% of a 40 s source. Only a change of the whole percentage is
// reported.
void TranscodePipeline::ReportVideo(int64_t slot) {
    if (durationUs_ <= 0 || !progress_)
        return;
    const double doneUs = double(slot + 1) * rate_.den * 1e6 / rate_.num;
    const int percent = std::clamp(int(100.0 * doneUs / double(durationUs_)), 0, 100);
    if (percent != lastPercent_) {
        lastPercent_ = percent;
        progress_(percent);
    }
}

// Decodes one sound packet, or drains the decoder on null, and queues the samples. On the
// decoder's end it flushes the resampler, the queue and the encoder.
bool TranscodePipeline::DecodeAudio(const AVPacket* pkt) {
    int err = avcodec_send_packet(aDec_.get(), pkt);
    if (err == AVERROR_INVALIDDATA)
        return true; // a damaged packet costs its samples, not the job
    if (err < 0 && err != AVERROR(EAGAIN) && err != AVERROR_EOF)
        return Failed(AvError("decoding the sound", err));
    // A frame of its own is allocated per call and freed when the call returns.
    FramePtr frame(av_frame_alloc());
    if (!frame)
        return Failed("decoding the sound: out of memory");
    while (true) {
        err = avcodec_receive_frame(aDec_.get(), frame.get());
        if (err == AVERROR(EAGAIN))
            return true;
        // The decoder reports its end only after the null packet of Pump's drain, so the tail
        // below runs once per job.
        if (err == AVERROR_EOF)
            break;
        if (err < 0)
            return Failed(AvError("decoding the sound", err));
        const bool ok = QueueAudio(frame.get());
        av_frame_unref(frame.get());
        if (!ok)
            return false;
    }
    // The end of the sound: what the resampler and the queue still hold, then the encoder's tail.
    return QueueAudio(nullptr) && EncodeAudioQueue(true) && Encode(aEnc_.get(), aOut_, nullptr);
}

// Resamples one decoded frame, or flushes the resampler on null, into the queue and then encodes
// every full frame the queue holds.
bool TranscodePipeline::QueueAudio(const AVFrame* frame) {
    if (frame && !swr_) {
        AVChannelLayout inLayout{};
        // A layout with no known order or no channels becomes the default layout for its channel
        // count, so the resampler always gets a usable one.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels == 0)
            av_channel_layout_default(&inLayout, std::max(1, frame->ch_layout.nb_channels));
        else
            av_channel_layout_copy(&inLayout, &frame->ch_layout);
        const int err =
            swr_alloc_set_opts2(&swr_, &aEnc_->ch_layout, aEnc_->sample_fmt, aEnc_->sample_rate, &inLayout,
                                AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        if (err < 0 || swr_init(swr_) < 0)
            return Failed("resampling the sound: the sample format cannot be converted");
    }
    if (!swr_)
        return true; // no sound was decoded at all
    // The sound's position is set once, from the first frame's time in samples after the source's
    // start, and never below 0. At 48000 Hz, sound starting 0.5 s in begins at 24000. From then on
    // the pts advances by the samples queued, so gaps in the source sound are not kept.
    if (nextAudioPts_ == AV_NOPTS_VALUE) {
        // The sound starts where its first samples lie on the common timeline.
        int64_t ts =
            frame && frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : 0;
        const int64_t us = av_rescale_q(ts, ic_->streams[aIn_]->time_base, AV_TIME_BASE_Q) - startUs_;
        nextAudioPts_ = std::max<int64_t>(0, av_rescale(us, aEnc_->sample_rate, AV_TIME_BASE));
    }
    const int inSamples = frame ? frame->nb_samples : 0;
    // This is the most the resampler can return for this input plus what it holds, and on a flush
    // it is what it holds.
    const int room = swr_get_out_samples(swr_, inSamples);
    if (room <= 0)
        return true;
    // The conversion frame only grows: it is reallocated when it is too small and otherwise
    // reused.
    if (converted_->nb_samples < room) {
        av_frame_unref(converted_.get());
        converted_->format = aEnc_->sample_fmt;
        converted_->nb_samples = room;
        if (av_channel_layout_copy(&converted_->ch_layout, &aEnc_->ch_layout) < 0 ||
            av_frame_get_buffer(converted_.get(), 0) < 0)
            return Failed("resampling the sound: out of memory");
    }
    const int got =
        swr_convert(swr_, converted_->extended_data, room,
                    frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inSamples);
    if (got < 0)
        return Failed(AvError("resampling the sound", got));
    if (got > 0 && av_audio_fifo_write(fifo_, reinterpret_cast<void**>(converted_->extended_data), got) < got)
        return Failed("queueing the sound: out of memory");
    return EncodeAudioQueue(false);
}

// Takes frames of audioFrameSize_ samples from the queue and encodes them; with `final` set, the
// remainder is taken too.
bool TranscodePipeline::EncodeAudioQueue(bool final) {
    if (!swr_)
        return true;
    const bool variable = aEnc_->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
    const bool smallLast = aEnc_->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
    while (av_audio_fifo_size(fifo_) >= audioFrameSize_ || (final && av_audio_fifo_size(fifo_) > 0)) {
        const int available = std::min(av_audio_fifo_size(fifo_), audioFrameSize_);
        // A short last frame is padded with silence when the encoder takes whole frames only.
        const int n = available < audioFrameSize_ && !variable && !smallLast ? audioFrameSize_ : available;
        FramePtr frame(av_frame_alloc());
        if (!frame)
            return Failed("encoding the sound: out of memory");
        frame->format = aEnc_->sample_fmt;
        frame->sample_rate = aEnc_->sample_rate;
        frame->nb_samples = n;
        if (av_channel_layout_copy(&frame->ch_layout, &aEnc_->ch_layout) < 0 ||
            av_frame_get_buffer(frame.get(), 0) < 0)
            return Failed("encoding the sound: out of memory");
        if (n > available)
            av_samples_set_silence(frame->extended_data, available, n - available,
                                   frame->ch_layout.nb_channels, aEnc_->sample_fmt);
        if (av_audio_fifo_read(fifo_, reinterpret_cast<void**>(frame->extended_data), available) < available)
            return Failed("encoding the sound: the queue lost samples");
        frame->pts = nextAudioPts_;
        // The position advances by the real samples only, not by the padding, so the pts stays
        // true to the source.
        nextAudioPts_ += available;
        if (!Encode(aEnc_.get(), aOut_, frame.get()))
            return false;
    }
    return true;
}

// Sends one frame, or null to drain, and writes every packet the encoder returns. A repeated
// drain, which returns EOF, is not an error.
bool TranscodePipeline::Encode(AVCodecContext* enc, AVStream* st, const AVFrame* frame) {
    int err = avcodec_send_frame(enc, frame);
    if (err < 0 && !(err == AVERROR_EOF && !frame))
        return Failed(AvError(
            enc->codec_type == AVMEDIA_TYPE_VIDEO ? "encoding the video" : "encoding the sound", err));
    while (true) {
        err = avcodec_receive_packet(enc, encoded_.get());
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF)
            return true;
        if (err < 0)
            return Failed(AvError((std::string("encoding the ") + MediaName(enc->codec_type)).c_str(), err));
        if (enc->codec_type == AVMEDIA_TYPE_AUDIO && encoded_->pts != AV_NOPTS_VALUE && encoded_->pts < 0 &&
            !editLists_) {
            // The sound encoder's priming lies before zero. MP4 hides it with an edit list; other
            // containers would move the whole file later (the picture would no longer start at
            // zero and the file would outlast its source), so the priming packet is left out.
            av_packet_unref(encoded_.get());
            continue;
        }
        // Each video packet lasts at least one slot, so the last picture's duration is not zero.
        // videoPackets_ counts what reaches the muxer.
        if (enc->codec_type == AVMEDIA_TYPE_VIDEO) {
            // Every picture lasts one step of the grid, the last one included.
            if (encoded_->duration <= 0)
                encoded_->duration = 1;
            ++videoPackets_;
        }
        // Converts from the encoder's time base to the stream's, which the muxer may have changed
        // while writing the header.
        av_packet_rescale_ts(encoded_.get(), enc->time_base, st->time_base);
        encoded_->stream_index = st->index;
        // The interleaving call takes the packet's data and leaves encoded_ empty, ready for the
        // next one.
        err = av_interleaved_write_frame(oc_.get(), encoded_.get());
        if (err < 0)
            return Failed(AvError("writing the output", err));
    }
}

// Writes the trailing repeats, drains the video encoder, checks the counts, closes the file and
// adds the 360 boxes. The sound encoder was already drained in DecodeAudio.
bool TranscodePipeline::Finish() {
    // A requested rate also fills the slots up to the end of the source's last picture.
    if (vEnc_ && opt_.frameRate > 0 && last_) {
        // The end slot is the video's end rounded to the nearest step. At 25 per second, an end of
        // 10,040,000 µs gives 251, so repeats fill slots up to 250.
        const int64_t endSlot =
            av_rescale_rnd(videoEndUs_, rate_.num, int64_t(rate_.den) * 1000000, AV_ROUND_NEAR_INF);
        for (int64_t s = lastSlot_ + 1; s < endSlot && s <= lastSlot_ + kMaxRepeats; ++s)
            if (!SendVideo(last_.get(), s))
                return false;
    }
    if (vEnc_ && !Encode(vEnc_.get(), vOut_, nullptr))
        return false;
    // A stop during the last repeats or the drain is checked here once more, so the job ends as
    // stopped before the trailer is written.
    if (Stopped())
        return false;
    if (vOut_ && videoPackets_ == 0)
        return Failed("checking the output: no video frame was written although the source has video");
    // Every sent picture must come back as exactly one written packet; any other count fails the
    // job.
    if (vOut_ && videoPackets_ != framesSent_)
        return Failed("checking the output: " + std::to_string(framesSent_) +
                      " video frames were encoded but " + std::to_string(videoPackets_) + " written");
    int err = av_write_trailer(oc_.get());
    if (err < 0)
        return Failed(AvError("finishing the output", err));
    if ((err = avio_closep(&oc_->pb)) < 0)
        return Failed(AvError("closing the output", err));
    // The 360 boxes are written into the closed file, and only for the mp4 muxer.
    if (!spherical_.empty() && vOut_ && std::string(oc_->oformat->name) == "mp4") {
        const std::string why = SphericalBoxWriter::InsertInto(opt_.output);
        if (!why.empty())
            return Failed("adding the 360 metadata: " + why);
    }
    // 100 is reported only after every step has succeeded.
    if (progress_)
        progress_(100);
    return true;
}

} // namespace orbi::convert
