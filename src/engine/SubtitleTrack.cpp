/*
 * Loads one text subtitle stream with FFmpeg and draws it through libass into a single
 * premultiplied RGBA box. Load finds the best subtitle stream and decodes it. It feeds the
 * decoder's ASS header and every decoded ASS event into a fresh libass track, and only on success
 * moves that track into ass_ under the mutex. Render, under the same mutex, resizes the renderer
 * when the surface size changes, asks libass for the images at a time and flattens them into the
 * bounding box of all of them.
 */
#include "engine/SubtitleTrack.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <ass/ass.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// Deleters for unique_ptr, so each early return in Load closes the input and frees the decoder and
// packet.
struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// The buffer starts zero-filled, so the returned text is always a terminated string.
std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Silences libass: its notes about fonts are no use to the user.
void QuietAss(int, const char*, va_list, void*) {}

} // namespace

// The destructor frees track and renderer before the library they came from, and skips members a
// partial setup in Load left null.
struct SubtitleTrack::Ass {
    ASS_Library* library = nullptr;
    ASS_Renderer* renderer = nullptr;
    ASS_Track* track = nullptr;
    ~Ass() {
        if (track) {
            ass_free_track(track);
        }
        if (renderer) {
            ass_renderer_done(renderer);
        }
        if (library) {
            ass_library_done(library);
        }
    }
};

SubtitleTrack::SubtitleTrack() = default;
SubtitleTrack::~SubtitleTrack() = default;

bool SubtitleTrack::Load(const std::string& path, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    // The context is handed to unique_ptr only after a successful open, because
    // avformat_open_input frees it itself on failure.
    AVFormatContext* raw = nullptr;
    int rc = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (rc < 0) {
        return fail("The subtitle file cannot be opened: " + AvError(rc));
    }
    std::unique_ptr<AVFormatContext, FormatCloser> format(raw);
    if ((rc = avformat_find_stream_info(format.get(), nullptr)) < 0) {
        return fail("The subtitle file cannot be read: " + AvError(rc));
    }
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
    if (index < 0) {
        return fail("The file holds no subtitles.");
    }
    AVStream* stream = format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec || codec->type != AVMEDIA_TYPE_SUBTITLE) {
        return fail("The subtitle format is not supported.");
    }
    std::unique_ptr<AVCodecContext, CodecCloser> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) {
        return fail("The subtitle decoder cannot be set up.");
    }
    decoder->pkt_timebase = stream->time_base;
    if ((rc = avcodec_open2(decoder.get(), codec, nullptr)) < 0) {
        return fail("The subtitle decoder cannot be opened: " + AvError(rc));
    }
    // Text decoders publish an ASS header with styles, while bitmap subtitle decoders give none,
    // so an absent header refuses picture subtitles.
    if (!decoder->subtitle_header || decoder->subtitle_header_size <= 0) {
        return fail("The subtitles are pictures, not text; only text subtitles are shown.");
    }

    // Built in a local holder: any failure below destroys it and leaves ass_ and the track loaded
    // before untouched.
    auto ass = std::make_unique<Ass>();
    ass->library = ass_library_init();
    if (!ass->library) {
        return fail("The subtitle renderer cannot be started.");
    }
    ass_set_message_cb(ass->library, &QuietAss, nullptr);
    ass->renderer = ass_renderer_init(ass->library);
    ass->track = ass_new_track(ass->library);
    if (!ass->renderer || !ass->track) {
        return fail("The subtitle renderer cannot be started.");
    }
    // A CJK family first, so Chinese text has glyphs whatever the style names.
    ass_set_fonts(ass->renderer, nullptr, "Noto Sans CJK SC", ASS_FONTPROVIDER_AUTODETECT, nullptr, 1);
    // Gives libass a char buffer of the header's exact length, since ass_process_codec_private
    // takes a non-const pointer.
    std::vector<char> header(decoder->subtitle_header,
                             decoder->subtitle_header + decoder->subtitle_header_size);
    ass_process_codec_private(ass->track, header.data(), static_cast<int>(header.size()));

    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!packet) {
        return fail("Not enough memory to read the subtitles.");
    }
    // libass takes event times in milliseconds; with a time base of 1/90000, a pts of 180000
    // becomes 2000.
    const AVRational ms{1, 1000};
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        // Packets of other streams and packets without a timestamp are skipped but still
        // unreferenced below.
        if (packet->stream_index == index && packet->pts != AV_NOPTS_VALUE) {
            AVSubtitle sub{};
            int got = 0;
            if (avcodec_decode_subtitle2(decoder.get(), &sub, &got, packet.get()) >= 0 && got) {
                const long long start = av_rescale_q(packet->pts, stream->time_base, ms);
                // The container's duration wins; without one, the decoder's end_display_time,
                // already in milliseconds, is used.
                const long long duration = packet->duration > 0
                                               ? av_rescale_q(packet->duration, stream->time_base, ms)
                                               : static_cast<long long>(sub.end_display_time);
                for (unsigned i = 0; i < sub.num_rects; ++i) {
                    const AVSubtitleRect* rect = sub.rects[i];
                    // Only ASS text rects are fed, copied without the terminating NUL because
                    // ass_process_chunk takes an explicit length.
                    if (rect && rect->type == SUBTITLE_ASS && rect->ass) {
                        std::vector<char> line(rect->ass, rect->ass + std::strlen(rect->ass));
                        ass_process_chunk(ass->track, line.data(), static_cast<int>(line.size()), start,
                                          duration);
                    }
                }
                avsubtitle_free(&sub);
            }
        }
        av_packet_unref(packet.get());
    }
    // A file that reads but yields no event is refused, keeping the earlier track.
    if (ass->track->n_events <= 0) {
        return fail("The subtitle file holds no subtitle.");
    }
    // Locked only for the swap, so the slow reading above never blocks Render.
    std::lock_guard<std::mutex> lock(mutex_);
    ass_ = std::move(ass);
    // Zero differs from any positive size, so the next Render sets the new renderer's frame size.
    lastWidth_ = lastHeight_ = 0;
    return true;
}

