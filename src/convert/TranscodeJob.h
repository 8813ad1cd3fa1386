#pragma once
// One transcoding job on a worker thread of its own (TranscodePipeline does the FFmpeg work).
//
// Start, Pause, Resume and RequestStop come from one owner thread and never wait for the worker: a
// pause or a stop is seen between two packets; a stopped job then releases its decoders, encoders
// and muxer without draining them and ends. The output holds each frame's own time, so a pause
// leaves no gap in it. A job that is stopped or fails removes its output file before it reports.
//
// The callbacks run on the worker; `finished` is its last act. The destructor stops the job and
// waits for the worker (a stopped job ends within a packet and the release of its handles).
#include "convert/TranscodePipeline.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace orbi::convert {

class TranscodeJob {
public:
    using FinishedFn = std::function<void(const TranscodeResult&)>;

    TranscodeJob() = default;
    ~TranscodeJob();
    TranscodeJob(const TranscodeJob&) = delete;
    TranscodeJob& operator=(const TranscodeJob&) = delete;

    // Starts the worker. Call once.
    void Start(TranscodeOptions options, TranscodePipeline::ProgressFn progress, FinishedFn finished);
    void Pause();
    void Resume();
    void RequestStop();
    // True once `finished` has returned.
    [[nodiscard]] bool Ended() const { return ended_.load(); }

private:
    // Blocks while paused; false once a stop was requested.
    bool KeepGoing();

    std::mutex mutex_;
    std::condition_variable changed_;
    bool paused_ = false;
    bool stop_ = false;
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

} // namespace orbi::convert
