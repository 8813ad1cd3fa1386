// File names of the three captures: view screenshots (local time, zero-padded), source snapshots
// and recordings (UTC, fields not padded, as the player has always named them).
#pragma once

#include <chrono>
#include <string>

namespace orbi::base {

class CaptureNames {
public:
    struct Stamp {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    };

    [[nodiscard]] static Stamp localNow();
    [[nodiscard]] static Stamp utcNow();
    // The stamp of a given instant (milliseconds kept), for callers with their own clock.
    [[nodiscard]] static Stamp localStamp(std::chrono::system_clock::time_point when);
    [[nodiscard]] static Stamp utcStamp(std::chrono::system_clock::time_point when);

    // "ScreenShot_%d-%02d-%02d-%02d-%02d-%02d.jpg"
    [[nodiscard]] static std::string screenshotName(const Stamp& t);
    // "%04d_%02d%02d_%02d%02d%02d_%03d.png": every field padded, so names sort by time and two
    // different times never give the same name
    [[nodiscard]] static std::string snapshotName(const Stamp& t);
    // "%04d_%02d%02d_%02d%02d%02d_%03d" (no extension: the recorder picks the container)
    [[nodiscard]] static std::string recordName(const Stamp& t);
};

} // namespace orbi::base
