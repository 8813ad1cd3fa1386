#pragma once

#include <atomic>

// A camera value shared between the user-interface thread (which writes interaction results) and
// the drawing thread (which reads and normalises them every frame) without a lock. Each value is
// independent; a frame may see a mix of old and new values of different fields, which is harmless.
// Relaxed atomics make that sharing well defined at no cost on the targets we build for.
template <typename T> class RelaxedValue {
public:
    RelaxedValue(T v = T()) : v_(v) {}
    RelaxedValue(const RelaxedValue& o) : v_(o.Get()) {}
    RelaxedValue& operator=(const RelaxedValue& o) {
        Set(o.Get());
        return *this;
    }
    RelaxedValue& operator=(T v) {
        Set(v);
        return *this;
    }
    operator T() const { return Get(); }
    T Get() const { return v_.load(std::memory_order_relaxed); }
    void Set(T v) { v_.store(v, std::memory_order_relaxed); }
    // Not an atomic read-modify-write: each field has one writer at a time by design.
    RelaxedValue& operator+=(T d) {
        Set(Get() + d);
        return *this;
    }
    RelaxedValue& operator-=(T d) {
        Set(Get() - d);
        return *this;
    }

private:
    std::atomic<T> v_;
};
