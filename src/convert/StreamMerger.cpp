#include "convert/StreamMerger.h"

#include "convert/ConcatList.h"
#include "convert/JobControl.h"
#include "convert/LibavHandles.h"
#include "convert/OutputFile.h"
#include "convert/SphericalBoxWriter.h"
#include "convert/convert.h"

#include "calibration/StitchedFile.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace orbi::convert {
namespace {

struct SideData {
    enum AVPacketSideDataType type;
    std::vector<uint8_t> bytes;
};

// Duration (microseconds) and the side data of each stream of one listed file.
bool ProbeListedFile(const std::string& path, int64_t& durationUs, std::vector<std::vector<SideData>>* sides,
                     std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "listed file does not exist: " + path;
        return false;
    }
    AVFormatContext* raw = nullptr;
    int err = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (err < 0) {
        error = AvError(("opening " + path).c_str(), err);
        return false;
    }
    InputContextPtr ic(raw);
    durationUs = ic->duration != AV_NOPTS_VALUE ? ic->duration : 0;
    if (sides) {
        sides->assign(ic->nb_streams, {});
        for (unsigned i = 0; i < ic->nb_streams; ++i) {
            for (auto type : {AV_PKT_DATA_SPHERICAL, AV_PKT_DATA_STEREO3D}) {
                size_t size = 0;
                const uint8_t* data = av_stream_get_side_data(ic->streams[i], type, &size);
                if (data && size)
                    (*sides)[i].push_back({type, std::vector<uint8_t>(data, data + size)});
            }
        }
    }
    return true;
}

} // namespace

