#pragma once
// A table of test doubles for the engine's libVLC binding: every call is logged, handles are
// distinct dummy objects, the callbacks the engine installs are kept so tests can fire them as
// libVLC's threads would. The doubles are plain C functions: the newest fake answers them.

#include <string>
#include <vector>

#include "engine/VlcFunctionTable.h"

struct FakeVlc {
    struct Attached {
        int type;
        libvlc_callback_t callback;
        void* data;
    };

    FakeVlc();
    ~FakeVlc();
    static FakeVlc& Current();

    // A table with every libVLC row a stock build has (no non-stock rows, no converter).
    VlcFunctionTable StockTable() const;
    // StockTable plus the non-stock input-thread and record rows.
    VlcFunctionTable FullTable() const;

    bool Called(const std::string& prefix) const; // any log line starting with prefix
    int Count(const std::string& prefix) const;
    int IndexOf(const std::string& prefix) const; // first log line starting with prefix, -1 if none

    // Fires the engine's callback attached for `type` (a libVLC event type).
    void FireEvent(int type, float position = 0.0f);

    std::vector<std::string> log;
    std::vector<std::string> instanceArgs;
    std::vector<Attached> attached;
    libvlc_video_format_cb format = nullptr;
    libvlc_video_cleanup_cb cleanup = nullptr;
    libvlc_video_lock_cb lock = nullptr;
    libvlc_video_unlock_cb unlock = nullptr;
    libvlc_video_display_cb display = nullptr;
    void* videoOpaque = nullptr;

    bool failNew = false;
    bool failMedia = false;
    bool failPlayer = false;
    long long duration = 0;
    long long time = 0;
    float position = 0.0f;
    int outputs = 2; // video outputs reported by the input query
    unsigned videoWidth = 0;
    unsigned videoHeight = 0;

    int instanceObj = 0, mediaObj = 0, playerObj = 0, eventsObj = 0, inputObj = 0;
    int voutObjs[4] = {};

private:
    FakeVlc* previous_; // fakes nest: the newest one answers until it goes
};
