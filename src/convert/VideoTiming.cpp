/*
 * Opens the file, takes its first video stream and turns that stream's average frame rate (or,
 * failing that, its base rate) into microseconds per frame; 0 means unknown.
 */
#include "convert/VideoTiming.h"

#include "convert/LibavHandles.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace orbi::convert {

int64_t VideoTiming::FrameDurationUs(const std::string& path) {
    InputContextPtr ic;
    if (OpenLocalInput(path, ic) < 0)
        return 0;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVStream* st = ic->streams[i];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        AVRational rate = st->avg_frame_rate;
        if (rate.num <= 0 || rate.den <= 0)
            rate = st->r_frame_rate;
        // Only the first video stream counts: if it has no rate, later video streams are not
        // tried.
        if (rate.num <= 0 || rate.den <= 0)
            return 0;
        // Duration is AV_TIME_BASE times den/num, rounded to the nearest value: 25/1 gives 40000,
        // and 30000/1001 gives 33367.
        return av_rescale(AV_TIME_BASE, rate.den, rate.num);
    }
    return 0;
}

} // namespace orbi::convert