bool SubtitleTrack::Loaded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ass_ != nullptr;
}

int SubtitleTrack::EventCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ass_ ? ass_->track->n_events : 0;
}

void SubtitleTrack::Render(int64_t ms, int width, int height, ScreenOverlay& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    // With no track or an empty surface, nothing can show.
    if (!ass_ || width <= 0 || height <= 0) {
        out.Clear();
        return;
    }
    if (width != lastWidth_ || height != lastHeight_) {
        // Laid out for the surface, not the video: the text keeps its size whatever the view shows.
        ass_set_frame_size(ass_->renderer, width, height);
        ass_set_storage_size(ass_->renderer, width, height);
        lastWidth_ = width;
        lastHeight_ = height;
        out.Clear();
        // Width -1 keeps the unchanged-picture return below from skipping the compose after a
        // resize.
        out.width = -1; // forces a compose below
    }
    int change = 0;
    // change is 0 when libass's images equal those of the last call, and then a box already
    // composed into out is kept.
    ASS_Image* images = ass_render_frame(ass_->renderer, ass_->track, static_cast<long long>(ms), &change);
    if (change == 0 && out.width >= 0) {
        return;
    }
    // The box starts inverted (left at width, right at 0), so the first non-empty image sets it.
    // Images spanning x 100..400 and 120..380 give left 100, right 400.
    int left = width, top = height, right = 0, bottom = 0;
    for (ASS_Image* i = images; i; i = i->next) {
        if (i->w <= 0 || i->h <= 0) {
            continue;
        }
        left = std::min(left, i->dst_x);
        top = std::min(top, i->dst_y);
        right = std::max(right, i->dst_x + i->w);
        bottom = std::max(bottom, i->dst_y + i->h);
    }
    // Clipped to the surface; images wholly off it leave the box inverted and out cleared below.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width);
    bottom = std::min(bottom, height);
    if (right <= left || bottom <= top) {
        out.Clear();
        return;
    }
    out.x = left;
    out.y = top;
    out.width = right - left;
    out.height = bottom - top;
    // Zero-filled means fully transparent in premultiplied RGBA.
    out.rgba.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
    for (ASS_Image* i = images; i; i = i->next) {
        // libass packs colour as RGBA with the low byte as transparency, so 0xFFFFFF00 is opaque
        // white.
        const uint32_t r = (i->color >> 24) & 0xFF;
        const uint32_t g = (i->color >> 16) & 0xFF;
        const uint32_t b = (i->color >> 8) & 0xFF;
        const uint32_t opacity = 255 - (i->color & 0xFF);
        for (int y = 0; y < i->h; ++y) {
            const int oy = i->dst_y + y - top;
            if (oy < 0 || oy >= out.height) {
                continue;
            }
            const unsigned char* src = i->bitmap + static_cast<ptrdiff_t>(y) * i->stride;
            uint8_t* row = out.rgba.data() + static_cast<size_t>(oy) * out.width * 4;
            for (int x = 0; x < i->w; ++x) {
                const int ox = i->dst_x + x - left;
                if (ox < 0 || ox >= out.width) {
                    continue;
                }
                // Glyph coverage scaled by layer opacity: coverage 128 at opacity 128 gives 64.
                const uint32_t a = src[x] * opacity / 255; // this layer's alpha
                if (a == 0) {
                    continue;
                }
                uint8_t* d = row + ox * 4;
                // "Over" with premultiplied colours.
                d[0] = static_cast<uint8_t>((r * a + d[0] * (255 - a)) / 255);
                d[1] = static_cast<uint8_t>((g * a + d[1] * (255 - a)) / 255);
                d[2] = static_cast<uint8_t>((b * a + d[2] * (255 - a)) / 255);
                // Alpha accumulates as a + d·(1−a): two layers of 128 give 128 + 128·127/255 =
                // 191.
                d[3] = static_cast<uint8_t>(a + d[3] * (255 - a) / 255);
            }
        }
    }
}
