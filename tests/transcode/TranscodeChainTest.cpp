/*
 * Checks the pure functions that turn TranscodeSettings into a libVLC --sout chain, and the name
 * tables behind them, with no dialog or engine involved. Each chain case starts from default
 * settings with outputPath set, applies one change and compares the whole string. That means the
 * order of the transcode parameters is tested too. A small parser reads the quoted dst back, to
 * show that awkward paths come out intact. The spin-text cases map spin positions to the texts the
 * dialog shows.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "transcode/TranscodeChain.h"
#include "transcode/TranscodeSpinText.h"

namespace {

// One scenario: a label printed on failure, a change made to default settings, and the exact chain
// expected.
struct ChainCase {
    const char* what;
    std::function<void(TranscodeSettings&)> change;
    std::string chain;
};

TEST(TranscodeChain, SettingsToChains) {
    // This is the common tail: the transcode block closes, then an mp4 file output to the same
    // path follows.
    const std::string std = "}:std{access=file,mux=mp4,dst=\"/v/out.mp4\"}";
    // Container names are matched case-sensitively. "MKV" and "WebM" give their own mux, while
    // lowercase "mkv" is unknown and falls back to mp4.
    const std::vector<ChainCase> cases = {
        {"start-up settings", [](TranscodeSettings&) {},
         "--sout=#transcode{vcodec=h264,acodec=mp3,ab=128,channels=2,samplerate=44100" + std},
        {"video off, audio on", [](TranscodeSettings& s) { s.videoOn = false; },
         "--sout=#transcode{vcodec=none,acodec=mp3,ab=128,channels=2,samplerate=44100" + std},
        {"both off", [](TranscodeSettings& s) { s.videoOn = s.audioOn = false; },
         "--sout=#transcode{vcodec=none,acodec=none" + std},
        {"scale wins over width and height",
         [](TranscodeSettings& s) {
             // When scale is non-zero, width and height are left out of the chain altogether.
             s.scale = 0.5;
             s.width = 800;
             s.height = 600;
             s.audioOn = false;
         },
         "--sout=#transcode{vcodec=h264,scale=0.500000,acodec=none" + std},
        {"width without height",
         [](TranscodeSettings& s) {
             s.width = 800;
             s.audioOn = false;
         },
         "--sout=#transcode{vcodec=h264,width=800,acodec=none" + std},
        {"height without width",
         [](TranscodeSettings& s) {
             s.height = 480;
             // A negative width is left out like zero, so only the height remains.
             s.width = -8;
             s.audioOn = false;
         },
         "--sout=#transcode{vcodec=h264,height=480,acodec=none" + std},
        {"bitrate and frame rate",
         [](TranscodeSettings& s) {
             s.videoBitrate = 1600;
             s.frameRate = 25;
             // The display name Theora becomes the code theo, and the frame rate is written with
             // six decimals.
             s.videoCodec = "Theora";
             s.audioOn = false;
         },
         "--sout=#transcode{vcodec=theo,vb=1600,fps=25.000000,acodec=none" + std},
        {"audio minimums",
         [](TranscodeSettings& s) {
             s.videoOn = false;
             // A zero bitrate and zero channels are raised to 8 kb/s and 1 channel, as the
             // expected chain shows.
             s.audioBitrate = 0;
             s.channels = 0;
             s.audioCodec = "Vorbis";
             s.sampleRate = 8000;
         },
         "--sout=#transcode{vcodec=none,acodec=vorb,ab=8,channels=1,samplerate=8000" + std},
        {"deinterlace, subtitles with overlay",
         [](TranscodeSettings& s) {
             s.videoOn = s.audioOn = false;
             s.deinterlace = true;
             s.subtitlesOn = true;
             s.overlay = true;
         },
         "--sout=#transcode{vcodec=none,acodec=none,deinterlace,scodec=dvds,soverlay" + std},
        {"subtitles off ignore the overlay box",
         [](TranscodeSettings& s) {
             s.videoOn = s.audioOn = false;
             // Overlay and the subtitle codec only count while subtitles are on; with subtitles
             // off, neither scodec nor soverlay appears.
             s.overlay = true;
             s.subtitleCodec = "T.140";
         },
         "--sout=#transcode{vcodec=none,acodec=none" + std},
        {"T.140 without overlay",
         [](TranscodeSettings& s) {
             s.videoOn = s.audioOn = false;
             s.subtitlesOn = true;
             s.subtitleCodec = "T.140";
         },
         "--sout=#transcode{vcodec=none,acodec=none,scodec=t140" + std},
        {"Matroska", [](TranscodeSettings& s) { s.videoOn = s.audioOn = false, s.container = "MKV"; },
         "--sout=#transcode{vcodec=none,acodec=none}:std{access=file,mux=mkv,dst=\"/v/out.mp4\"}"},
        {"WebM", [](TranscodeSettings& s) { s.videoOn = s.audioOn = false, s.container = "WebM"; },
         "--sout=#transcode{vcodec=none,acodec=none}:std{access=file,mux=webm,dst=\"/v/out.mp4\"}"},
        {"unknown container",
         [](TranscodeSettings& s) { s.videoOn = s.audioOn = false, s.container = "mkv"; },
         "--sout=#transcode{vcodec=none,acodec=none" + std},
    };
    // Each case gets fresh settings, so no change carries over into the next case.
    for (const ChainCase& c : cases) {
        TranscodeSettings s;
        s.outputPath = "/v/out.mp4";
        c.change(s);
        EXPECT_EQ(TranscodeChain::Build(s), c.chain) << c.what;
    }
}

// Reads a double-quoted chain value back the way libVLC's chain parser does: up to the first
// quote that is not escaped, then a backslash before \, " or ' is dropped.
std::string ParseQuoted(const std::string& chain, std::size_t open, std::size_t* end) {
    std::string value;
    // open is the index of the opening quote, so reading starts just after it.
    std::size_t i = open + 1;
    // Only a backslash before a backslash, a double quote or a single quote is an escape. Any
    // other backslash, including one that ends the string, is kept as it is. For example, a\"b
    // reads as a"b.
    auto escaped = [&](std::size_t k) {
        return chain[k] == '\\' && k + 1 < chain.size() &&
               (chain[k + 1] == '\\' || chain[k + 1] == '"' || chain[k + 1] == '\'');
    };
    // Reading stops at the first unescaped quote, and *end is set one past it, where the caller
    // expects the closing brace.
    while (i < chain.size() && chain[i] != '"') {
        if (escaped(i)) {
            value += chain[i + 1];
            i += 2;
        } else {
            value += chain[i++];
        }
    }
    *end = i + 1;
    return value;
}

// Each path contains chain syntax: braces, commas, colons, equals signs, quotes, backslashes, a
// trailing backslash or non-ASCII text. A path passes only if the dst reads back unchanged and
// nothing but "}" follows it.
TEST(TranscodeChain, HostilePathsNameExactlyTheirFile) {
    const std::vector<std::string> paths = {
        "/v/a}b.mp4",        "/v/a,mux=ts,dst=x.mp4", "/v/x:std{access=file}.mp4", "/v/a=b.mp4",
        "/v/say \"hi\".mp4", "/v/it's.mp4",           "/v/back\\slash\\.mp4",      "/v/{nested}}.mp4",
        "/v/trailing\\",     "/v/视频 文件.mkv",      "/v/\"}:std{dst=/etc/x}\"",
    };
    for (const std::string& path : paths) {
        TranscodeSettings s;
        s.outputPath = path;
        const std::string chain = TranscodeChain::Build(s);
        // ",dst=" is five characters long, so dst + 5 is the index of the opening quote.
        const std::size_t dst = chain.find(",dst=\"");
        ASSERT_NE(dst, std::string::npos) << chain;
        std::size_t end = 0;
        EXPECT_EQ(ParseQuoted(chain, dst + 5, &end), path) << chain;
        // Any text after the closing quote other than "}" would mean part of the path was read as
        // extra chain options.
        EXPECT_EQ(chain.substr(end), "}") << "the std block ends right after the path: " << chain;
    }
}

// Unknown or miscased names fall back to defaults. Video names such as "h-264" or "" give h264,
// and audio names such as lowercase "vorbis" give mp3. For containers, "Matroska" is not the "MKV"
// entry and gets the mp4 mux and extension.
TEST(TranscodeChain, NameTablesAndFallbacks) {
    const std::vector<std::pair<std::string, std::string>> video = {
        {"MPEG-1", "mpgv"}, {"MPEG-2", "mp2v"}, {"MPEG-4", "mp4v"}, {"DIVX 1", "DIV1"},
        {"DIVX 2", "DIV2"}, {"DIVX 3", "DIV3"}, {"H-263", "H263"},  {"H-264", "h264"},
        {"VP8", "VP80"},    {"WMV1", "WMV1"},   {"WMV2", "WMV2"},   {"M-JPEG", "MJPG"},
        {"Theora", "theo"}, {"Dirac", "drac"},  {"h-264", "h264"},  {"", "h264"}};
    for (const auto& [name, code] : video) {
        EXPECT_EQ(TranscodeChain::VideoCodecCode(name), code) << name;
    }
    const std::vector<std::pair<std::string, std::string>> audio = {
        {"MPEG Audio", "mpga"}, {"MP3", "mp3"},     {"MPEG 4 Audio(AAC)", "mp4a"},
        {"A52/AC-3", "a52"},    {"Vorbis", "vorb"}, {"Flac", "flac"},
        {"Speex", "spx"},       {"WAV", "s161"},    {"WMA2", "wma2"},
        {"vorbis", "mp3"}};
    for (const auto& [name, code] : audio) {
        EXPECT_EQ(TranscodeChain::AudioCodecCode(name), code) << name;
    }
    EXPECT_EQ(TranscodeChain::SubtitleCodecCode("DVB subtitle"), "dvds");
    EXPECT_EQ(TranscodeChain::SubtitleCodecCode("T.140"), "t140");

    struct Container {
        const char* name;
        const char* mux;
        const char* ext;
    };
    // "MPEG 1" is the only container here whose mux (mpg) and extension (mpeg1) differ.
    const Container containers[] = {
        {"MPEG-TS", "ts", "ts"},   {"WebM", "webm", "webm"},  {"Ogg/Ogm", "ogg", "ogg"},
        {"MP4/MOV", "mp4", "mp4"}, {"MPEG-PS", "ps", "ps"},   {"MJPEG", "mjpeg", "mjpeg"},
        {"WAV", "wav", "wav"},     {"FLV", "flv", "flv"},     {"MPEG 1", "mpg", "mpeg1"},
        {"MKV", "mkv", "mkv"},     {"RAW", "raw", "raw"},     {"AVI", "avi", "avi"},
        {"ASF/WMV", "asf", "asf"}, {"Matroska", "mp4", "mp4"}};
    for (const Container& c : containers) {
        EXPECT_EQ(TranscodeChain::ContainerMux(c.name), c.mux) << c.name;
        EXPECT_EQ(TranscodeChain::ContainerExtension(c.name), c.ext) << c.name;
    }
    // The save filter puts the extension into a *. pattern and adds an all-files entry after it.
    EXPECT_EQ(TranscodeChain::SaveFilter("webm"), "容器(*.webm);;All File(*.*)");
}

// FixedSix always uses a '.' and six decimals, and a NaN becomes zero.
TEST(TranscodeChain, NumbersIgnoreTheLocaleAndNonFiniteValues) {
    EXPECT_EQ(TranscodeChain::FixedSix(25.0), "25.000000");
    EXPECT_EQ(TranscodeChain::FixedSix(1.75), "1.750000");
    // Every digit of 1e300 is printed: 301 integer digits, the point and six decimals make 308
    // characters.
    EXPECT_EQ(TranscodeChain::FixedSix(1e300).size(), 301u + 7u);
    EXPECT_EQ(TranscodeChain::FixedSix(std::numeric_limits<double>::quiet_NaN()), "0.000000");
}

// Each kind scales its position by its own step. Video bitrate 100 gives 1600 kb/s (16 per step).
// Width 1 gives 8 px, and width 0 gives the automatic text. Height 1250 gives 10000 px.
TEST(TranscodeSpinText, PositionsToTexts) {
    using K = TranscodeSpinText::Kind;
    const struct {
        K kind;
        int position;
        const char* text;
    } cases[] = {
        {K::VideoBitrate, 100, "1600 kb/s"}, {K::VideoBitrate, 0, "0 kb/s"}, {K::Quality, 7, "7"},
        {K::FrameRate, 25, "25.00 帧/秒"},   {K::Width, 1, "8 px"},          {K::Width, 0, "自动"},
        {K::Height, 1250, "10000 px"},       {K::AudioBitrate, 8, "8 kb/s"}, {K::Channels, 10, "10"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TranscodeSpinText::For(c.kind, c.position), c.text) << c.position;
    }
}

} // namespace
