/*
 * Filters messages by category and sends them to one replaceable sink. The mutex and the sink are
 * function-local statics, built on first call. enabled checks the verbose flag, then reads
 * ORBI_LOG afresh on each call. write takes the mutex and calls the sink, or prints to stderr when
 * none is set; printf formats, then hands its text to write.
 */
#include "base/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace orbi::base {
namespace {

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

Log::Sink& sinkSlot() {
    static Log::Sink sink;
    return sink;
}

// Atomic because setVerbose and enabled may run on different threads.
std::atomic<bool> gVerbose{false};

const char* levelName(LogLevel level) {
    switch (level) {
    case LogLevel::Debug:
        return "debug";
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    }
    return "";
}

// "orbi.engine" matches "engine" and "orbi.engine".
bool nameMatches(std::string_view wanted, std::string_view category) {
    if (wanted == category) {
        return true;
    }
    constexpr std::string_view kPrefix = "orbi.";
    // With wanted "engine", the category "orbi.engine" matches after its "orbi." prefix;
    // "orbi.engine" itself was matched by the equality above.
    return category.substr(0, kPrefix.size()) == kPrefix && category.substr(kPrefix.size()) == wanted;
}

} // namespace

void Log::setSink(Sink sink) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    sinkSlot() = std::move(sink);
}

void Log::setVerbose(bool on) {
    gVerbose = on;
}

bool Log::enabled(std::string_view category) {
    if (gVerbose) {
        return true;
    }
    const char* env = std::getenv("ORBI_LOG");
    if (env == nullptr || env[0] == '\0') {
        return false;
    }
    std::string_view list(env);
    while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        // ORBI_LOG="render,engine" enables "orbi.engine" on the second item.
        if (item == "all" || item == "1" || nameMatches(item, category)) {
            return true;
        }
        if (comma == std::string_view::npos) {
            break;
        }
        list.remove_prefix(comma + 1);
    }
    return false;
}

void Log::write(std::string_view category, LogLevel level, std::string_view message) {
    if (!enabled(category)) {
        return;
    }
    // The sink runs with this non-recursive mutex held, so a sink that calls write again would
    // block on it.
    std::lock_guard<std::mutex> lock(sinkMutex());
    if (sinkSlot()) {
        sinkSlot()(category, level, message);
        return;
    }
    // The views need not end in a zero byte, so each is printed with an explicit length.
    std::fprintf(stderr, "%.*s: %s: %.*s\n", static_cast<int>(category.size()), category.data(),
                 levelName(level), static_cast<int>(message.size()), message.data());
}

void Log::printf(const char* category, LogLevel level, const char* format, ...) {
    // Checked first so that a disabled category costs no formatting.
    if (!enabled(category)) {
        return;
    }
    va_list args;
    va_start(args, format);
    va_list copy;
    // The sizing pass consumes its va_list, so it runs on a copy and the original is kept for the
    // second pass.
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    // A formatting error (negative size) or empty output leaves the text empty; it is still
    // written.
    if (size > 0) {
        std::vector<char> buffer(static_cast<size_t>(size) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        text.assign(buffer.data(), static_cast<size_t>(size));
    }
    va_end(args);
    write(category, level, text);
}

} // namespace orbi::base
