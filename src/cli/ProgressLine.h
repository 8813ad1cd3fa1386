#pragma once
// The progress display of a running video job on standard error: on a terminal a bar with percent and
// time left redrawn in place (four times a second at most), otherwise a "Progress:P% Time Left:T" line
// whenever the whole percent moves. The time left is the rate so far extrapolated to what is left,
// unknown ("--:--:--") until the job has run for two seconds and made some progress.
// Not thread-safe: one thread shows the progress.

#include <chrono>
#include <string>

class ProgressLine {
public:
    ProgressLine();
    // Shows `percent` (0..100) when a redraw is due.
    void Show(float percent);
    // Ends the bar's line on a terminal.
    void End();

private:
    bool tty_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastTick_;
    int lastWhole_ = -1;
};
