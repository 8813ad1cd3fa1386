/*
 * Joins the panorama MP4 files named in a list into one MP4 without re-encoding. Run drives the
 * steps in order, and each step runs only if the one before returned CONVERT_OK. Prepare reads the
 * list and opens every input; each input must be a regular, marked, 2:1 file whose samples lie
 * inside its media data, and it must match the first input. OpenOutput copies the first input's
 * streams and side data into a muxer writing the temporary file. CopyInput then appends the inputs
 * one after another on a running offset_, while recording the sound parts. Finish writes the
 * trailer, inserts the spherical box and the sound edit list into the movie box, and commits the
 * file.
 */
#include "convert/StreamMerger.h"

#include "convert/ConcatList.h"
#include "convert/PanoramaVideo.h"
#include "convert/SphericalBoxWriter.h"
#include "convert/TrackEditList.h"
#include "convert/convert.h"

#include "base/Failure.h"
#include "calibration/RegularFile.h"
#include "calibration/StitchedFile.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace orbi::convert {

using orbi::base::Fail;

namespace {

// Formats as "num/den", e.g. 30000/1001, for the refusal messages.
std::string Rational(AVRational r) {
    return std::to_string(r.num) + "/" + std::to_string(r.den);
}

// Prefers the average frame rate and falls back to r_frame_rate when the average's numerator is
// not positive; the join check and the frame period both use it.
AVRational FrameRate(const AVStream* st) {
    return st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
}

// Equal only with equal sizes and equal bytes; two empty records count as equal without memcmp
// touching their pointers.
bool SameExtradata(const AVCodecParameters* a, const AVCodecParameters* b) {
    return a->extradata_size == b->extradata_size &&
           (a->extradata_size == 0 ||
            std::memcmp(a->extradata, b->extradata, size_t(a->extradata_size)) == 0);
}

// The media data boxes of a file: where their payloads lie, cut at the end of the file.
struct MediaData {
    uint64_t fileSize = 0;
    // Payload ranges with the end excluded, never past fileSize, in file order.
    std::vector<std::pair<uint64_t, uint64_t>> ranges; // [begin, end)
};

// Walks the top-level boxes by their 32-bit big-endian size and four-byte type. Size 1 means a
// 64-bit size follows the type; size 0 means the box runs to the end of the file. Returns false
// only when opening, seeking or reading fails; a malformed box just ends the walk with true.
bool ReadMediaData(const std::string& path, MediaData& data) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f || ::fseeko(f.get(), 0, SEEK_END) != 0)
        return false;
    data.fileSize = uint64_t(::ftello(f.get()));
    uint64_t pos = 0;
    // A box header needs at least 8 bytes; a shorter tail is ignored.
    while (pos + 8 <= data.fileSize) {
        uint8_t h[16];
        if (::fseeko(f.get(), off_t(pos), SEEK_SET) != 0 || std::fread(h, 1, 8, f.get()) != 8)
            return false;
        uint64_t size = (uint64_t(h[0]) << 24) | (uint64_t(h[1]) << 16) | (uint64_t(h[2]) << 8) | h[3];
        uint64_t header = 8;
        if (size == 1) {
            if (std::fread(h + 8, 1, 8, f.get()) != 8)
                return false;
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = (size << 8) | h[i];
            header = 16;
        } else if (size == 0) {
            size = data.fileSize - pos;
        }
        if (size < header)
            break; // not a box: what follows is no media data
        // The payload starts after the 8- or 16-byte header and is cut at the file size. E.g. an
        // mdat at 100 declaring 1000 bytes in a 600-byte file gives [108, 600).
        if (!std::memcmp(h + 4, "mdat", 4))
            data.ranges.emplace_back(pos + header,
                                     std::min(data.fileSize, pos + std::min(size, data.fileSize)));
        // Stopping here also keeps pos + size from passing the file size or overflowing.
        if (size > data.fileSize - pos)
            break; // the last box runs past the end: the file is cut short
        pos += size;
    }
    return true;
}

