#pragma once
// Recording of a playing input on the stock libVLC API, which has no record start/stop: a second
// media player on the same instance plays the same source with a stream output that encodes it
// into an MP4 file (":sout=#transcode{...}:std{access=file,mux=mp4,dst=...}"), without showing
// anything.
//
// The copy is re-encoded rather than remuxed: a remux can only start at a key frame, which may lie
// many seconds before the moment the user asked for, while the encoder starts at the first frame
// at or after the start time.
//
// libVLC writes "<output>.part"; once the copy has ended it is rewritten into the output by
// TrimToPictureStart (the sound otherwise starts before the picture) and the part removed.
//
// Two kinds of copy:
// - bounded (`stopMs` >= 0): the span startMs..stopMs of a seekable source. A local file that
//   SpanCopy can handle is copied by it on a thread of our own; anything else by libVLC, as fast
//   as it can. Either ends by itself; Poll() notices the end and finishes the file.
// - open-ended (`stopMs` < 0): a live source, copied in real time until Stop().
//
// Threads: user-interface thread only (like the engine's operations); the span thread touches
// only its own members (spanOk_, spanError_, spanDone_) until it is joined.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>

#include "engine/VlcFunctionTable.h"

class VlcRecorder {
public:
    explicit VlcRecorder(const VlcFunctionTable& functions) : fn_(functions) {}
    ~VlcRecorder() { Stop(); }
    VlcRecorder(const VlcRecorder&) = delete;
    VlcRecorder& operator=(const VlcRecorder&) = delete;

    // Starts writing `source` (a UTF-8 path, or a location when `isLocation`) from `startMs` (to
    // `stopMs` when >= 0) into `outputPath`. Finishes a copy already running first. False with
    // *error set when a needed function is missing or libVLC refuses.
    [[nodiscard]] bool Start(libvlc_instance_t* instance, const std::string& source, bool isLocation,
                             int64_t startMs, int64_t stopMs, const std::string& outputPath,
                             std::string* error);
    // Open-ended copy: stops now. Bounded copy: waits (at most `kFinishTimeoutMs`) until it has
    // written its whole span, so the file is never cut short. Then releases the player, which
    // finalises the file.
    void Stop();
    // Releases a bounded copy that has ended; true when nothing runs any more.
    bool Poll();
    // Why the last copy could not be finished ("" when it was).
    [[nodiscard]] const std::string& FinishError() const { return finishError_; }
    // FinishError(), once: "" afterwards until another copy fails.
    [[nodiscard]] std::string TakeFinishError() { return std::exchange(finishError_, std::string()); }
    [[nodiscard]] bool Active() const { return player_ != nullptr || spanThread_.joinable(); }
    // True when bounded copies can be made (libVLC tells when a player has ended).
    [[nodiscard]] bool CanCopySpans() const { return fn_.libvlc_media_player_get_state != nullptr; }

    // The stream-output option for `path`, quoted so that commas, braces and quotes in the path
    // cannot change the chain.
    [[nodiscard]] static std::string SoutOption(const std::string& path);

    static constexpr int kFinishTimeoutMs = 120000;

private:
    [[nodiscard]] bool Ended() const;
    void Release();
    void Finish();
    void FinishSpan();

    const VlcFunctionTable& fn_;
    libvlc_media_player_t* player_ = nullptr;
    bool bounded_ = false;
    std::string output_;
    std::string part_;
    std::string finishError_;
    std::thread spanThread_;
    std::atomic<bool> spanDone_{false};
    bool spanOk_ = false;
    std::string spanError_;
};
