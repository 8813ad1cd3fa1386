// Progress and time left of a running video job, updated once a second (and after every state
// change).
//
// On each update: when the whole percent moved (or no estimate exists yet) the time left is
// estimated from the rate so far, elapsed x 100 / progress - elapsed, and kept when that would not be
// positive; while the whole percent stands still the time left counts down by one second per
// update, never below 0. At exactly 0 or 100 percent it is 0.
//
// Not thread-safe: the UI thread owns it (the progress value itself comes from the converter's
// callback through an atomic owned by the dialog).
#pragma once

#include <cstdint>
#include <string>

namespace orbi::converter {

class ProgressClock {
public:
    // A new job starts at `nowMs` (any monotonic millisecond clock).
    void Start(int64_t nowMs);
    // Folds one progress reading (percent) taken at `nowMs` into the estimate.
    void Update(float progress, int64_t nowMs);
    void Reset();

    int SecondsLeft() const { return m_secondsLeft; }

    // "Progress:%.2f%% " below 100, "Progress:%d%% " at 100 or more (one trailing space).
    [[nodiscard]] static std::string ProgressText(float progress);
    // "Time Left:%02d:%02d:%02d".
    [[nodiscard]] static std::string TimeLeftText(int secondsLeft);

private:
    int64_t m_startMs = 0;
    float m_lastProgress = 0.0f;
    int m_secondsLeft = 0;
};

} // namespace orbi::converter
