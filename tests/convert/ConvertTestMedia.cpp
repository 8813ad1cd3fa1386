/*
 * Media helpers for the conversion tests, built on libavformat, libavcodec and libswscale. They
 * synthesize panorama frames, decode a file's audio into interleaved floats and its video into YUV
 * 4:2:0 planes, compare sound and luma, walk the MP4 box tree for a 16-byte uuid box in the first
 * track, and check files and directories. Both decoders follow one sequence: read packets, send
 * only those of the chosen stream, drain every ready frame after each read, then send a null
 * packet and drain once more. When a file cannot be opened or has no matching stream, the result
 * is empty rather than an error.
 */
#include "ConvertTestMedia.h"

#include "Projector.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace convert_test {

// Height is half the width. Each chroma plane is width/2 by height/2 with integer division, so odd
// sizes truncate. The drawing receives index/frames as a fraction, so frame 5 of 10 gets 0.5.
Frame TestPanoramaFrame(int panoWidth, int index, int frames) {
    Frame f;
    f.width = panoWidth;
    f.height = panoWidth / 2;
    f.y.resize(size_t(f.width) * f.height);
    f.cb.resize(size_t(f.width / 2) * (f.height / 2));
    f.cr.resize(f.cb.size());
    orbi::PlanarView v{f.y.data(),  f.cb.data(), f.cr.data(), f.width,
                       f.width / 2, f.width / 2, f.width,     f.height};
    orbi::DrawTestPanorama(v, double(index) / double(frames));
    return f;
}

// Samples come out interleaved by channel within each sample index, so stereo gives L0 R0 L1 R1
// and so on. Only planar or packed 32-bit float frames are copied; frames in any other sample
// format add nothing. channels may be null.
std::vector<float> DecodeSound(const std::string& path, int* channels) {
    std::vector<float> samples;
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return samples;
    avformat_find_stream_info(ic, nullptr);
    const int ai = av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (ai < 0) {
        avformat_close_input(&ic);
        return samples;
    }
    AVStream* st = ic->streams[ai];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, st->codecpar);
    dec->pkt_timebase = st->time_base;
    avcodec_open2(dec, codec, nullptr);
    const int nch = dec->ch_layout.nb_channels;
    if (channels)
        *channels = nch;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    // Drains every frame the decoder has ready at this point, without blocking for more.
    auto take = [&]() {
        while (avcodec_receive_frame(dec, f) == 0) {
            for (int i = 0; i < f->nb_samples; ++i)
                for (int c = 0; c < nch; ++c) {
                    if (f->format == AV_SAMPLE_FMT_FLTP)
                        samples.push_back(reinterpret_cast<const float*>(f->extended_data[c])[i]);
                    else if (f->format == AV_SAMPLE_FMT_FLT)
                        samples.push_back(reinterpret_cast<const float*>(f->data[0])[i * nch + c]);
                }
            av_frame_unref(f);
        }
    };
    while (av_read_frame(ic, pkt) >= 0) {
        if (pkt->stream_index == ai)
            avcodec_send_packet(dec, pkt);
        av_packet_unref(pkt);
        // Draining after every read stops the decoder's output from piling up; while frames are
        // waiting, sending a new packet is refused with EAGAIN.
        take();
    }
    // A null packet puts the decoder into draining mode so its buffered frames are released.
    avcodec_send_packet(dec, nullptr);
    take();
    av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&ic);
    return samples;
}

// Compares count samples starting at fromA in a and at fromB in b. An empty string means every
// difference is within tolerance. Otherwise the message gives how many samples differ, the first
// index (counted from the start offsets) and the largest difference. Input too short for the range
// returns a message instead.
std::string SoundDifference(const std::vector<float>& a, size_t fromA, const std::vector<float>& b,
                            size_t fromB, size_t count, float tolerance) {
    if (a.size() < fromA + count || b.size() < fromB + count)
        return "too few samples: " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    size_t differ = 0, first = 0;
    float worst = 0;
    for (size_t i = 0; i < count; ++i) {
        const float d = std::fabs(a[fromA + i] - b[fromB + i]);
        if (d > tolerance) {
            // first is taken only when differ was still 0 before this increment, so it keeps the
            // earliest index.
            first = differ++ == 0 ? i : first;
            worst = std::max(worst, d);
        }
    }
    if (differ == 0)
        return {};
    return std::to_string(differ) + " samples differ, the first at " + std::to_string(first) + ", by up to " +
           std::to_string(worst);
}

