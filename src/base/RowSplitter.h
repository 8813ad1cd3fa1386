#pragma once
// Splits the rows of one job between the calling thread and one persistent helper thread, so that
// per-frame work on both cores needs no thread creation or allocation.
//
// Threads: Run is called from one thread at a time; the job function runs concurrently on two
// threads for disjoint row ranges and must only touch its own rows.

#include <condition_variable>
#include <mutex>
#include <thread>

namespace orbi::base {

class RowSplitter {
public:
    using Job = void (*)(void* context, int begin, int end);

    RowSplitter();
    ~RowSplitter();
    RowSplitter(const RowSplitter&) = delete;
    RowSplitter& operator=(const RowSplitter&) = delete;

    // Runs job over rows [0, rows): the helper takes [0, split), the caller [split, rows), where split
    // is rows/2 rounded down to a multiple of `granule` (so 2x2 blocks are never cut). Returns when
    // both halves are done.
    void Run(Job job, void* context, int rows, int granule = 2);
    // Runs job over rows [0, rows) in bands of `bandRows` (the last one shorter), calling it once per
    // band; both threads take the next free band until none is left, so a thread held up by other
    // work leaves its share to the other instead of keeping it waiting. Returns when all are done.
    void RunInBands(Job job, void* context, int rows, int bandRows);

private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    Job job_ = nullptr;
    void* context_ = nullptr;
    int begin_ = 0, end_ = 0;
    bool pending_ = false;
    bool quit_ = false;
    std::thread thread_;
};

} // namespace orbi::base
