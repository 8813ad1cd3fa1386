#pragma once
// What a job's settings mean to FFmpeg: the chain's codec and mux codes (TranscodeChain) turned into
// FFmpeg's encoder and muxer names, and the whole job's options. Plain data, no Qt, any thread.
#include <string>

#include "convert/TranscodePipeline.h"
#include "transcode/TranscodeChain.h"

class TranscodeFormats {
public:
    // "h264" -> "libx264", "VP80" -> "libvpx", ...; "" for a code without an encoder here.
    [[nodiscard]] static std::string VideoEncoder(const std::string& chainCode);
    // "mp3" -> "libmp3lame", "vorb" -> "libvorbis", ...
    [[nodiscard]] static std::string AudioEncoder(const std::string& chainCode);
    // A container's display name -> FFmpeg's muxer ("MKV" -> "matroska", any other -> "mp4").
    [[nodiscard]] static std::string Muxer(const std::string& container);
    // The job for `settings`, reading `source` and writing `output`; `subtitleFile` is the general
    // page's subtitle file (empty when not chosen). A chosen setting the job cannot honour becomes the
    // options' refusal, so the job fails with it instead of leaving the setting out.
    [[nodiscard]] static orbi::convert::TranscodeOptions
    Options(const TranscodeSettings& settings, const std::string& source, const std::string& output,
            const std::string& subtitleFile = std::string());
};
