#pragma once
// Splits a range of rows across up to two threads (the caller's thread takes the last share).
// Internal to the stitching library.

#include <algorithm>
#include <system_error>
#include <thread>

namespace orbi::detail {

inline int EffectiveThreads(int threads) {
    if (threads > 0) {
        return threads;
    }
    const unsigned hw = std::thread::hardware_concurrency();
    return hw >= 2 ? 2 : 1;
}

// Calls body(begin, end) on disjoint row ranges covering [0, rows). `align` keeps every range
// start a multiple of it (2 for 2x2 block resamplers). If a thread cannot be started its share
// runs on the calling thread.
template <typename Body> void ParallelRows(int rows, int threads, int align, Body&& body) {
    const int n = std::max(1, std::min(EffectiveThreads(threads), 8));
    if (n == 1 || rows < 2 * align * n) {
        body(0, rows);
        return;
    }
    std::thread workers[8];
    bool started[8] = {};
    int bounds[9];
    for (int t = 0; t <= n; ++t) {
        int b = static_cast<int>(static_cast<long long>(rows) * t / n);
        b -= b % align;
        bounds[t] = t == n ? rows : b;
    }
    for (int t = 0; t + 1 < n; ++t) {
        try {
            workers[t] = std::thread([&body, &bounds, t] { body(bounds[t], bounds[t + 1]); });
            started[t] = true;
        } catch (const std::system_error&) {
            body(bounds[t], bounds[t + 1]);
        }
    }
    body(bounds[n - 1], bounds[n]);
    for (int t = 0; t + 1 < n; ++t) {
        if (started[t]) {
            workers[t].join();
        }
    }
}

// Runs worker() on as many threads as ParallelRows would use (the caller's thread included), for
// workers that share their tasks through a counter of their own.
template <typename Worker> void ParallelWorkers(int threads, Worker&& worker) {
    const int n = std::max(1, std::min(EffectiveThreads(threads), 8));
    std::thread helpers[8];
    for (int t = 0; t + 1 < n; ++t) {
        try {
            helpers[t] = std::thread([&worker] { worker(); });
        } catch (const std::system_error&) {
        }
    }
    worker();
    for (int t = 0; t + 1 < n; ++t) {
        if (helpers[t].joinable()) {
            helpers[t].join();
        }
    }
}

} // namespace orbi::detail