std::vector<Frame> DecodeFrames(const std::string& path) {
    std::vector<Frame> frames;
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0)
        return frames;
    avformat_find_stream_info(ic, nullptr);
    int vi = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (vi < 0) {
        avformat_close_input(&ic);
        return frames;
    }
    AVStream* st = ic->streams[vi];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, st->codecpar);
    avcodec_open2(dec, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    SwsContext* sws = nullptr;
    auto take = [&]() {
        while (avcodec_receive_frame(dec, f) == 0) {
            Frame out;
            out.width = f->width;
            out.height = f->height;
            int64_t ts = f->best_effort_timestamp;
            // best_effort_timestamp is rescaled from the stream time base to milliseconds; -1
            // marks a frame with no timestamp.
            out.ptsMs = ts == AV_NOPTS_VALUE ? -1 : av_rescale_q(ts, st->time_base, {1, 1000});
            // Chroma sizes round up, so a width of 5 gives 3 chroma columns; the strides equal the
            // plane widths, so the planes are packed without padding.
            const int cw = (f->width + 1) / 2, ch = (f->height + 1) / 2;
            out.y.resize(size_t(f->width) * f->height);
            out.cb.resize(size_t(cw) * ch);
            out.cr.resize(size_t(cw) * ch);
            uint8_t* dst[3] = {out.y.data(), out.cb.data(), out.cr.data()};
            int dstStride[3] = {f->width, cw, cw};
            // The cached context is reused while the source size and format stay the same. Point
            // sampling at unchanged dimensions converts only the pixel format.
            sws = sws_getCachedContext(sws, f->width, f->height, AVPixelFormat(f->format), f->width,
                                       f->height, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
            sws_scale(sws, f->data, f->linesize, 0, f->height, dst, dstStride);
            frames.push_back(std::move(out));
            av_frame_unref(f);
        }
    };
    while (av_read_frame(ic, pkt) >= 0) {
        if (pkt->stream_index == vi)
            avcodec_send_packet(dec, pkt);
        av_packet_unref(pkt);
        take();
    }
    avcodec_send_packet(dec, nullptr);
    take();
    sws_freeContext(sws);
    av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&ic);
    return frames;
}

namespace {

// Reads n bytes as one big-endian unsigned value.
uint64_t Be(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Finds the child box `type` within [pos, end); returns its payload range.
bool FindChild(const std::vector<uint8_t>& d, size_t pos, size_t end, const char* type, size_t& pStart,
               size_t& pEnd) {
    while (pos + 8 <= end) {
        uint64_t size = Be(&d[pos], 4);
        size_t header = 8;
        // A size of 1 means a 64-bit size follows the type, and the header is 16 bytes; a size of
        // 0 means the box runs to end.
        if (size == 1) {
            size = Be(&d[pos + 8], 8);
            header = 16;
        } else if (size == 0) {
            size = end - pos;
        }
        // A box smaller than its own header, or extending past end, stops the search as a failure.
        if (size < header || size > end - pos)
            return false;
        if (!std::memcmp(&d[pos + 4], type, 4)) {
            pStart = pos + header;
            pEnd = pos + size_t(size);
            return true;
        }
        pos += size_t(size);
    }
    return false;
}

} // namespace

// Reads the whole file and finds the first moov box and the first trak inside it. It then scans
// the trak's direct children for a uuid box whose first 16 payload bytes equal kUuid. On a match,
// the rest of that payload is optionally copied into xml.
bool FirstTrackHasSphericalUuid(const std::string& path, std::string* xml) {
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t ms, me, ts, te;
    if (!FindChild(d, 0, d.size(), "moov", ms, me) || !FindChild(d, ms, me, "trak", ts, te))
        return false;
    static const uint8_t kUuid[16] = {0xff, 0xcc, 0x82, 0x63, 0xf8, 0x55, 0x4a, 0x93,
                                      0x88, 0x14, 0x58, 0x7a, 0x02, 0x52, 0x1f, 0xdd};
    size_t pos = ts;
    while (pos < te) {
        size_t us, ue;
        if (!FindChild(d, pos, te, "uuid", us, ue))
            return false;
        if (ue - us >= 16 && !std::memcmp(&d[us], kUuid, 16)) {
            if (xml)
                xml->assign(reinterpret_cast<const char*>(&d[us + 16]), ue - us - 16);
            return true;
        }
        // After a uuid box that does not match, scanning resumes at the next sibling box.
        pos = ue;
    }
    return false;
}

// Luma PSNR with a peak of 255, computed as 10·log10(255² / MSE); an MSE of 65.025 gives
// 10·log10(1000) = 30 dB. A non-empty mask limits the sum to pixels whose mask entry is non-zero.
// Mismatched sizes, or no selected pixels, return 0; identical pixels return 99 rather than
// infinity.
double LumaPsnr(const Frame& a, const Frame& b, const std::vector<uint8_t>& mask) {
    if (a.width != b.width || a.height != b.height)
        return 0;
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < a.y.size(); ++i) {
        if (!mask.empty() && !mask[i])
            continue;
        double d = double(a.y[i]) - double(b.y[i]);
        sum += d * d;
        ++n;
    }
    if (n == 0)
        return 0;
    if (sum == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

// Any successful stat counts as existing, so directories pass too.
bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Names come back in readdir order, unsorted, without . and ..; a directory that cannot be opened
// yields an empty list.
std::vector<std::string> ListDir(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        ::closedir(d);
    }
    return names;
}

} // namespace convert_test
