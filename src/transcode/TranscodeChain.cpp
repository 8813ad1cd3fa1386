/*
 * Turns a TranscodeSettings into libVLC's stream-output option text. Build writes the transcode
 * block (video, audio, deinterlace and subtitle parts) and then the std block with the mux and the
 * quoted output path. The codec and container helpers look names up in the tables below by exact
 * comparison, and fall back to a fixed code when a name is not listed. QuoteValue and FixedSix
 * keep the path and the decimals in a form the chain parser reads back unchanged.
 */
#include "transcode/TranscodeChain.h"

#include <charconv>
#include <cmath>
#include <iterator>

namespace {

struct NamePair {
    const char* name;
    const char* code;
};

const NamePair kVideoCodecs[] = {
    {"MPEG-1", "mpgv"}, {"MPEG-2", "mp2v"}, {"MPEG-4", "mp4v"}, {"DIVX 1", "DIV1"}, {"DIVX 2", "DIV2"},
    {"DIVX 3", "DIV3"}, {"H-263", "H263"},  {"H-264", "h264"},  {"VP8", "VP80"},    {"WMV1", "WMV1"},
    {"WMV2", "WMV2"},   {"M-JPEG", "MJPG"}, {"Theora", "theo"}, {"Dirac", "drac"},
};

const NamePair kAudioCodecs[] = {
    {"Vorbis", "vorb"},  {"MPEG Audio", "mpga"}, {"MPEG 4 Audio(AAC)", "mp4a"},
    {"A52/AC-3", "a52"}, {"Flac", "flac"},       {"Speex", "spx"},
    {"WAV", "s161"},     {"WMA2", "wma2"},
};

struct Container {
    const char* name;
    const char* mux;
    const char* extension;
};

// Matroska and WebM are written by libVLC's Matroska muxer ("mkv", "webm"); every other name maps
// to the muxer of its own format.
const Container kContainers[] = {
    {"MPEG-TS", "ts", "ts"},   {"WebM", "webm", "webm"}, {"Ogg/Ogm", "ogg", "ogg"},
    {"MP4/MOV", "mp4", "mp4"}, {"MPEG-PS", "ps", "ps"},  {"MJPEG", "mjpeg", "mjpeg"},
    {"WAV", "wav", "wav"},     {"FLV", "flv", "flv"},    {"MPEG 1", "mpg", "mpeg1"},
    {"MKV", "mkv", "mkv"},     {"RAW", "raw", "raw"},    {"AVI", "avi", "avi"},
    {"ASF/WMV", "asf", "asf"},
};

// Linear scan over any table whose entries have `name` and `code`, and the first exact match wins.
// For example, "VP8" gives "VP80", while "vp8" is not listed and gives the fallback.
template <typename Table>
const char* Lookup(const Table& table, const std::string& name, const char* fallback) {
    for (const auto& entry : table) {
        if (name == entry.name) {
            return entry.code;
        }
    }
    return fallback;
}

// Returns a pointer into the static table, valid for the whole run, so that ContainerMux and
// ContainerExtension share one search. Gives null for an unlisted name.
const Container* FindContainer(const std::string& name) {
    for (const Container& c : kContainers) {
        if (name == c.name) {
            return &c;
        }
    }
    return nullptr;
}

} // namespace

std::string TranscodeChain::VideoCodecCode(const std::string& name) {
    return Lookup(kVideoCodecs, name, "h264");
}

std::string TranscodeChain::AudioCodecCode(const std::string& name) {
    return Lookup(kAudioCodecs, name, "mp3");
}

std::string TranscodeChain::SubtitleCodecCode(const std::string& name) {
    // Only the exact text "DVB subtitle" gives "dvds"; any other text, including an empty one,
    // gives "t140".
    return name == "DVB subtitle" ? "dvds" : "t140";
}

std::string TranscodeChain::ContainerMux(const std::string& name) {
    const Container* c = FindContainer(name);
    // Mux and extension can differ: "MPEG 1" gives mux "mpg" but extension "mpeg1". An unlisted
    // name gives "mp4" for both.
    return c ? c->mux : "mp4";
}

