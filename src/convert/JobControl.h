#pragma once
// Process-wide progress reporting and stop request of the converter (the C interface has no job
// handle, so there is exactly one of each).
//
// Threads: every member may be called from any thread. The callback and its user pointer are read as
// one pair under a lock, so a report never mixes an old callback with a new pointer.

#include <atomic>
#include <chrono>
#include <mutex>

namespace orbi::convert {

using PositionCallback = void (*)(float position, void* user);

class JobControl {
public:
    static JobControl& Instance();

    void SetCallback(PositionCallback callback, void* user);

    // Begins a job: clears the stop request and the progress memory.
    void BeginJob();
    // Ends a job: later stop requests are ignored until the next BeginJob.
    void EndJob();

    void RequestStop();
    [[nodiscard]] bool StopRequested() const { return stop_.load(std::memory_order_relaxed); }

    // Reports progress in percent; clamped to 0..100 and never below an earlier report of the job.
    // Rate-limited: reports at most every 100 ms unless the whole-percent value changed or force is set,
    // and always at least once a second while Heartbeat/Report calls keep coming.
    void Report(double percent, bool force = false);
    // Repeats the last value when no report was made for a second (keeps callers' clocks alive while a
    // slow step runs).
    void Heartbeat();

private:
    JobControl() = default;
    void Deliver(float value);

    std::mutex callbackMutex_;
    PositionCallback callback_ = nullptr;
    void* user_ = nullptr;

    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};

    std::mutex progressMutex_;
    float last_ = 0.f;
    bool reportedAny_ = false;
    std::chrono::steady_clock::time_point lastTime_{};
};

} // namespace orbi::convert