// A missing timestamp prints as "0.00 s".
std::string Seconds(int64_t ts, AVRational tb) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", ts == AV_NOPTS_VALUE ? 0.0 : double(ts) * av_q2d(tb));
    return text;
}

// Falls back to the channel count when the layout cannot be described.
std::string LayoutName(const AVChannelLayout& layout) {
    char name[128] = {};
    if (av_channel_layout_describe(&layout, name, sizeof name) < 0)
        return std::to_string(layout.nb_channels) + " channels";
    return name;
}

// The time origin of an input, in one of its streams' time base: where its video starts (sound may
// begin a little earlier with its encoder's priming samples).
int64_t Origin(const AVStream* video, const AVStream* st) {
    // A video without a start time is taken to start at 0.
    const int64_t start = video->start_time != AV_NOPTS_VALUE ? video->start_time : 0;
    return av_rescale_q(start, video->time_base, st->time_base);
}

} // namespace

// diag_ is set first because every Fail below writes through it. Progress is reported as 0 before
// any work.
int StreamMerger::Run(const MergeOptions& options, std::string& diagnostic) {
    diag_ = &diagnostic;
    control_.Report(0, true);
    int rc = Prepare(options);
    if (rc == CONVERT_OK)
        rc = OpenOutput(options);
    for (size_t i = 0; rc == CONVERT_OK && i < inputs_.size(); ++i)
        rc = CopyInput(inputs_[i]);
    if (rc == CONVERT_OK)
        rc = Finish();
    return rc;
}

// A throwaway merger runs the same per-file and join checks as Prepare, without a list and without
// writing anything.
int StreamMerger::CheckInputs(const std::vector<std::string>& paths, std::string& diagnostic) {
    StreamMerger merger;
    merger.diag_ = &diagnostic;
    return merger.OpenInputs(paths);
}

int StreamMerger::OpenInputs(const std::vector<std::string>& paths) {
    // Sized up front so that inputs_[0] stays in place while the later inputs are compared with
    // it.
    inputs_.resize(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        int rc = OpenInput(paths[i], inputs_[i]);
        // Every input is compared with the first one, not with its neighbour, so all of them must
        // match the first.
        if (rc == CONVERT_OK && i > 0)
            rc = CheckJoinable(inputs_[0], inputs_[i]);
        if (rc != CONVERT_OK)
            return rc;
        // A stop request is honoured between files, after the current one has been opened and
        // checked.
        if (control_.StopRequested())
            return CONVERT_ERR_STOPPED;
        control_.Heartbeat();
    }
    return CONVERT_OK;
}

