/*
 * Installs one handler for all four watched signals that only raises a flag; Interrupted reads
 * that flag, and destruction reinstates each saved handler.
 */
#include "cli/InterruptWatch.h"

namespace {

volatile std::sig_atomic_t gInterrupted = 0;

void OnSignal(int) {
    gInterrupted = 1;
}

} // namespace

InterruptWatch::InterruptWatch() {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < 4; ++i)
        sigaction(kSignals[i], &sa, &previous_[i]);
}

InterruptWatch::~InterruptWatch() {
    for (int i = 0; i < 4; ++i)
        sigaction(kSignals[i], &previous_[i], nullptr);
}

bool InterruptWatch::Interrupted() {
    return gInterrupted != 0;
}
