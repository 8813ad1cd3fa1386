/*
 * Turns the current wall-clock time, in local time or UTC, into a stamp with milliseconds and
 * formats the three capture file names from it. The stamp comes from system_clock, split into a
 * time_t for the calendar fields and a remainder for milliseconds. It also finds and creates the
 * per-user data folder and subfolders below it.
 */
#include "app/CaptureNames.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace orbi::app {
namespace {

// tm counts years from 1900 and months from 0, so both are shifted into calendar values.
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

template <bool Local> CaptureNames::Stamp now() {
    const auto tp = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(tp);
    // Milliseconds are the epoch count modulo 1000; the calendar fields come from to_time_t.
    const int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count() % 1000);
    std::tm tm{};
    if constexpr (Local) {
        localtime_r(&t, &tm);
    } else {
        gmtime_r(&t, &tm);
    }
    return fromTm(tm, ms);
}

} // namespace

CaptureNames::Stamp CaptureNames::localNow() {
    return now<true>();
}
CaptureNames::Stamp CaptureNames::utcNow() {
    return now<false>();
}

std::string CaptureNames::screenshotName(const Stamp& t) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "ScreenShot_%d-%02d-%02d-%02d-%02d-%02d.jpg", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return buf;
}

std::string CaptureNames::recordName(const Stamp& t) {
    char buf[96];
    // Fields are not padded: month 3 and day 7 give "37", and 5 milliseconds give "5".
    std::snprintf(buf, sizeof buf, "%d_%d%d_%d%d%d_%d", t.year, t.month, t.day, t.hour, t.minute, t.second,
                  t.millisecond);
    return buf;
}

std::string CaptureNames::snapshotName(const Stamp& t) {
    return recordName(t) + ".png";
}

std::string CaptureNames::programDataFolder() {
    std::string base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // XDG_DATA_HOME is used only when it holds an absolute path; otherwise HOME with .local/share,
    // and with neither an empty string is returned.
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        base = std::string(home) + "/.local/share";
    } else {
        return {};
    }
    const std::string folder = base + "/orbivanta-player/";
    std::error_code ec;
    // Creation errors land in ec, and the path is returned even when creation failed.
    std::filesystem::create_directories(folder, ec);
    return folder;
}

std::string CaptureNames::ensureSubfolder(const std::string& sub) {
    const std::string base = programDataFolder();
    if (base.empty()) {
        return {};
    }
    const std::string folder = base + sub + "/";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Unlike programDataFolder, the subfolder is checked, so an empty result means it does not
    // exist as a directory.
    if (!std::filesystem::is_directory(folder, ec)) {
        return {};
    }
    return folder;
}

} // namespace orbi::app
