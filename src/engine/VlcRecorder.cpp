/*
 * Runs at most one recording at a time, either as a SpanCopy on a thread of its own or as a second
 * libVLC player whose stream output writes "<output>.part". Start() first stops any earlier copy.
 * It then takes the span path for a bounded, non-location source that SpanCopy accepts; otherwise
 * it builds a media with sout, start and stop options and plays it. Poll() or Stop() notices the
 * end. Release() frees the player and Finish() trims the part into the output, while FinishSpan()
 * joins the thread and renames the part.
 */
#include "engine/VlcRecorder.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/RecordingTrim.h"
#include "engine/SpanCopy.h"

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

// Seconds with a decimal point whatever the process locale.
std::string SecondsOption(const char* name, int64_t ms) {
    // Negative times clamp to 0, and integer arithmetic keeps the locale out. Example: 83045 ms
    // gives ":start-time=83.045", and %03lld turns 5 ms into ".005".
    const long long v = ms > 0 ? static_cast<long long>(ms) : 0;
    char text[80];
    std::snprintf(text, sizeof text, ":%s=%lld.%03lld", name, v / 1000, v % 1000);
    return text;
}

} // namespace

std::string VlcRecorder::SoutOption(const std::string& path) {
    std::string quoted;
    quoted.reserve(path.size() + 2);
    quoted.push_back('"');
    // Each quote or backslash is escaped, so the path a"b\c becomes "a\"b\\c".
    for (char c : path) {
        if (c == '"' || c == '\\') {
            quoted.push_back('\\');
        }
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return ":sout=#transcode{vcodec=h264,venc=x264{preset=veryfast,crf=18},acodec=mp4a,ab=192}"
           ":std{access=file,mux=mp4,dst=" +
           quoted + "}";
}

bool VlcRecorder::Start(libvlc_instance_t* instance, const std::string& source, bool isLocation,
                        int64_t startMs, int64_t stopMs, const std::string& outputPath, std::string* error) {
    Stop();
    auto fail = [error](const std::string& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    // Location sources and open-ended copies always go through libVLC below.
    if (stopMs >= 0 && !isLocation && SpanCopy::CanCopy(source, nullptr)) {
        output_ = outputPath;
        part_ = outputPath + ".part";
        spanDone_ = false;
        spanOk_ = false;
        spanError_.clear();
        // The lambda captures its own copies of source and part. spanDone_ is atomic so Poll() can
        // read it while the thread runs; spanOk_ and spanError_ are read only after join() in
        // FinishSpan().
        spanThread_ = std::thread([this, source, startMs, stopMs, part = part_] {
            spanOk_ = SpanCopy::Run(source, startMs, stopMs, part, &spanError_);
            spanDone_ = true;
        });
        return true;
    }
    if (!instance) {
        return fail("Recording needs an open medium.");
    }
    auto newMedia = isLocation ? fn_.libvlc_media_new_location : fn_.libvlc_media_new_path;
    if (!newMedia || !fn_.libvlc_media_add_option || !fn_.libvlc_media_release ||
        !fn_.libvlc_media_player_new_from_media || !fn_.libvlc_media_player_play ||
        !fn_.libvlc_media_player_stop || !fn_.libvlc_media_player_release) {
        return fail("Recording is not available: the libVLC library lacks a function it needs.");
    }
    // Ended() reports true at once when get_state is missing, so a bounded copy would be released
    // before it had written anything.
    if (stopMs >= 0 && !CanCopySpans()) {
        return fail("Recording is not available: the libVLC library lacks libvlc_media_player_get_state.");
    }
    // MediaRef releases this reference on every return below; the player made from it keeps its
    // own.
    MediaRef media{fn_, newMedia(instance, source.c_str())};
    if (!media.media) {
        return fail("libVLC could not open the medium to record.");
    }
    output_ = outputPath;
    part_ = outputPath + ".part";
    // libVLC writes to the part file, not the output, so Finish() can trim it into place
    // afterwards.
    fn_.libvlc_media_add_option(media.media, SoutOption(part_).c_str());
    fn_.libvlc_media_add_option(media.media, SecondsOption("start-time", startMs).c_str());
    if (stopMs >= 0) {
        fn_.libvlc_media_add_option(media.media, SecondsOption("stop-time", stopMs).c_str());
    }
    // The copy keeps the sound even when the player plays without it (no sound device).
    fn_.libvlc_media_add_option(media.media, ":audio");
    // The copy carries no subtitles of its own and picks up no subtitle file beside the source.
    fn_.libvlc_media_add_option(media.media, ":no-sub-autodetect-file");
    player_ = fn_.libvlc_media_player_new_from_media(media.media);
    if (!player_) {
        return fail("libVLC could not create the recording player.");
    }
    bounded_ = stopMs >= 0;
    if (fn_.libvlc_media_player_play(player_) != 0) {
        // Release() stops and frees the player and then runs Finish() on the part path.
        Release();
        return fail("libVLC could not start the recording.");
    }
    return true;
}

bool VlcRecorder::Ended() const {
    if (!player_ || !fn_.libvlc_media_player_get_state) {
        return true;
    }
    const libvlc_state_t state = fn_.libvlc_media_player_get_state(player_);
    // Any of these states means the player writes nothing more.
    return state == libvlc_Ended || state == libvlc_Error || state == libvlc_Stopped;
}

void VlcRecorder::Stop() {
    if (spanThread_.joinable()) {
        FinishSpan(); // waits until the whole span is written: the file is never cut short
    }
    if (!player_) {
        return;
    }
    // An open-ended copy is cut at once. A bounded one gets up to kFinishTimeoutMs, checked every
    // 20 ms, to reach its stop time.
    if (bounded_) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFinishTimeoutMs);
        while (!Ended() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    Release();
}

bool VlcRecorder::Poll() {
    // Once spanDone_ is set the thread is past its work, so this join() does not wait on the copy.
    if (spanThread_.joinable() && spanDone_) {
        FinishSpan();
    }
    // Open-ended copies are never released here; only Stop() ends them.
    if (player_ && bounded_ && Ended()) {
        Release();
    }
    return player_ == nullptr;
}

void VlcRecorder::Release() {
    if (!player_) {
        return;
    }
    // Start() only creates a player when both functions exist.
    fn_.libvlc_media_player_stop(player_);
    fn_.libvlc_media_player_release(player_);
    player_ = nullptr;
    bounded_ = false;
    // Finish() runs only after the player is released and the file is finalised.
    Finish();
}

void VlcRecorder::Finish() {
    finishError_.clear();
    if (part_.empty()) {
        return;
    }
    // On success the trimmed copy is in output_ and the part is deleted. On failure the untrimmed
    // part is renamed to output_, and deleted only when that rename fails too; finishError_ keeps
    // the trim's message.
    if (!TrimToPictureStart(part_, output_, &finishError_)) {
        // Keep what was copied rather than lose it.
        if (std::rename(part_.c_str(), output_.c_str()) != 0) {
            std::remove(part_.c_str());
        }
    } else {
        std::remove(part_.c_str());
    }
    // With part_ cleared, a later Finish() returns at once.
    part_.clear();
}

void VlcRecorder::FinishSpan() {
    spanThread_.join();
    finishError_.clear();
    if (!spanOk_) {
        finishError_ = spanError_;
    } else if (std::rename(part_.c_str(), output_.c_str()) != 0) {
        finishError_ = "The recording could not be given its name: " + output_;
        std::remove(part_.c_str());
    }
    part_.clear();
}
