// Progress and time left of a running video job, updated once a second (and after every state
// change).
//
// The time left comes from the measured rate of progress: the progress gained over the last
// kWindowMs (counted from the first reading above 0, since the job's set-up and the encoder's
// start-up write nothing) against the time it took, projected onto what remains. A stall therefore
// makes the estimate grow instead of running out. Until two readings above 0 give a rate the time
// left is unknown (SecondsLeft() < 0, shown as "--:--:--"); while the job has not reached 100 it is
// never shown below one second. Before a job, and at exactly 0 or 100 percent, it is 0.
//
// Not thread-safe: the UI thread owns it (the progress value itself comes from the converter's
// callback through an atomic owned by the dialog).
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace orbi::converter {

class ProgressClock {
public:
    static constexpr int64_t kWindowMs = 20000;

    // A new job starts at `nowMs` (any monotonic millisecond clock): time left unknown.
    void Start(int64_t nowMs);
    // Folds one progress reading (percent) taken at `nowMs` into the estimate.
    void Update(float progress, int64_t nowMs);
    // No job: time left 0.
    void Reset();

    // Seconds left, or -1 while no rate has been measured.
    int SecondsLeft() const { return m_secondsLeft; }

    // "Progress:%.2f%% " below 100, "Progress:%d%% " at 100 or more (one trailing space).
    [[nodiscard]] static std::string ProgressText(float progress);
    // "Time Left:%02d:%02d:%02d"; "Time Left:--:--:--" for a negative (unknown) value.
    [[nodiscard]] static std::string TimeLeftText(int secondsLeft);

private:
    struct Sample {
        int64_t ms;
        float progress;
    };
    std::deque<Sample> m_samples; // readings above 0, oldest first, within the window
    int m_secondsLeft = 0;
};

} // namespace orbi::converter
