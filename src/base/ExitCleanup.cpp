#include "base/ExitCleanup.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace orbi::base {

namespace {

constexpr int kSlots = 16;
constexpr size_t kPathBytes = 4096;

struct Slot {
    // Set only once the path is complete, cleared before it is reused: the handler never reads a
    // path that is being written.
    std::atomic<bool> used{false};
    char path[kPathBytes] = {};
};

Slot gSlots[kSlots];
std::mutex gAddMutex;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void OnFatalSignal(int sig) {
    for (Slot& s : gSlots) {
        if (s.used.load(std::memory_order_acquire))
            ::unlink(s.path);
    }
    // End as the signal would have ended the process, so that callers see its usual status.
    std::signal(sig, SIG_DFL);
    ::raise(sig);
}

} // namespace

void ExitCleanup::InstallHandlers() {
    for (int sig : kSignals) {
        struct sigaction previous {};
        if (::sigaction(sig, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue; // e.g. started with nohup: stays immune
        struct sigaction sa {};
        sa.sa_handler = OnFatalSignal;
        sigemptyset(&sa.sa_mask);
        for (int other : kSignals)
            sigaddset(&sa.sa_mask, other);
        ::sigaction(sig, &sa, nullptr);
    }
}

int ExitCleanup::Add(const std::string& path) {
    if (path.empty() || path.size() >= kPathBytes)
        return -1;
    std::lock_guard<std::mutex> lock(gAddMutex);
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = gSlots[i];
        if (s.used.load(std::memory_order_relaxed))
            continue;
        std::memcpy(s.path, path.c_str(), path.size() + 1);
        s.used.store(true, std::memory_order_release);
        return i;
    }
    return -1;
}

void ExitCleanup::Remove(int slot) {
    if (slot < 0 || slot >= kSlots)
        return;
    std::lock_guard<std::mutex> lock(gAddMutex);
    gSlots[slot].used.store(false, std::memory_order_release);
}

} // namespace orbi::base
