// The settings' FFmpeg names: every codec and container the pages offer reaches an encoder and a
// muxer this FFmpeg has, and the job's options follow the settings as the chain does.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "transcode/TranscodeFormats.h"

namespace {

// Each display name is turned into a code by TranscodeChain, then into an FFmpeg name by
// TranscodeFormats. The name must then resolve in the linked FFmpeg, through
// avcodec_find_encoder_by_name for codecs and av_guess_format by short name for containers. A null
// result means this FFmpeg build cannot make that choice. The streamed name and the mapped name
// show which entry broke.
TEST(TranscodeFormats, EveryOfferedNameHasAnEncoderAndAMuxer) {
    for (const char* name : {"MPEG-1", "MPEG-2", "MPEG-4", "DIVX 1", "DIVX 2", "DIVX 3", "H-263", "H-264",
                             "VP8", "WMV1", "WMV2", "M-JPEG", "Theora", "Dirac"}) {
        const std::string encoder = TranscodeFormats::VideoEncoder(TranscodeChain::VideoCodecCode(name));
        EXPECT_NE(avcodec_find_encoder_by_name(encoder.c_str()), nullptr) << name << " -> " << encoder;
    }
    for (const char* name :
         {"MPEG Audio", "MP3", "MPEG 4 Audio(AAC)", "A52/AC-3", "Vorbis", "Flac", "Speex", "WAV", "WMA2"}) {
        const std::string encoder = TranscodeFormats::AudioEncoder(TranscodeChain::AudioCodecCode(name));
        EXPECT_NE(avcodec_find_encoder_by_name(encoder.c_str()), nullptr) << name << " -> " << encoder;
    }
    for (const char* name : {"MPEG-TS", "WebM", "Ogg/Ogm", "MP4/MOV", "MPEG-PS", "MJPEG", "WAV", "FLV",
                             "MPEG 1", "MKV", "RAW", "AVI", "ASF/WMV"}) {
        const std::string muxer = TranscodeFormats::Muxer(name);
        EXPECT_NE(av_guess_format(muxer.c_str(), nullptr, nullptr), nullptr) << name << " -> " << muxer;
    }
    // Two container names whose FFmpeg short names differ from the display names are pinned here.
    EXPECT_EQ(TranscodeFormats::Muxer("MKV"), "matroska");
    EXPECT_EQ(TranscodeFormats::Muxer("WebM"), "webm");
    // An unknown container name does not give an empty muxer; it falls back to "mp4".
    EXPECT_EQ(TranscodeFormats::Muxer("no such"), "mp4");
}

TEST(TranscodeFormats, OptionsFollowTheSettings) {
    // Options reads only the settings and the two paths. With a default TranscodeSettings, the
    // expected values below are the start-up choices as the job sees them.
    TranscodeSettings s; // the dialog's start-up settings
    orbi::convert::TranscodeOptions o = TranscodeFormats::Options(s, "/in.mp4", "/out.part");
    EXPECT_EQ(o.muxer, "mp4");
    EXPECT_EQ(o.videoEncoder, "libx264");
    EXPECT_EQ(o.audioEncoder, "libmp3lame");
    EXPECT_EQ(o.audioBitRate, 128000);
    EXPECT_EQ(o.channels, 2);
    EXPECT_EQ(o.sampleRate, 44100);
    // Left at 0 in the options for the job's defaults to apply.
    EXPECT_EQ(o.videoBitRate, 0);
    EXPECT_EQ(o.frameRate, 0.0);

    // As in the chain: a scale wins over width and height; low audio values are raised.
    s.scale = 0.5;
    s.width = 800;
    s.height = 600;
    // The video bitrate setting is multiplied by 1000 on the way, so 1600 becomes 1600000.
    s.videoBitrate = 1600;
    // An audio bitrate of 0 and a channel count of 0 are raised to the lowest accepted values,
    // 8000 and 1, not passed on as 0.
    s.audioBitrate = 0;
    s.channels = 0;
    o = TranscodeFormats::Options(s, "/in.mp4", "/out.part");
    EXPECT_EQ(o.scale, 0.5);
    EXPECT_EQ(o.width, 0);
    EXPECT_EQ(o.height, 0);
    EXPECT_EQ(o.videoBitRate, 1600000);
    EXPECT_EQ(o.audioBitRate, 8000);
    EXPECT_EQ(o.channels, 1);

    // A stream turned off has an empty encoder name in the options.
    s.videoOn = false;
    s.audioOn = false;
    o = TranscodeFormats::Options(s, "/in.mp4", "/out.part");
    EXPECT_TRUE(o.videoEncoder.empty());
    EXPECT_TRUE(o.audioEncoder.empty());
}

// Deinterlacing and subtitles reach the job; a subtitle setting it cannot honour is refused, never
// left out.
TEST(TranscodeFormats, DeinterlaceAndSubtitleSettings) {
    // One row per settings combination. The want* fields are the expected options. refusal is a
    // substring that o.refusal must contain, or "" when the settings must be accepted with no
    // refusal.
    const struct {
        const char* what;
        bool videoOn, deinterlace, subtitlesOn, overlay;
        const char* file;
        bool wantDeinterlace, wantBurn;
        const char* wantFile;
        const char* refusal; // "" when accepted
    } cases[] = {
        {"deinterlace", true, true, false, false, "", true, false, "", ""},
        {"deinterlace without video", false, true, false, false, "", false, false, "", ""},
        {"overlay from the source", true, false, true, true, "", false, true, "", ""},
        {"overlay from a file", true, true, true, true, "/s.srt", true, true, "/s.srt", ""},
        {"a subtitle stream", true, false, true, false, "", false, false, "", "stream cannot be made"},
        {"a file for a stream", true, false, true, false, "/s.srt", false, false, "",
         "stream cannot be made"},
        {"overlay without video", false, false, true, true, "", false, false, "", "the video is turned off"},
        {"a file, subtitles off", true, false, false, false, "/s.srt", false, false, "",
         "subtitles are turned off"},
    };
    for (const auto& c : cases) {
        // Each row starts from the default settings, so only the four fields set below differ
        // between rows.
        TranscodeSettings s;
        s.videoOn = c.videoOn;
        s.deinterlace = c.deinterlace;
        s.subtitlesOn = c.subtitlesOn;
        s.overlay = c.overlay;
        const orbi::convert::TranscodeOptions o =
            TranscodeFormats::Options(s, "/in.mp4", "/out.part", c.file);
        EXPECT_EQ(o.deinterlace, c.wantDeinterlace) << c.what;
        EXPECT_EQ(o.burnSubtitles, c.wantBurn) << c.what;
        EXPECT_EQ(o.subtitleFile, c.wantFile) << c.what;
        // A non-empty refusal text asks for a substring match, so the full wording can change
        // around the quoted phrase.
        if (*c.refusal)
            EXPECT_NE(o.refusal.find(c.refusal), std::string::npos) << c.what << ": " << o.refusal;
        else
            EXPECT_EQ(o.refusal, "") << c.what;
    }
}

} // namespace
