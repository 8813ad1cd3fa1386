/*
 * Converts a given instant, or now, into a local or UTC stamp with milliseconds and formats
 * capture file names from it. Instants before the epoch are split with floor division, and
 * snapshot and recording names pad every field.
 */
#include "base/CaptureNames.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace orbi::base {
namespace {

CaptureNames::Stamp fromTm(const std::tm& tm, int ms) {
    CaptureNames::Stamp s;
    s.year = tm.tm_year + 1900;
    s.month = tm.tm_mon + 1;
    s.day = tm.tm_mday;
    s.hour = tm.tm_hour;
    s.minute = tm.tm_min;
    s.second = tm.tm_sec;
    s.millisecond = ms;
    return s;
}

template <bool Local> CaptureNames::Stamp stampOf(std::chrono::system_clock::time_point tp) {
    const auto sinceEpoch =
        std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count();
    // Floor division, so that instants before 1970 keep a millisecond in 0..999.
    const long long ms = ((sinceEpoch % 1000) + 1000) % 1000;
    const std::time_t t = static_cast<std::time_t>((sinceEpoch - ms) / 1000);
    std::tm tm{};
    if constexpr (Local) {
        localtime_r(&t, &tm);
    } else {
        gmtime_r(&t, &tm);
    }
    return fromTm(tm, static_cast<int>(ms));
}

} // namespace

CaptureNames::Stamp CaptureNames::localStamp(std::chrono::system_clock::time_point when) {
    return stampOf<true>(when);
}
CaptureNames::Stamp CaptureNames::utcStamp(std::chrono::system_clock::time_point when) {
    return stampOf<false>(when);
}
CaptureNames::Stamp CaptureNames::localNow() {
    return localStamp(std::chrono::system_clock::now());
}
CaptureNames::Stamp CaptureNames::utcNow() {
    return utcStamp(std::chrono::system_clock::now());
}

std::string CaptureNames::screenshotName(const Stamp& t) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "ScreenShot_%d-%02d-%02d-%02d-%02d-%02d.jpg", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return buf;
}

std::string CaptureNames::recordName(const Stamp& t) {
    char buf[96];
    // Padding keeps the width fixed: 5 milliseconds become "005" and month 3 becomes "03".
    std::snprintf(buf, sizeof buf, "%04d_%02d%02d_%02d%02d%02d_%03d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.millisecond);
    return buf;
}

std::string CaptureNames::snapshotName(const Stamp& t) {
    return recordName(t) + ".png";
}

} // namespace orbi::base
