#include "convert/VideoTiming.h"

#include "convert/LibavHandles.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace orbi::convert {

int64_t VideoTiming::FrameDurationUs(const std::string& path) {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* raw = nullptr;
    const int err = avformat_open_input(&raw, LocalFileUrl(path).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (err < 0)
        return 0;
    InputContextPtr ic(raw);
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVStream* st = ic->streams[i];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        AVRational rate = st->avg_frame_rate;
        if (rate.num <= 0 || rate.den <= 0)
            rate = st->r_frame_rate;
        if (rate.num <= 0 || rate.den <= 0)
            return 0;
        return av_rescale(AV_TIME_BASE, rate.den, rate.num);
    }
    return 0;
}

} // namespace orbi::convert
