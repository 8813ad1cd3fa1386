#include "engine/VlcRecorder.h"

#include <cstdio>

namespace {

// Releases a media handle at scope end (the player keeps its own reference).
struct MediaRef {
    const VlcFunctionTable& fn;
    libvlc_media_t* media = nullptr;
    ~MediaRef() {
        if (media && fn.libvlc_media_release) {
            fn.libvlc_media_release(media);
        }
    }
};

} // namespace

std::string VlcRecorder::SoutOption(const std::string& path) {
    std::string quoted;
    quoted.reserve(path.size() + 2);
    quoted.push_back('"');
    for (char c : path) {
        if (c == '"' || c == '\\') {
            quoted.push_back('\\');
        }
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return ":sout=#std{access=file,mux=mp4,dst=" + quoted + "}";
}

bool VlcRecorder::Start(libvlc_instance_t* instance, const std::string& source, bool isLocation,
                        int64_t startMs, const std::string& outputPath, std::string* error) {
    Stop();
    auto fail = [error](const std::string& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    if (!instance) {
        return fail("Recording needs an open medium.");
    }
    auto newMedia = isLocation ? fn_.libvlc_media_new_location : fn_.libvlc_media_new_path;
    if (!newMedia || !fn_.libvlc_media_add_option || !fn_.libvlc_media_release ||
        !fn_.libvlc_media_player_new_from_media || !fn_.libvlc_media_player_play ||
        !fn_.libvlc_media_player_stop || !fn_.libvlc_media_player_release) {
        return fail("Recording is not available: the libVLC library lacks a function it needs.");
    }
    MediaRef media{fn_, newMedia(instance, source.c_str())};
    if (!media.media) {
        return fail("libVLC could not open the medium to record.");
    }
    const std::string sout = SoutOption(outputPath);
    // Seconds with a decimal point whatever the process locale.
    const long long ms = startMs > 0 ? static_cast<long long>(startMs) : 0;
    char start[64];
    std::snprintf(start, sizeof start, ":start-time=%lld.%03lld", ms / 1000, ms % 1000);
    fn_.libvlc_media_add_option(media.media, sout.c_str());
    fn_.libvlc_media_add_option(media.media, start);
    player_ = fn_.libvlc_media_player_new_from_media(media.media);
    if (!player_) {
        return fail("libVLC could not create the recording player.");
    }
    if (fn_.libvlc_media_player_play(player_) != 0) {
        Stop();
        return fail("libVLC could not start the recording.");
    }
    return true;
}

void VlcRecorder::Stop() {
    if (!player_) {
        return;
    }
    // Start() only creates a player when both functions exist.
    fn_.libvlc_media_player_stop(player_);
    fn_.libvlc_media_player_release(player_);
    player_ = nullptr;
}
