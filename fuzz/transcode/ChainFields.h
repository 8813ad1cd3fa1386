#pragma once
// The transcoding settings as NUL-separated text fields, the input form shared by the chain fuzz
// target and its seed program: output path, container, video codec, audio codec, subtitle codec,
// switches (letters: d deinterlace, v video, a audio, s subtitles, o overlay), then the numbers
// video bit rate, frame rate, scale, width, height, audio bit rate, channels, sample rate. A missing
// or unreadable number keeps the settings' default.
#include "transcode/TranscodeChain.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace orbi::fuzz {

inline std::vector<std::string> SplitFields(const std::string& text) {
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == '\0')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

inline std::string JoinFields(const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += '\0';
        out += fields[i];
    }
    return out;
}

inline TranscodeSettings SettingsFromFields(const std::vector<std::string>& f) {
    TranscodeSettings s;
    auto text = [&](std::size_t i, std::string& out) {
        if (i < f.size())
            out = f[i];
    };
    auto integer = [&](std::size_t i, int& out) {
        if (i < f.size() && !f[i].empty())
            out = static_cast<int>(std::strtol(f[i].c_str(), nullptr, 10));
    };
    auto real = [&](std::size_t i, double& out) {
        if (i < f.size() && !f[i].empty())
            out = std::strtod(f[i].c_str(), nullptr);
    };
    text(0, s.outputPath);
    text(1, s.container);
    text(2, s.videoCodec);
    text(3, s.audioCodec);
    text(4, s.subtitleCodec);
    if (f.size() > 5) {
        const std::string& sw = f[5];
        s.deinterlace = sw.find('d') != std::string::npos;
        s.videoOn = sw.find('v') != std::string::npos;
        s.audioOn = sw.find('a') != std::string::npos;
        s.subtitlesOn = sw.find('s') != std::string::npos;
        s.overlay = sw.find('o') != std::string::npos;
    }
    integer(6, s.videoBitrate);
    real(7, s.frameRate);
    real(8, s.scale);
    integer(9, s.width);
    integer(10, s.height);
    integer(11, s.audioBitrate);
    integer(12, s.channels);
    integer(13, s.sampleRate);
    return s;
}

} // namespace orbi::fuzz
