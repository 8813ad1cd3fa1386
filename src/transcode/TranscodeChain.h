#pragma once
// Stream-output chain of a transcoding job: the settings the pages hold, the display-name to
// codec/mux tables and the chain text in libVLC's syntax ("--sout=#transcode{...}:std{...}"). The
// dialog's jobs run on FFmpeg's libraries (TranscodeFormats maps these codes to FFmpeg's names);
// the chain stays the settings' written form, kept with each job.
//
// Plain data in, one string out: no Qt, no I/O, safe to call from any thread. The display names
// are compared exactly (case-sensitive, whole name); a name outside a table takes its fallback.
//
// The output path is the one free-form text in the chain. libVLC's chain parser reads a value in
// double quotes up to the next unescaped quote, and inside the quotes a backslash escapes a
// backslash, a double quote or a single quote. The path is always written that way, so braces,
// commas, colons, equals signs, quotes and spaces in it stay part of the file name.
#include <string>

struct TranscodeSettings {
    std::string outputPath;            // the file the chain's std block writes (trimmed by the caller)
    std::string container = "MP4/MOV"; // general page, container combo
    bool deinterlace = false;
    bool videoOn = true;
    std::string videoCodec = "H-264";
    int videoBitrate = 0;   // kb/s; 0 = not written
    double frameRate = 0.0; // frames per second; 0 = as the source
    double scale = 0.0;     // 0 = automatic (width/height, if any, are used instead)
    int width = 0;          // pixels; <= 0 = automatic
    int height = 0;         // pixels; <= 0 = automatic
    bool audioOn = true;
    std::string audioCodec = "MP3";
    int audioBitrate = 128; // kb/s; written as at least 8
    int channels = 2;       // written as at least 1
    int sampleRate = 44100; // Hz
    bool subtitlesOn = false;
    std::string subtitleCodec = "DVB subtitle";
    bool overlay = false;
};

class TranscodeChain {
public:
    // The whole option, "--sout=#transcode{...}:std{access=file,mux=...,dst=\"...\"}".
    [[nodiscard]] static std::string Build(const TranscodeSettings& settings);

    // "MPEG-1" -> "mpgv", ..., any other -> "h264".
    [[nodiscard]] static std::string VideoCodecCode(const std::string& name);
    // "Vorbis" -> "vorb", ..., any other (that is "MP3") -> "mp3".
    [[nodiscard]] static std::string AudioCodecCode(const std::string& name);
    // "DVB subtitle" -> "dvds", any other -> "t140".
    [[nodiscard]] static std::string SubtitleCodecCode(const std::string& name);
    // libVLC mux of a container name ("MKV" -> "mkv", any other -> "mp4").
    [[nodiscard]] static std::string ContainerMux(const std::string& name);
    // Extension offered by the save dialog for a container ("MPEG 1" -> "mpeg1", other -> "mp4").
    [[nodiscard]] static std::string ContainerExtension(const std::string& name);
    // The save dialog's filter for an extension, in Qt's syntax: "容器(*.x);;All File(*.*)"; `label`
    // replaces "容器" in a translated window.
    [[nodiscard]] static std::string SaveFilter(const std::string& extension,
                                                const std::string& label = "容器");

    // A chain value in double quotes with \, " and ' escaped by a backslash.
    [[nodiscard]] static std::string QuoteValue(const std::string& value);
    // printf's "%f" (six decimals, '.' whatever the locale).
    [[nodiscard]] static std::string FixedSix(double value);
};
