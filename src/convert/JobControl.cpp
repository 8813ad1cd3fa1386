/*
 * Keeps one process-wide job state. BeginJob and EndJob bracket a job, and RequestStop only takes
 * effect while running_ is set. Report and Heartbeat pass values to one callback through Deliver.
 * Deliver reads the callback and user pointer together under callbackMutex_ and calls the callback
 * after releasing the lock, so the callback may itself call SetCallback without deadlocking.
 */
#include "convert/JobControl.h"

#include <algorithm>
#include <cmath>

namespace orbi::convert {

// A function-local static is constructed exactly once, even when the first calls come from several
// threads at once.
JobControl& JobControl::Instance() {
    static JobControl instance;
    return instance;
}

void JobControl::SetCallback(PositionCallback callback, void* user) {
    std::lock_guard<std::mutex> lock(callbackMutex_);
    callback_ = callback;
    user_ = user;
}

void JobControl::BeginJob() {
    {
        std::lock_guard<std::mutex> lock(progressMutex_);
        last_ = 0.f;
        reportedAny_ = false;
        lastTime_ = std::chrono::steady_clock::now();
    }
    stop_.store(false);
    running_.store(true);
}

void JobControl::EndJob() {
    // running_ is cleared before stop_, so a RequestStop that checks running_ after this point
    // leaves stop_ false.
    running_.store(false);
    stop_.store(false);
}

void JobControl::RequestStop() {
    if (running_.load())
        stop_.store(true);
}

void JobControl::Deliver(float value) {
    PositionCallback cb;
    void* user;
    {
        std::lock_guard<std::mutex> lock(callbackMutex_);
        cb = callback_;
        user = user_;
    }
    if (cb)
        cb(value, user);
}

void JobControl::Report(double percent, bool force) {
    if (!std::isfinite(percent))
        return;
    float value = static_cast<float>(std::clamp(percent, 0.0, 100.0));
    auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock(progressMutex_);
        // Keeps delivered values monotonic within a job: a report of 40 after 55 goes out as 55.
        if (reportedAny_ && value < last_)
            value = last_;
        bool wholeChanged = !reportedAny_ || std::floor(value) != std::floor(last_);
        bool due = now - lastTime_ >= std::chrono::milliseconds(100);
        // Example with 12.3 delivered at t=0: 12.4 at 50 ms is dropped; 12.4 at 120 ms is sent
        // (100 ms passed and the value changed); 13.0 is sent at any time (whole percent changed);
        // an unchanged 12.3 goes out once a full second has passed.
        if (!force && !wholeChanged && !(due && value != last_) && now - lastTime_ < std::chrono::seconds(1))
            return;
        last_ = value;
        reportedAny_ = true;
        lastTime_ = now;
    }
    Deliver(value);
}

void JobControl::Heartbeat() {
    float value;
    {
        std::lock_guard<std::mutex> lock(progressMutex_);
        auto now = std::chrono::steady_clock::now();
        if (now - lastTime_ < std::chrono::seconds(1))
            return;
        value = last_;
        // Marks a value as reported, so a later Report is held to at least this value.
        reportedAny_ = true;
        lastTime_ = now;
    }
    Deliver(value);
}

} // namespace orbi::convert
