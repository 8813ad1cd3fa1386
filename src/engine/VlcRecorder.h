#pragma once
// Recording of a playing input on the stock libVLC API, which has no record start/stop: a second
// media player on the same instance plays the same source from the given time with a stream
// output that remuxes it into an MP4 file (":sout=#std{access=file,mux=mp4,dst=...}"), without
// decoding or showing anything. Stop() stops and releases that player, which finalises the file.
//
// Threads: user-interface thread only (like the engine's operations).

#include <cstdint>
#include <string>

#include "engine/VlcFunctionTable.h"

class VlcRecorder {
public:
    explicit VlcRecorder(const VlcFunctionTable& functions) : fn_(functions) {}
    ~VlcRecorder() { Stop(); }
    VlcRecorder(const VlcRecorder&) = delete;
    VlcRecorder& operator=(const VlcRecorder&) = delete;

    // Starts writing `source` (a UTF-8 path, or a location when `isLocation`) from `startMs` into
    // `outputPath`. Stops a recording already running first. False with *error set when a needed
    // function is missing or libVLC refuses.
    [[nodiscard]] bool Start(libvlc_instance_t* instance, const std::string& source, bool isLocation,
                             int64_t startMs, const std::string& outputPath, std::string* error);
    void Stop();
    [[nodiscard]] bool Active() const { return player_ != nullptr; }

    // The stream-output option for `path`, quoted so that commas, braces and quotes in the path
    // cannot change the chain.
    [[nodiscard]] static std::string SoutOption(const std::string& path);

private:
    const VlcFunctionTable& fn_;
    libvlc_media_player_t* player_ = nullptr;
};