std::string TranscodeChain::ContainerExtension(const std::string& name) {
    const Container* c = FindContainer(name);
    return c ? c->extension : "mp4";
}

std::string TranscodeChain::SaveFilter(const std::string& extension, const std::string& label) {
    // For example, SaveFilter("mkv", "Video") gives "Video(*.mkv);;All File(*.*)".
    return label + "(*." + extension + ");;All File(*.*)";
}

std::string TranscodeChain::QuoteValue(const std::string& value) {
    std::string out;
    // Two extra bytes are enough only without escapes; each escaped character adds one more byte,
    // and the string grows as needed.
    out.reserve(value.size() + 2);
    out += '"';
    for (char c : value) {
        // For example, the path it's"a becomes "it\'s\"a", including its outer quotes.
        if (c == '\\' || c == '"' || c == '\'') {
            out += '\\';
        }
        out += c;
    }
    out += '"';
    return out;
}

std::string TranscodeChain::FixedSix(double value) {
    // Build tests the value only against 0, so a NaN frame rate or scale reaches this point and is
    // written as "0.000000".
    if (!std::isfinite(value)) {
        value = 0.0;
    }
    // Locale-free "%f": a decimal comma must never reach the chain. A double needs at most 309
    // digits before the point.
    char buffer[400];
    // Six fixed decimals: 25 gives "25.000000" and 0.5 gives "0.500000". The result is not
    // null-terminated, so the string is built from the returned end pointer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

// With the default settings and output "/tmp/a.mp4", this gives
// --sout=#transcode{vcodec=h264,acodec=mp3,ab=128,channels=2,samplerate=44100}:std{access=file,mux=mp4,dst="/tmp/a.mp4"},
// because "MP3" is not in the audio table and takes the fallback.
std::string TranscodeChain::Build(const TranscodeSettings& s) {
    std::string chain = "--sout=#transcode{";
    if (s.videoOn) {
        chain += "vcodec=" + VideoCodecCode(s.videoCodec);
        if (s.videoBitrate != 0) {
            chain += ",vb=" + std::to_string(s.videoBitrate);
        }
        if (s.frameRate != 0.0) {
            chain += ",fps=" + FixedSix(s.frameRate);
        }
        // A nonzero scale wins over the size: with scale 0.5 and width 640, only ",scale=0.500000"
        // is written.
        if (s.scale != 0.0) {
            chain += ",scale=" + FixedSix(s.scale);
        } else {
            if (s.width > 0) {
                chain += ",width=" + std::to_string(s.width);
            }
            if (s.height > 0) {
                chain += ",height=" + std::to_string(s.height);
            }
        }
    } else {
        chain += "vcodec=none";
    }
    if (s.audioOn) {
        chain += ",acodec=" + AudioCodecCode(s.audioCodec);
        // Audio bitrate and channels are clamped: a bitrate of 0 is written as ab=8 and 0 channels
        // as channels=1. The sample rate is written as it stands.
        chain += ",ab=" + std::to_string(s.audioBitrate < 8 ? 8 : s.audioBitrate);
        chain += ",channels=" + std::to_string(s.channels < 1 ? 1 : s.channels);
        chain += ",samplerate=" + std::to_string(s.sampleRate);
    } else {
        chain += ",acodec=none";
    }
    // Deinterlace is written whenever it is set, even with the video switched off.
    if (s.deinterlace) {
        chain += ",deinterlace";
    }
    // The subtitle codec and soverlay are written only when the subtitles are on; overlay alone
    // writes nothing.
    if (s.subtitlesOn) {
        chain += ",scodec=" + SubtitleCodecCode(s.subtitleCodec);
        if (s.overlay) {
            chain += ",soverlay";
        }
    }
    chain += "}:std{access=file";
    chain += ",mux=" + ContainerMux(s.container);
    chain += ",dst=" + QuoteValue(s.outputPath);
    chain += "}";
    return chain;
}
