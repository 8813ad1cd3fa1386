#include "transcode/TranscodeFormats.h"

namespace {

struct Pair {
    const char* from;
    const char* to;
};

// FFmpeg has no encoder for the first DivX variant; its successor writes files the same players
// read. Dirac is written by FFmpeg's VC-2 encoder (the Dirac subset).
const Pair kVideo[] = {
    {"mpgv", "mpeg1video"}, {"mp2v", "mpeg2video"}, {"mp4v", "mpeg4"}, {"DIV1", "msmpeg4v2"},
    {"DIV2", "msmpeg4v2"},  {"DIV3", "msmpeg4"},    {"H263", "h263"},  {"h264", "libx264"},
    {"VP80", "libvpx"},     {"WMV1", "wmv1"},       {"WMV2", "wmv2"},  {"MJPG", "mjpeg"},
    {"theo", "libtheora"},  {"drac", "vc2"},
};

const Pair kAudio[] = {
    {"vorb", "libvorbis"}, {"mpga", "mp2"},     {"mp3", "libmp3lame"}, {"mp4a", "aac"},   {"a52", "ac3"},
    {"flac", "flac"},      {"spx", "libspeex"}, {"s161", "pcm_s16le"}, {"wma2", "wmav2"},
};

const Pair kMuxers[] = {
    {"MPEG-TS", "mpegts"}, {"WebM", "webm"}, {"Ogg/Ogm", "ogg"}, {"MP4/MOV", "mp4"}, {"MPEG-PS", "vob"},
    {"MJPEG", "mjpeg"},    {"WAV", "wav"},   {"FLV", "flv"},     {"MPEG 1", "mpeg"}, {"MKV", "matroska"},
    {"RAW", "rawvideo"},   {"AVI", "avi"},   {"ASF/WMV", "asf"},
};

template <typename Table> std::string Find(const Table& table, const std::string& key, const char* fallback) {
    for (const Pair& p : table) {
        if (key == p.from) {
            return p.to;
        }
    }
    return fallback;
}

} // namespace

std::string TranscodeFormats::VideoEncoder(const std::string& chainCode) {
    return Find(kVideo, chainCode, "");
}

std::string TranscodeFormats::AudioEncoder(const std::string& chainCode) {
    return Find(kAudio, chainCode, "");
}

std::string TranscodeFormats::Muxer(const std::string& container) {
    return Find(kMuxers, container, "mp4");
}

orbi::convert::TranscodeOptions TranscodeFormats::Options(const TranscodeSettings& s,
                                                          const std::string& source,
                                                          const std::string& output,
                                                          const std::string& subtitleFile) {
    orbi::convert::TranscodeOptions o;
    o.input = source;
    o.output = output;
    o.muxer = Muxer(s.container);
    if (s.videoOn) {
        o.videoEncoder = VideoEncoder(TranscodeChain::VideoCodecCode(s.videoCodec));
        o.videoBitRate = s.videoBitrate > 0 ? int64_t(s.videoBitrate) * 1000 : 0;
        o.frameRate = s.frameRate > 0 ? s.frameRate : 0;
        o.scale = s.scale > 0 ? s.scale : 0;
        o.width = s.scale > 0 ? 0 : s.width;
        o.height = s.scale > 0 ? 0 : s.height;
    }
    if (s.audioOn) {
        o.audioEncoder = AudioEncoder(TranscodeChain::AudioCodecCode(s.audioCodec));
        o.audioBitRate = int64_t(s.audioBitrate < 8 ? 8 : s.audioBitrate) * 1000;
        o.channels = s.channels < 1 ? 1 : s.channels;
        o.sampleRate = s.sampleRate;
    }
    o.deinterlace = s.videoOn && s.deinterlace;
    // Subtitles can be burnt into the picture (from the chosen file, else the source's own text
    // subtitles). A separate DVB or T.140 stream would need the text drawn into subtitle pictures or
    // an encoder FFmpeg lacks, so it is refused rather than left out.
    if (s.subtitlesOn && !s.overlay) {
        o.refusal = "writing the subtitles: a separate " + s.subtitleCodec +
                    " stream cannot be made; choose to overlay the subtitles on the video to burn them in";
    } else if (s.subtitlesOn && !s.videoOn) {
        o.refusal = "burning in the subtitles: the video is turned off";
    } else if (s.subtitlesOn) {
        o.burnSubtitles = true;
        o.subtitleFile = subtitleFile;
    } else if (!subtitleFile.empty()) {
        o.refusal = "using the subtitle file: the subtitles are turned off; turn them on and overlay them on "
                    "the video to burn the file in";
    }
    return o;
}
