/*
 * Runs one job's rows on the calling thread and one helper thread, created by the constructor. The
 * helper waits in Loop on wake_; Run publishes the job under the mutex, sets pending_, runs its
 * own half, then waits on done_ until the helper clears pending_. The destructor sets quit_, wakes
 * the helper and joins it.
 */
#include "base/RowSplitter.h"

#include <algorithm>
#include <atomic>

namespace orbi::base {

// thread_ is declared last, so the mutex, condition variables and fields exist before Loop starts.
RowSplitter::RowSplitter() : thread_([this] { Loop(); }) {}

RowSplitter::~RowSplitter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void RowSplitter::Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        // The predicate covers spurious wakeups and a notify sent before the wait began.
        wake_.wait(lock, [this] { return pending_ || quit_; });
        if (quit_)
            return;
        Job job = job_;
        void* ctx = context_;
        int b = begin_, e = end_;
        // The job's fields are copied and the mutex released, so the job runs without holding it.
        lock.unlock();
        job(ctx, b, e);
        lock.lock();
        pending_ = false;
        done_.notify_one();
    }
}

void RowSplitter::Run(Job job, void* context, int rows, int granule) {
    if (granule < 1)
        granule = 1;
    // rows 7, granule 2: (7/2)/2*2 = 2, so the helper takes [0,2) and the caller [2,7); with rows
    // 1 the split is 0 and the caller does everything.
    int split = (rows / 2) / granule * granule;
    if (split <= 0) {
        job(context, 0, rows);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = job;
        context_ = context;
        begin_ = 0;
        end_ = split;
        pending_ = true;
    }
    wake_.notify_one();
    job(context, split, rows);
    std::unique_lock<std::mutex> lock(mutex_);
    // Returning only after the helper finishes keeps `context` valid for its whole run.
    done_.wait(lock, [this] { return !pending_; });
}

void RowSplitter::RunInBands(Job job, void* context, int rows, int bandRows) {
    if (bandRows < 1)
        bandRows = 1;
    struct Bands {
        Job job;
        void* context;
        int rows, bandRows;
        std::atomic<int> next{0};
    } bands{job, context, rows, bandRows};
    // With rows 2 and granule 1 the split is 1, so each thread calls the lambda once; `bands` may
    // live on this stack because Run waits for both calls.
    Run(
        [](void* c, int, int) {
            Bands& b = *static_cast<Bands*>(c);
            // rows 10, bandRows 4: bands 0, 1 and 2 cover [0,4), [4,8) and [8,10); band 3 starts
            // at row 12 ≥ 10 and ends the loop.
            for (int band = b.next++; band * b.bandRows < b.rows; band = b.next++)
                b.job(b.context, band * b.bandRows, std::min((band + 1) * b.bandRows, b.rows));
        },
        &bands, 2, 1);
}

} // namespace orbi::base