int StreamMerger::OpenInput(const std::string& path, Input& input) {
    input.path = path;
    std::string why;
    if (RegularFile::Check(path, &why) != RegularFile::Status::Ok) {
        return Fail(*diag_, "listed file cannot be read: " + why, CONVERT_ERR_INPUT);
    }
    if (!PanoramaVideo::IsMarked(path)) {
        return Fail(*diag_, "listed file is not marked as a panorama: " + path, CONVERT_ERR_INPUT);
    }
    int err = OpenLocalInput(path, input.ic);
    if (err < 0) {
        return Fail(*diag_, AvError(("opening " + path).c_str(), err), CONVERT_ERR_INPUT);
    }
    if ((err = avformat_find_stream_info(input.ic.get(), nullptr)) < 0) {
        return Fail(*diag_, AvError(("reading the stream parameters of " + path).c_str(), err),
                    CONVERT_ERR_INPUT);
    }
    input.video = av_find_best_stream(input.ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (input.video < 0) {
        return Fail(*diag_, "listed file has no video: " + path, CONVERT_ERR_INPUT);
    }
    const AVCodecParameters* v = input.ic->streams[input.video]->codecpar;
    // The width must be exactly twice the height: 3840x1920 passes, 3840x2160 is refused. A height
    // of 0 or less is refused before the comparison.
    if (v->height <= 0 || v->width != 2 * v->height) {
        return Fail(*diag_,
                    "listed file is not a 2:1 panorama (" + std::to_string(v->width) + "x" +
                        std::to_string(v->height) + "): " + path,
                    CONVERT_ERR_INPUT);
    }
    // The sound stream is the one related to the video. Any negative result is stored as -1, so
    // later code only needs to test for a value below 0.
    input.audio = av_find_best_stream(input.ic.get(), AVMEDIA_TYPE_AUDIO, -1, input.video, nullptr, 0);
    if (input.audio < 0)
        input.audio = -1;
    return CheckSamplesInside(input);
}

// Every index entry of the video and the sound must lie wholly inside one mdat payload range.
// Entries with no position or no size are skipped. The first entry that fails names its stream,
// its time and whether the file is cut short.
int StreamMerger::CheckSamplesInside(const Input& input) {
    MediaData data;
    if (!ReadMediaData(input.path, data)) {
        return Fail(*diag_, "listed file cannot be read: " + input.path, CONVERT_ERR_INPUT);
    }
    for (int index : {input.video, input.audio}) {
        if (index < 0)
            continue;
        AVStream* st = input.ic->streams[index];
        const char* what = index == input.video ? "video" : "sound";
        const int count = avformat_index_get_entries_count(st);
        size_t range = 0;
        for (int i = 0; i < count; ++i) {
            const AVIndexEntry* e = avformat_index_get_entry(st, i);
            if (!e || e->pos < 0 || e->size <= 0)
                continue;
            const uint64_t begin = uint64_t(e->pos), end = begin + uint64_t(e->size);
            // Samples mostly follow each other: look in the range of the previous one first.
            if (range >= data.ranges.size() || begin < data.ranges[range].first ||
                end > data.ranges[range].second) {
                range = 0;
                while (range < data.ranges.size() &&
                       !(begin >= data.ranges[range].first && end <= data.ranges[range].second))
                    ++range;
            }
            if (range < data.ranges.size())
                continue;
            const std::string where = end > data.fileSize ? "past the end of the file (the file is cut short)"
                                                          : "outside its media data";
            return Fail(*diag_,
                        "listed file is damaged: its " + std::string(what) + " sample at " +
                            Seconds(e->timestamp, st->time_base) + " lies " + where + ": " + input.path,
                        CONVERT_ERR_INPUT);
        }
    }
    return CONVERT_OK;
}

// Walks the sample's length-prefixed NAL units. Example with 4-byte lengths: a 10-byte packet 00
// 00 00 06 followed by 6 bytes whose first byte is 0x65 is whole, while a length of 7 would pass
// the 6 bytes left and fail. With nalLengthSize_ 0 (no avcC/hvcC record found) every sample is
// accepted.
int StreamMerger::CheckVideoSample(const Input& input, const AVPacket& pkt) {
    if (nalLengthSize_ == 0)
        return CONVERT_OK;
    const uint8_t* p = pkt.data;
    size_t left = size_t(std::max(pkt.size, 0));
    // An empty packet counts as broken.
    bool whole = left > 0;
    while (whole && left > 0) {
        if (left < size_t(nalLengthSize_)) {
            whole = false;
            break;
        }
        size_t n = 0;
        for (int i = 0; i < nalLengthSize_; ++i)
            n = (n << 8) | p[i];
        p += nalLengthSize_;
        left -= size_t(nalLengthSize_);
        // A unit is never empty, fits the sample and starts with its forbidden bit clear.
        whole = n > 0 && n <= left && (p[0] & 0x80) == 0;
        p += n;
        // On a bad unit, left stays as it is, and the loop ends on whole == false.
        left -= whole ? n : 0;
    }
    if (whole)
        return CONVERT_OK;
    const AVStream* st = input.ic->streams[input.video];
    return Fail(*diag_,
                "listed file is damaged: its video sample at " +
                    Seconds(pkt.pts != AV_NOPTS_VALUE ? pkt.pts : pkt.dts, st->time_base) +
                    " is broken: " + input.path,
                CONVERT_ERR_DECODER);
}

// Stream copy requires that the video codec, frame size, frame rate, pixel format and codec
// private data all match the first file. Sound must be present in both or in neither; when
// present, its codec, sample rate, channel layout and private data must match too.
int StreamMerger::CheckJoinable(const Input& first, const Input& other) {
    auto refuse = [&](const std::string& what) {
        return Fail(*diag_,
                    other.path + " cannot be joined to " + first.path + " without re-encoding: " + what,
                    CONVERT_ERR_INPUT);
    };
    const AVStream* va = first.ic->streams[first.video];
    const AVStream* vb = other.ic->streams[other.video];
    if (va->codecpar->codec_id != vb->codecpar->codec_id)
        return refuse(std::string("video codec ") + avcodec_get_name(vb->codecpar->codec_id) +
                      " instead of " + avcodec_get_name(va->codecpar->codec_id));
    if (va->codecpar->width != vb->codecpar->width || va->codecpar->height != vb->codecpar->height)
        return refuse("frame size " + std::to_string(vb->codecpar->width) + "x" +
                      std::to_string(vb->codecpar->height) + " instead of " +
                      std::to_string(va->codecpar->width) + "x" + std::to_string(va->codecpar->height));
    if (av_cmp_q(FrameRate(va), FrameRate(vb)) != 0)
        return refuse("frame rate " + Rational(FrameRate(vb)) + " instead of " + Rational(FrameRate(va)));
    // The output keeps only the first file's codec parameters, so another file's samples would be
    // read with the first file's decoder setup.
    if (va->codecpar->format != vb->codecpar->format || !SameExtradata(va->codecpar, vb->codecpar))
        return refuse("different video encoder settings");
    if ((first.audio < 0) != (other.audio < 0))
        return refuse(other.audio < 0 ? "it has no sound" : "it has sound and the first file has none");
    if (first.audio >= 0) {
        const AVCodecParameters* a = first.ic->streams[first.audio]->codecpar;
        const AVCodecParameters* b = other.ic->streams[other.audio]->codecpar;
        if (a->codec_id != b->codec_id)
            return refuse(std::string("sound codec ") + avcodec_get_name(b->codec_id) + " instead of " +
                          avcodec_get_name(a->codec_id));
        if (a->sample_rate != b->sample_rate)
            return refuse("sound sample rate " + std::to_string(b->sample_rate) + " Hz instead of " +
                          std::to_string(a->sample_rate) + " Hz");
        if (av_channel_layout_compare(&a->ch_layout, &b->ch_layout) != 0)
            return refuse("sound channel layout " + LayoutName(b->ch_layout) + " instead of " +
                          LayoutName(a->ch_layout));
        if (!SameExtradata(a, b))
            return refuse("different sound encoder settings");
    }
    return CONVERT_OK;
}

// totalUs_ sums the container durations in AV_TIME_BASE units for the progress percentage; an
// unknown duration adds 0.
int StreamMerger::Prepare(const MergeOptions& options) {
    std::vector<std::string> files;
    std::string error = ConcatList::ReadFile(options.list, files);
    if (!error.empty()) {
        return Fail(*diag_, error, CONVERT_ERR_INPUT);
    }
    if (const int rc = OpenInputs(files); rc != CONVERT_OK)
        return rc;
    for (const Input& input : inputs_) {
        const AVFormatContext* ic = input.ic.get();
        totalUs_ += ic->duration != AV_NOPTS_VALUE ? ic->duration : 0;
    }
    return CONVERT_OK;
}

// Video is added first and then sound, taken from the first input only. base_, the first video's
// time base, becomes the output timeline on which offset_ and the video ends are counted.
int StreamMerger::OpenOutput(const MergeOptions& options) {
    if (!output_.Create(options.output, *diag_))
        return CONVERT_ERR_CREATE_OUTPUT;
    AVFormatContext* raw = nullptr;
    int err = avformat_alloc_output_context2(&raw, nullptr, "mp4", LocalFileUrl(output_.TempPath()).c_str());
    if (err < 0) {
        return Fail(*diag_, AvError("creating the MP4 muxer", err), CONVERT_ERR_WRITE);
    }
    oc_.reset(raw);
    // The muxer writes st3d/sv3d only at this compliance level.
    oc_->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;

    const Input& first = inputs_.front();
    base_ = first.ic->streams[first.video]->time_base;
    // When the first file has no sound, the index is -1 and no sound stream is added, so outAudio_
    // stays null for the whole merge.
    for (int index : {first.video, first.audio}) {
        if (index < 0)
            continue;
        const AVStream* in = first.ic->streams[index];
        AVStream* out = avformat_new_stream(oc_.get(), nullptr);
        if (!out) {
            return Fail(*diag_, "cannot add an output stream", CONVERT_ERR_NO_MEMORY);
        }
        if ((err = avcodec_parameters_copy(out->codecpar, in->codecpar)) < 0) {
            return Fail(*diag_, AvError("copying stream parameters", err), CONVERT_ERR_WRITE);
        }
        out->codecpar->codec_tag = 0;
        out->time_base = in->time_base;
        out->avg_frame_rate = in->avg_frame_rate;
        av_dict_copy(&out->metadata, in->metadata, 0);
        // Copying the spherical and stereo side data is what makes the muxer write st3d/sv3d for
        // the merged video.
        for (auto type : {AV_PKT_DATA_SPHERICAL, AV_PKT_DATA_STEREO3D}) {
            size_t size = 0;
            const uint8_t* data = av_stream_get_side_data(in, type, &size);
            if (!data || !size)
                continue;
            uint8_t* copy = av_stream_new_side_data(out, type, size);
            if (!copy) {
                return Fail(*diag_, "cannot copy the spherical side data", CONVERT_ERR_NO_MEMORY);
            }
            std::memcpy(copy, data, size);
        }
        (index == first.video ? outVideo_ : outAudio_) = out;
    }
    if ((err = avio_open(&oc_->pb, LocalFileUrl(output_.TempPath()).c_str(), AVIO_FLAG_WRITE)) < 0) {
        return Fail(*diag_, AvError("opening the output", err), CONVERT_ERR_CREATE_OUTPUT);
    }
    AVDictionary* muxerOptions = FastStartMuxerOptions();
    // The sound's edits are cut to the sample: the movie's clock runs at the sample rate.
    if (outAudio_ && outAudio_->codecpar->sample_rate > 0)
        av_dict_set_int(&muxerOptions, "movie_timescale", outAudio_->codecpar->sample_rate, 0);
    err = avformat_write_header(oc_.get(), &muxerOptions);
    av_dict_free(&muxerOptions);
    if (err < 0) {
        return Fail(*diag_, AvError("writing the MP4 header", err), CONVERT_ERR_WRITE);
    }
    // One packet is reused for every read in CopyInput and is unreferenced after each use.
    pkt_.reset(av_packet_alloc());
    if (!pkt_) {
        return Fail(*diag_, "cannot allocate a packet", CONVERT_ERR_NO_MEMORY);
    }
    // Video samples in MP4 are NAL units behind length fields whose size the decoder setup names.
    const AVCodecParameters* v = outVideo_->codecpar;
    // With configuration version 1, the low two bits of the avcC's fifth byte (or the hvcC's byte
    // 21) plus one give 1 to 4 bytes: bits 3 give 4.
    if (v->codec_id == AV_CODEC_ID_H264 && v->extradata_size >= 7 && v->extradata[0] == 1)
        nalLengthSize_ = (v->extradata[4] & 3) + 1;
    else if (v->codec_id == AV_CODEC_ID_HEVC && v->extradata_size >= 23 && v->extradata[0] == 1)
        nalLengthSize_ = (v->extradata[21] & 3) + 1;
    return CONVERT_OK;
}

// Copies one input's packets into the output. Video is shifted so that its start lands on offset_,
// and sound is appended right after the track's earlier sound. When done, offset_ moves to this
// input's video end and a SoundPart is recorded for the edit list. It must run on the inputs in
// list order, because offset_, soundMediaEnd_ and the last decoding times carry over from one
// input to the next.
int StreamMerger::CopyInput(Input& input) {
    AVFormatContext* ic = input.ic.get();
    const AVStream* inVideo = ic->streams[input.video];
    // A last frame without a duration lasts one frame period.
    const AVRational rate = FrameRate(inVideo);
    // E.g. 30/1 fps in a 1/15360 time base: one 1/30 s period rescales to 512 ticks; the floor of
    // 1 keeps the period nonzero.
    const int64_t framePeriod =
        rate.num > 0 ? std::max<int64_t>(av_rescale_q(1, av_inv_q(rate), inVideo->time_base), 1) : 1;
    // The end of this input's last video frame, on the output timeline (first input's video time base):
    // where the next input starts. Kept in ticks, so no rounding opens or closes a gap at the join.
    const int64_t inputStart = offset_;
    int64_t videoEnd = offset_;
    // Its sound goes right after the previous input's in the sound track, every packet kept; the
    // edit list (WriteSoundEdits) then plays the part that is this input's own sound.
    bool firstSound = true;
    // soundShift places this input's first sound packet at the end of the sound track so far;
    // soundEnd is the latest pts plus duration, in the output sound time base before the shift.
    int64_t soundShift = 0, soundFirstPts = AV_NOPTS_VALUE, soundEnd = INT64_MIN;
    const AVCodecParameters* soundPar = outAudio_ ? outAudio_->codecpar : nullptr;
    // One frame's length in the output sound time base, e.g. 1024 samples at 48000 Hz with a
    // 1/48000 base gives 1024; it is 0 when either value is unknown.
    const int64_t soundFrame =
        soundPar && soundPar->frame_size > 0 && soundPar->sample_rate > 0
            ? av_rescale_q(soundPar->frame_size, {1, soundPar->sample_rate}, outAudio_->time_base)
            : 0;
    while (true) {
        if (control_.StopRequested())
            return CONVERT_ERR_STOPPED;
        int err = av_read_frame(ic, pkt_.get());
        if (err == AVERROR_EOF)
            break;
        if (err < 0) {
            return Fail(*diag_, AvError(("reading " + input.path).c_str(), err), CONVERT_ERR_DECODER);
        }
        const bool isVideo = pkt_->stream_index == input.video;
        // Sound is dropped when the output has no sound track; CheckJoinable has already made
        // every input match the first on having sound.
        const bool isAudio = pkt_->stream_index == input.audio && outAudio_;
        if (!isVideo && !isAudio) {
            av_packet_unref(pkt_.get());
            continue;
        }
        const AVStream* in = ic->streams[pkt_->stream_index];
        AVStream* out = isVideo ? outVideo_ : outAudio_;
        if (isAudio) {
            // Rescaled before the shift, so that the shift, soundMediaEnd_ and lastAudioDts_ all
            // share the output time base.
            av_packet_rescale_ts(pkt_.get(), in->time_base, out->time_base);
            const int64_t t = pkt_->dts != AV_NOPTS_VALUE ? pkt_->dts : pkt_->pts;
            if (t == AV_NOPTS_VALUE) {
                av_packet_unref(pkt_.get());
                continue;
            }
            if (firstSound) {
                // E.g. a track so far ending at 480000 and a first dts of -1024 give a shift of
                // 481024, so this packet decodes at 480000.
                soundShift = soundMediaEnd_ - t;
                soundFirstPts = pkt_->pts != AV_NOPTS_VALUE ? pkt_->pts : t;
                firstSound = false;
            }
            if (pkt_->pts != AV_NOPTS_VALUE)
                soundEnd = std::max(soundEnd, pkt_->pts + std::max<int64_t>(pkt_->duration, 0));
            // In the track a packet lasts its whole frame: a shortened last frame still decodes to
            // all its samples, and the next input's start must not overlap them.
            const int64_t length = std::max<int64_t>(pkt_->duration, soundFrame);
            if (pkt_->pts != AV_NOPTS_VALUE)
                pkt_->pts += soundShift;
            pkt_->dts = t + soundShift;
            if (lastAudioDts_ != AV_NOPTS_VALUE && pkt_->dts <= lastAudioDts_) {
                av_packet_unref(pkt_.get()); // out of order within its input
                continue;
            }
            lastAudioDts_ = pkt_->dts;
            pkt_->duration = length;
            // The next input's sound starts at the end of this packet's full frame.
            soundMediaEnd_ = std::max(soundMediaEnd_, pkt_->dts + length);
        } else {
            if ((err = CheckVideoSample(input, *pkt_)) != CONVERT_OK) {
                av_packet_unref(pkt_.get());
                return err;
            }
            // offset_ is rescaled into this input's time base, and the input's own origin is
            // removed, so its first frame starts at offset_. E.g. offset_ 153600 (10 s at 1/15360)
            // and a video starting at 0 give a shift of 153600.
            const int64_t shift = av_rescale_q(offset_, base_, in->time_base) - Origin(inVideo, in);
            if (pkt_->pts != AV_NOPTS_VALUE)
                pkt_->pts += shift;
            if (pkt_->dts != AV_NOPTS_VALUE)
                pkt_->dts += shift;
            if (pkt_->pts != AV_NOPTS_VALUE) {
                const int64_t end = pkt_->pts + (pkt_->duration > 0 ? pkt_->duration : framePeriod);
                // The maximum is taken because presentation order differs from decoding order;
                // videoEnd is kept in base_ ticks.
                videoEnd = std::max(videoEnd, av_rescale_q(end, in->time_base, base_));
                const int64_t doneUs = av_rescale_q(videoEnd, base_, AV_TIME_BASE_Q);
                control_.Report(totalUs_ > 0 ? 100.0 * double(doneUs) / double(totalUs_) : 0);
            }
            av_packet_rescale_ts(pkt_.get(), in->time_base, out->time_base);
            // Decoding times must increase.
            if (pkt_->dts != AV_NOPTS_VALUE && lastVideoDts_ != AV_NOPTS_VALUE &&
                pkt_->dts <= lastVideoDts_) {
                av_packet_unref(pkt_.get());
                return Fail(*diag_, "the video of " + input.path + " steps back in time; it cannot be joined",
                            CONVERT_ERR_DECODER);
            }
            if (pkt_->dts != AV_NOPTS_VALUE)
                lastVideoDts_ = pkt_->dts;
        }
        pkt_->stream_index = out->index;
        // pos is cleared because the input's byte position means nothing in the output.
        pkt_->pos = -1;
        if ((err = av_interleaved_write_frame(oc_.get(), pkt_.get())) < 0) {
            return Fail(*diag_, AvError("writing a packet", err), CONVERT_ERR_WRITE);
        }
    }
    // If videoEnd never passed offset_, no video packet with a time was copied.
    if (videoEnd <= offset_) {
        return Fail(*diag_, "listed file holds no video frame: " + input.path, CONVERT_ERR_INPUT);
    }
    // A file cut short still opens (its movie box comes first) but its video ends before the length
    // its header declares: joining it would leave a hole in the middle of the merge.
    if (inVideo->duration > 0 && inVideo->duration != AV_NOPTS_VALUE) {
        const int64_t declared = av_rescale_q(inVideo->duration, inVideo->time_base, base_);
        const int64_t tolerance = av_rescale_q(2 * framePeriod, inVideo->time_base, base_);
        // The tolerance is two frame periods. E.g. a declared 153600 ticks with a 512-tick period
        // fails when the copied video covers fewer than 152576 ticks.
        if (videoEnd - offset_ + tolerance < declared) {
            return Fail(*diag_, "listed file is damaged (its video ends early): " + input.path,
                        CONVERT_ERR_DECODER);
        }
    }
    // A part is recorded only when some sound packet of this input had a pts.
    if (!firstSound && soundEnd != INT64_MIN) {
        // Its own sound starts where its stream says (after the priming, which the demuxer places
        // before it), with its video's start on the movie's timeline.
        const AVStream* inSound = ic->streams[input.audio];
        const AVRational tb = outAudio_->time_base;
        const int64_t soundStart = inSound->start_time != AV_NOPTS_VALUE
                                       ? av_rescale_q(inSound->start_time, inSound->time_base, tb)
                                       : soundFirstPts;
        const int64_t origin = av_rescale_q(Origin(inVideo, inSound), inSound->time_base, tb);
        SoundPart part;
        // The part's start is this input's start on the movie timeline, plus how far its sound
        // starts after its video; mediaTime is where that sound lies in the shifted track, and
        // duration runs to soundEnd.
        part.start = av_rescale_q(inputStart, base_, tb) + soundStart - origin;
        part.mediaTime = soundStart + soundShift;
        part.duration = soundEnd - soundStart;
        soundParts_.push_back(part);
    }
    // The next input's video starts exactly where this one's ends.
    offset_ = videoEnd;
    // The input's file is closed before the next one is opened.
    input.ic.reset(); // its packets are all written
    return CONVERT_OK;
}

// Builds the sound track's edit list from the parts, in order. Gaps before a part become empty
// edits (media time -1). Earlier edits that run past a part's start are shortened or dropped, so
// each part starts with its video. The durations are then scaled to the movie clock before the
// list replaces the "soun" track's.
std::string StreamMerger::WriteSoundEdits(std::vector<uint8_t>& moov, uint64_t moovOffset,
                                          bool shiftChunkOffsets) const {
    std::vector<TrackEditList::Edit> edits;
    int64_t cursor = 0; // where the edits so far end on the movie's timeline
    for (SoundPart p : soundParts_) {
        // E.g. a start of -1024 moves mediaTime on by 1024, shortens the duration by 1024 and
        // starts the part at 0.
        if (p.start < 0) { // sound before the first video: not played
            p.mediaTime -= p.start;
            p.duration += p.start;
            p.start = 0;
        }
        if (p.duration <= 0)
            continue;
        // The video's time base and the sound's meet to within a tick.
        if (std::llabs(p.start - cursor) <= 1)
            p.start = cursor;
        if (p.start > cursor) { // silence until this part's video starts
            edits.push_back({-1, p.start - cursor});
            cursor = p.start;
        }
        // E.g. with cursor 481000, a start of 480000 and a last edit of 5000, that edit shrinks to
        // 4000 and cursor becomes 480000. An edit no longer than the overlap is removed instead,
        // and the loop goes on.
        while (p.start < cursor && !edits.empty()) {
            // The sound before runs past this part's start: it ends where this part's video starts.
            TrackEditList::Edit& last = edits.back();
            const int64_t over = cursor - p.start;
            if (last.duration > over) {
                last.duration -= over;
                cursor = p.start;
            } else {
                cursor -= last.duration;
                edits.pop_back();
            }
        }
        edits.push_back({p.mediaTime, p.duration});
        cursor = p.start + p.duration;
    }
    if (edits.empty())
        return {};
    const AVRational tb = outAudio_->time_base;
    // The durations are in sound ticks of tb.num/tb.den, so multiplying by tb.num counts them in
    // units of 1/tb.den; with 1/48000 they stay the same.
    for (TrackEditList::Edit& e : edits)
        e.duration *= tb.num;
    return TrackEditList::Replace(moov, moovOffset, shiftChunkOffsets, "soun", edits, tb.den);
}

// The trailer is written and the output closed before SphericalBoxWriter edits the file on disk.
// The sound edits are made in that same rewrite, and only when the output has sound. Progress
// reaches 100 only after the commit succeeds.
int StreamMerger::Finish() {
    int err = av_write_trailer(oc_.get());
    if (err < 0) {
        return Fail(*diag_, AvError("finishing the MP4", err), CONVERT_ERR_WRITE);
    }
    if ((err = avio_closep(&oc_->pb)) < 0) {
        return Fail(*diag_, AvError("closing the output", err), CONVERT_ERR_WRITE);
    }
    std::string error = SphericalBoxWriter::InsertInto(
        output_.TempPath(), [this](std::vector<uint8_t>& moov, uint64_t moovOffset, bool shift) {
            return outAudio_ ? WriteSoundEdits(moov, moovOffset, shift) : std::string();
        });
    if (!error.empty()) {
        return Fail(*diag_, error, CONVERT_ERR_WRITE);
    }
    if (!output_.Commit(*diag_))
        return CONVERT_ERR_CREATE_OUTPUT;
    control_.Report(100, true);
    return CONVERT_OK;
}

} // namespace orbi::convert
