#pragma once
// Turns the signals that end a terminal job (Ctrl-C, Ctrl-\, closing the terminal, kill) into a stop
// request that the running command polls, so that the job ends through its normal path and removes
// its own temporary files. Restores the previous handlers when destroyed. One object at a time.

#include <csignal>

class InterruptWatch {
public:
    InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;
    ~InterruptWatch();

    // True once any of the watched signals arrived (stays true).
    [[nodiscard]] static bool Interrupted();

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    struct sigaction previous_[4] = {};
};