int StreamMerger::Run(const MergeOptions& options, std::string& diagnostic) {
    JobControl& control = JobControl::Instance();
    control.Report(0, true);

    std::vector<std::string> files;
    std::string error = ConcatList::ReadFile(options.list, files);
    if (!error.empty()) {
        diagnostic = error;
        return CONVERT_ERR_INPUT;
    }
    int64_t totalUs = 0;
    std::vector<std::vector<SideData>> firstSides;
    for (size_t i = 0; i < files.size(); ++i) {
        int64_t d = 0;
        if (!ProbeListedFile(files[i], d, i == 0 ? &firstSides : nullptr, diagnostic))
            return CONVERT_ERR_INPUT;
        totalUs += d;
        if (control.StopRequested())
            return CONVERT_ERR_STOPPED;
        control.Heartbeat();
    }
    const bool stitched = IsStitchedFile(files[0]) == 1;

    OutputFile output;
    if (!output.Create(options.output, diagnostic))
        return CONVERT_ERR_CREATE_OUTPUT;

    // The concat demuxer: "safe" would refuse absolute paths, which is what the list holds; the list
    // was checked above to name only local files, and the protocol whitelist keeps it that way.
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "safe", "0", 0);
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    std::unique_ptr<AVDictionary, DictDeleter> optsOwner(opts);
    const AVInputFormat* concat = av_find_input_format("concat");
    if (!concat) {
        diagnostic = "this FFmpeg has no concat demuxer";
        return CONVERT_ERR_INPUT;
    }
    AVFormatContext* raw = nullptr;
    AVDictionary* o = optsOwner.release();
    int err = avformat_open_input(&raw, options.list.c_str(), concat, &o);
    optsOwner.reset(o);
    if (err < 0) {
        diagnostic = AvError("opening the concat list", err);
        return CONVERT_ERR_INPUT;
    }
    InputContextPtr ic(raw);
    if ((err = avformat_find_stream_info(ic.get(), nullptr)) < 0) {
        diagnostic = AvError("reading the stream parameters", err);
        return CONVERT_ERR_INPUT;
    }

    AVFormatContext* oraw = nullptr;
    if ((err = avformat_alloc_output_context2(&oraw, nullptr, "mp4", output.TempPath().c_str())) < 0) {
        diagnostic = AvError("creating the MP4 muxer", err);
        return CONVERT_ERR_WRITE;
    }
    OutputContextPtr oc(oraw);
    // The muxer writes st3d/sv3d only at this compliance level.
    oc->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;

    std::vector<int> map(ic->nb_streams, -1);
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        AVStream* in = ic->streams[i];
        AVMediaType t = in->codecpar->codec_type;
        if (t != AVMEDIA_TYPE_VIDEO && t != AVMEDIA_TYPE_AUDIO && t != AVMEDIA_TYPE_SUBTITLE)
            continue;
        AVStream* out = avformat_new_stream(oc.get(), nullptr);
        if (!out) {
            diagnostic = "cannot add an output stream";
            return CONVERT_ERR_NO_MEMORY;
        }
        if ((err = avcodec_parameters_copy(out->codecpar, in->codecpar)) < 0) {
            diagnostic = AvError("copying stream parameters", err);
            return CONVERT_ERR_WRITE;
        }
        out->codecpar->codec_tag = 0;
        out->time_base = in->time_base;
        av_dict_copy(&out->metadata, in->metadata, 0);
        // Side data: the concat stream's own, else the first file's.
        for (auto type : {AV_PKT_DATA_SPHERICAL, AV_PKT_DATA_STEREO3D}) {
            size_t size = 0;
            const uint8_t* data = av_stream_get_side_data(in, type, &size);
            std::vector<uint8_t> bytes;
            if (data && size) {
                bytes.assign(data, data + size);
            } else if (i < firstSides.size()) {
                for (const SideData& s : firstSides[i])
                    if (s.type == type)
                        bytes = s.bytes;
            }
            if (bytes.empty())
                continue;
            uint8_t* copy = av_stream_new_side_data(out, type, bytes.size());
            if (!copy) {
                diagnostic = "cannot copy the spherical side data";
                return CONVERT_ERR_NO_MEMORY;
            }
            std::memcpy(copy, bytes.data(), bytes.size());
        }
        map[i] = out->index;
    }
    if (oc->nb_streams == 0) {
        diagnostic = "the inputs have no audio or video stream";
        return CONVERT_ERR_INPUT;
    }
    if ((err = avio_open(&oc->pb, output.TempPath().c_str(), AVIO_FLAG_WRITE)) < 0) {
        diagnostic = AvError("opening the output", err);
        return CONVERT_ERR_CREATE_OUTPUT;
    }
    if ((err = avformat_write_header(oc.get(), nullptr)) < 0) {
        diagnostic = AvError("writing the MP4 header", err);
        return CONVERT_ERR_WRITE;
    }

    PacketPtr pkt(av_packet_alloc());
    if (!pkt) {
        diagnostic = "cannot allocate a packet";
        return CONVERT_ERR_NO_MEMORY;
    }
    std::vector<int64_t> lastDts(oc->nb_streams, AV_NOPTS_VALUE);
    while (true) {
        if (control.StopRequested())
            return CONVERT_ERR_STOPPED;
        err = av_read_frame(ic.get(), pkt.get());
        if (err == AVERROR_EOF)
            break;
        if (err < 0) {
            diagnostic = AvError("reading the inputs", err);
            return CONVERT_ERR_DECODER;
        }
        int target = pkt->stream_index < int(map.size()) ? map[pkt->stream_index] : -1;
        if (target < 0) {
            av_packet_unref(pkt.get());
            continue;
        }
        AVStream* in = ic->streams[pkt->stream_index];
        AVStream* out = oc->streams[target];
        if (pkt->pts != AV_NOPTS_VALUE && totalUs > 0) {
            int64_t us = av_rescale_q(pkt->pts, in->time_base, AV_TIME_BASE_Q);
            control.Report(100.0 * double(us) / double(totalUs));
        }
        av_packet_rescale_ts(pkt.get(), in->time_base, out->time_base);
        // Joins can make decoding timestamps step back by a tick or two; the MP4 muxer requires them
        // to increase.
        if (pkt->dts != AV_NOPTS_VALUE) {
            int64_t& last = lastDts[target];
            if (last != AV_NOPTS_VALUE && pkt->dts <= last) {
                int64_t fixed = last + 1;
                if (pkt->pts != AV_NOPTS_VALUE && pkt->pts < fixed)
                    pkt->pts = fixed;
                pkt->dts = fixed;
            }
            last = pkt->dts;
        }
        pkt->stream_index = target;
        pkt->pos = -1;
        if ((err = av_interleaved_write_frame(oc.get(), pkt.get())) < 0) {
            diagnostic = AvError("writing a packet", err);
            return CONVERT_ERR_WRITE;
        }
    }
    if ((err = av_write_trailer(oc.get())) < 0) {
        diagnostic = AvError("finishing the MP4", err);
        return CONVERT_ERR_WRITE;
    }
    if ((err = avio_closep(&oc->pb)) < 0) {
        diagnostic = AvError("closing the output", err);
        return CONVERT_ERR_WRITE;
    }
    if (stitched) {
        error = SphericalBoxWriter::InsertInto(output.TempPath());
        if (!error.empty()) {
            diagnostic = error;
            return CONVERT_ERR_WRITE;
        }
    }
    if (!output.Commit(diagnostic))
        return CONVERT_ERR_CREATE_OUTPUT;
    control.Report(100, true);
    return CONVERT_OK;
}

} // namespace orbi::convert
