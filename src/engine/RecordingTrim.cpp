/*
 * Rewrites a finished recording into a new MP4 without re-encoding. Only video and audio tracks
 * are copied. Sound timed before the picture track's start is dropped, and that start is taken off
 * the times of every kept packet. Any failing step removes the output and returns false.
 */
#include "engine/RecordingTrim.h"

#include <cstdio>
#include <vector>

#include "convert/LibavHandles.h"

extern "C" {
#include <libavutil/mathematics.h>
}

using orbi::convert::InputContextPtr;
using orbi::convert::OutputContextPtr;
using orbi::convert::PacketPtr;

// The input is read once, in file order, and the cut is taken from the video stream before any
// packet is written.
bool TrimToPictureStart(const std::string& input, const std::string& output, std::string* error) {
    // Every failure passes through here, so a partly written output never stays on disk; `error`
    // may be null.
    auto fail = [&](const std::string& why) {
        if (error) {
            *error = why;
        }
        std::remove(output.c_str());
        return false;
    };
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, input.c_str(), nullptr, nullptr) < 0) {
        return fail("The recording cannot be read back.");
    }
    InputContextPtr in(raw);
    if (avformat_find_stream_info(in.get(), nullptr) < 0) {
        return fail("The recording cannot be read back.");
    }
    const int video = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // The picture's start in microseconds; without a picture track nothing is cut.
    int64_t cutUs = 0;
    // A video stream with no start time, or no video stream, leaves cutUs at 0, and every packet
    // keeps its times.
    if (video >= 0 && in->streams[video]->start_time != AV_NOPTS_VALUE) {
        cutUs = av_rescale_q(in->streams[video]->start_time, in->streams[video]->time_base, AV_TIME_BASE_Q);
    }
    AVFormatContext* rawOut = nullptr;
    if (avformat_alloc_output_context2(&rawOut, nullptr, "mp4", output.c_str()) < 0 || !rawOut) {
        return fail("The recording cannot be written.");
    }
    OutputContextPtr out(rawOut);
    // map[i] is the output index of input stream i, or -1 for a track that is not copied, whose
    // packets are then skipped.
    std::vector<int> map(in->nb_streams, -1);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVMediaType type = in->streams[i]->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) {
            continue;
        }
        AVStream* s = avformat_new_stream(out.get(), nullptr);
        if (!s || avcodec_parameters_copy(s->codecpar, in->streams[i]->codecpar) < 0) {
            return fail("The recording cannot be written.");
        }
        // The input's codec tag may not be valid in MP4; 0 lets the muxer choose one.
        s->codecpar->codec_tag = 0;
        s->time_base = in->streams[i]->time_base;
        map[i] = s->index;
    }
    if (avio_open(&out->pb, output.c_str(), AVIO_FLAG_WRITE) < 0) {
        return fail("The recording cannot be written.");
    }
    if (avformat_write_header(out.get(), nullptr) < 0) {
        return fail("The recording cannot be written.");
    }
    PacketPtr packet(av_packet_alloc());
    if (!packet) {
        return fail("Not enough memory to finish the recording.");
    }
    while (av_read_frame(in.get(), packet.get()) >= 0) {
        const int from = packet->stream_index;
        if (from < 0 || from >= int(map.size()) || map[from] < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        const AVRational inBase = in->streams[from]->time_base;
        // Each stream has its own base, so the cut is rescaled per stream. For example, a video
        // start_time of 180000 at 1/90000 is 2,000,000 microseconds, which is 96000 at a 1/48000
        // audio base: an audio packet at 48000 is dropped and one at 120000 becomes 24000.
        const int64_t cut = av_rescale_q(cutUs, AV_TIME_BASE_Q, inBase);
        const int64_t when = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        // Only non-video packets are dropped, and packets with no time at all pass through.
        if (from != video && when != AV_NOPTS_VALUE && when < cut) {
            av_packet_unref(packet.get()); // sound from before the picture starts
            continue;
        }
        if (packet->pts != AV_NOPTS_VALUE) {
            packet->pts -= cut;
        }
        if (packet->dts != AV_NOPTS_VALUE) {
            packet->dts -= cut;
        }
        AVStream* to = out->streams[map[from]];
        av_packet_rescale_ts(packet.get(), inBase, to->time_base);
        packet->stream_index = to->index;
        // The byte position belongs to the input file.
        packet->pos = -1;
        if (av_interleaved_write_frame(out.get(), packet.get()) < 0) {
            return fail("The recording cannot be written.");
        }
    }
    if (av_write_trailer(out.get()) < 0) {
        return fail("The recording cannot be finished.");
    }
    return true;
}
