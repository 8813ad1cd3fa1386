// The program's one logging facility, usable from code without Qt.
//
// Every subsystem logs under its own category ("orbi.engine", "orbi.render", ...). Nothing is shown
// unless asked: the environment variable ORBI_LOG names the categories to show ("all", or a comma
// list of subsystems such as "engine,render"), or a program enables everything (`--verbose`).
// Messages go to a sink; the default sink writes enabled messages to stderr, never to stdout. The Qt
// layers install a sink that forwards into QLoggingCategory (see base/QtLog.h), so one switch governs
// both. Thread-safe: messages may come from any thread; the sink is called under a lock.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace orbi::base {

enum class LogLevel { Debug, Info, Warning };

// Category names, one per subsystem.
namespace LogCategory {
inline constexpr const char* kBase = "orbi.base";
inline constexpr const char* kCalibration = "orbi.calibration";
inline constexpr const char* kRender = "orbi.render";
inline constexpr const char* kStitching = "orbi.stitching";
inline constexpr const char* kConvert = "orbi.convert";
inline constexpr const char* kEngine = "orbi.engine";
inline constexpr const char* kSkin = "orbi.skin";
inline constexpr const char* kDialogs = "orbi.dialogs";
inline constexpr const char* kConverter = "orbi.converter";
inline constexpr const char* kTranscode = "orbi.transcode";
inline constexpr const char* kApp = "orbi.app";
inline constexpr const char* kCli = "orbi.cli";
} // namespace LogCategory

class Log {
public:
    // Receives every message whose category is enabled.
    using Sink = std::function<void(std::string_view category, LogLevel level, std::string_view message)>;

    // Replaces the sink; an empty function restores the default (stderr).
    static void setSink(Sink sink);

    // Enables every category regardless of ORBI_LOG (the programs' --verbose).
    static void setVerbose(bool on);

    // True when `category` ("orbi.engine") is enabled by --verbose or by ORBI_LOG ("all", "1",
    // "engine", "orbi.engine", comma separated). ORBI_LOG is read on every call, so tests may set it.
    [[nodiscard]] static bool enabled(std::string_view category);

    static void write(std::string_view category, LogLevel level, std::string_view message);
    // printf-style; the text is formatted only when the category is enabled.
    static void printf(const char* category, LogLevel level, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
};

} // namespace orbi::base
