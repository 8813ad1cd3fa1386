/*
 * Show is the only drawing path: it drops calls that come sooner than the redraw interval after
 * lastTick_, measures elapsed time from started_ (both set at construction), turns it into
 * time-left text through SecondsLeft and ClockText, then either redraws the terminal bar with a
 * carriage return or prints one line per new whole percent, tracked in lastWhole_. End closes the
 * terminal line.
 */
#include "cli/ProgressLine.h"

#include <cstdio>
#include <unistd.h>

namespace {

// Unknown (negative) until the job has run for two seconds and made some progress.
long SecondsLeft(double elapsedSeconds, double percent) {
    if (elapsedSeconds < 2.0 || percent <= 0.1)
        return -1;
    if (percent >= 100.0)
        return 0;
    // Rounds to the nearest second: 30 s elapsed at 25% leaves 30 * 75 / 25 = 90 s, shown by
    // ClockText as "00:01:30".
    return long(elapsedSeconds * (100.0 - percent) / percent + 0.5);
}

std::string ClockText(long seconds) {
    if (seconds < 0)
        return "--:--:--";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return buf;
}

} // namespace

ProgressLine::ProgressLine()
    : tty_(::isatty(STDERR_FILENO) == 1), started_(std::chrono::steady_clock::now()), lastTick_(started_) {}

void ProgressLine::Show(float p) {
    const auto now = std::chrono::steady_clock::now();
    // lastTick_ starts equal to started_, so nothing is drawn during the first 250 ms (terminal)
    // or 1 s (otherwise).
    if (now - lastTick_ < std::chrono::milliseconds(tty_ ? 250 : 1000))
        return;
    lastTick_ = now;
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    const std::string left = ClockText(SecondsLeft(elapsed, p));
    if (tty_) {
        // Thirty cells: 50% gives 15 '#' padded with '.' to 30; resize also cuts an overlong bar
        // back to 30.
        int filled = int(p / 100 * 30);
        std::string bar(size_t(filled), '#');
        bar.resize(30, '.');
        std::fprintf(stderr, "\r[%s] %6.2f%%  Time Left:%s ", bar.c_str(), p, left.c_str());
    } else if (int(p) != lastWhole_) {
        lastWhole_ = int(p);
        std::fprintf(stderr, "Progress:%.2f%% Time Left:%s\n", p, left.c_str());
    }
}

void ProgressLine::End() {
    if (tty_)
        std::fprintf(stderr, "\n");
}
