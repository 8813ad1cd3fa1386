// `orbivanta stitch` for videos: builds the converter's argument vector exactly as the stitching
// dialog does, picks a collision-free output name, shows progress, and stops cleanly on Ctrl-C.

#include "cli/Commands.h"
#include "cli/InterruptWatch.h"
#include "cli/OutputNameReservation.h"
#include "cli/ProgressLine.h"

#include "base/Folders.h"
#include "base/HiddenTempName.h"

#include "calibration/StitchedFile.h"
#include "convert/ConvertArguments.h"
#include "convert/convert.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

bool PathExists(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}
// Every occurrence of `from` in `s` replaced by `to` (case-sensitive).
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    if (from.empty())
        return s;
    for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
        s.replace(pos, from.size(), to);
    return s;
}

// The output naming rule of stitched videos: the extension text becomes "mp4" wherever it occurs,
// then the suffix ".mp4" becomes "_orbivanta_N.mp4" for the first N whose name is free; the name is
// reserved against other runs until the job ends.
std::string ReserveStitchedOutputPath(const std::string& folder, const std::string& inputName,
                                      OutputNameReservation& reservation, std::string& error) {
    std::string name = inputName;
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 == name.size())
        name += ".mp4"; // no extension to replace
    else
        name = ReplaceAll(name, name.substr(dot + 1), "mp4");
    std::string suffix = ".mp4";
    for (int n = 0; n < 100000; ++n) {
        std::string next = "_orbivanta_" + std::to_string(n) + ".mp4";
        std::string candidate = ReplaceAll(name, suffix, next);
        error.clear();
        if (reservation.TryReserve(folder + candidate, error))
            return folder + candidate;
        if (!error.empty())
            return {};
        name = candidate;
        suffix = next;
    }
    error = "no free output name";
    return {};
}

// "HH:MM:SS", "MM:SS" or seconds (fractions allowed) -> milliseconds; -1 when malformed or beyond
// what a clip can hold. The same reading as the converter's own time options.
int64_t ParseClock(const std::string& text) {
    int64_t us = 0;
    if (!orbi::convert::ParseTimeText(text, us))
        return -1;
    return (us + 500) / 1000;
}

struct Progress {
    std::atomic<float> percent{0.f};
};
void OnPosition(float position, void* user) {
    if (user)
        static_cast<Progress*>(user)->percent.store(position);
}

int Usage() {
    std::fputs(CommandUsage("stitch"), stderr);
    return kExitUsageOrIo;
}

struct Settings {
    std::vector<std::string> inputs;
    std::string output;
    int rotation = 0;
    int quality = 1;
    int64_t startMs = 0;
    int64_t durationMs = -1;
};

// Runs one stitching job with progress display and Ctrl-C handling. Returns the exit status.
int StitchOne(const Settings& s, const std::string& input, const std::string& outputPath) {
    if (orbi::IsStitchedFile(input) == 1) {
        std::fprintf(stderr, "%s: This file is already stitched.\n", input.c_str());
        return kExitRefused;
    }
    const int64_t inputMs = Mp4DurationMs(input);
    int64_t spanMs = s.durationMs;
    if (spanMs < 0) {
        int64_t total = inputMs;
        if (total < 0)
            total = 0;
        spanMs = total > s.startMs ? total - s.startMs : 0;
        spanMs = (spanMs + 999) / 1000 * 1000; // whole seconds, never cutting the end off
    }
    const std::string startText = FormatClock(s.startMs), spanText = FormatClock(spanMs);

    std::vector<std::string> args = {"ffmpeg", "-d", "-ss", startText, "-i", input, "-t", spanText};
    const int highQuality = AppendQualityArguments(s.quality, args);
    args.push_back(outputPath);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());

    Progress progress;
    setposition_callback(OnPosition, &progress);
    std::atomic<bool> done{false};
    int result = 0;
    std::thread worker([&] {
        result = synth_trans(int(argv.size()), argv.data(), s.rotation, 0, highQuality);
        done.store(true);
    });

    ProgressLine line;
    bool stopSent = false;
    std::fprintf(stderr, "%s -> %s\n", input.c_str(), outputPath.c_str());
    while (!done.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (InterruptWatch::Interrupted() && !stopSent) {
            stop_transcoding();
            stopSent = true;
        }
        line.Show(progress.percent.load());
    }
    worker.join();
    setposition_callback(nullptr, nullptr);
    line.End();

    if (result == CONVERT_ERR_STOPPED || InterruptWatch::Interrupted()) {
        // The converter removes its own temporary file; whatever is at the output name belongs to
        // someone else and stays.
        std::fprintf(stderr, "Stopped; no output was kept.\n");
        return kExitRefused;
    }
    if (result != CONVERT_OK) {
        if (result == CONVERT_ERR_NO_CALIBRATION)
            std::fprintf(stderr, "%s: This file is not captured by a qualified camera!\n", input.c_str());
        else if (result == CONVERT_ERR_CREATE_OUTPUT)
            std::fprintf(stderr, "Failed to create output file. %s\n", convert_error_text(result));
        else
            std::fprintf(stderr, "Failed to convert(errno=%d). %s\n", result, convert_error_text(result));
        return ExitStatusForConvertResult(result);
    }
    std::fprintf(stderr, "Progress:100%% \n");
    // A damaged (cut-off) camera video is stitched up to where it breaks: say how much that was.
    WarnIfCutShort(input, outputPath, std::min(spanMs, inputMs > s.startMs ? inputMs - s.startMs : spanMs),
                   "stitched");
    std::printf("%s\n", outputPath.c_str());
    return kExitOk;
}

} // namespace

int RunStitchVideo(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i] ? argv[i] : "";
        auto next = [&](std::string& out) {
            if (i + 1 >= argc || !argv[i + 1])
                return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "-o" || a == "--output") {
            if (!next(s.output))
                return Usage();
        } else if (a == "--rotation") {
            if (!next(v) || (v != "0" && v != "90" && v != "180" && v != "270")) {
                std::fprintf(stderr, "orbivanta stitch: --rotation takes 0, 90, 180 or 270\n");
                return kExitUsageOrIo;
            }
            s.rotation = std::atoi(v.c_str());
        } else if (a == "--quality") {
            if (!next(v) || (v != "low" && v != "medium" && v != "high")) {
                std::fprintf(stderr, "orbivanta stitch: --quality takes low, medium or high\n");
                return kExitUsageOrIo;
            }
            s.quality = v == "low" ? 0 : v == "medium" ? 1 : 2;
        } else if (a == "--start" || a == "--duration") {
            int64_t ms = next(v) ? ParseClock(v) : -1;
            if (ms < 0) {
                std::fprintf(stderr, "orbivanta stitch: %s takes HH:MM:SS\n", a.c_str());
                return kExitUsageOrIo;
            }
            (a == "--start" ? s.startMs : s.durationMs) = ms;
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "orbivanta stitch: unknown option '%s'\n", a.c_str());
            return Usage();
        } else if (!a.empty()) {
            s.inputs.push_back(a);
        } else {
            return Usage();
        }
    }
    if (s.inputs.empty())
        return Usage();
    if (s.durationMs == 0) {
        std::fprintf(stderr, "orbivanta stitch: --duration must be longer than zero\n");
        return kExitUsageOrIo;
    }

    // -o: an existing folder (or a path ending in '/') receives collision-free names; anything else
    // is the output file itself, which must not exist yet.
    bool toFolder = s.output.empty() || s.output.back() == '/' || orbi::base::Folders::isDirectory(s.output);
    if (!toFolder && s.inputs.size() > 1) {
        std::fprintf(stderr, "orbivanta stitch: -o must be a folder when stitching several files\n");
        return kExitUsageOrIo;
    }
    if (!toFolder && PathExists(s.output)) {
        std::fprintf(stderr, "orbivanta stitch: %s already exists\n", s.output.c_str());
        return kExitUsageOrIo;
    }
    if (std::string error; !toFolder && !orbi::base::OutputNameFits(s.output, error)) {
        std::fprintf(stderr, "orbivanta stitch: %s: %s\n", s.output.c_str(), error.c_str());
        return kExitUsageOrIo;
    }
    InterruptWatch watch;

    int status = kExitOk;
    for (const std::string& input : s.inputs) {
        if (InterruptWatch::Interrupted())
            break;
        OutputNameReservation reservation;
        std::string outputPath = s.output;
        if (toFolder) {
            std::string folder = s.output;
            if (folder.empty()) {
                size_t slash = input.rfind('/');
                folder = slash == std::string::npos ? std::string() : input.substr(0, slash + 1);
            } else if (folder.back() != '/') {
                folder += '/';
            }
            if (!folder.empty() && !orbi::base::Folders::isDirectory(folder)) {
                std::fprintf(stderr, "orbivanta stitch: the output folder %s does not exist\n",
                             folder.c_str());
                status = kExitUsageOrIo;
                break;
            }
            size_t slash = input.rfind('/');
            std::string error;
            outputPath = ReserveStitchedOutputPath(
                folder, slash == std::string::npos ? input : input.substr(slash + 1), reservation, error);
            if (outputPath.empty()) {
                std::fprintf(stderr, "orbivanta stitch: %s\n", error.c_str());
                status = kExitUsageOrIo;
                continue;
            }
        }
        int rc = StitchOne(s, input, outputPath);
        if (rc != kExitOk)
            status = std::max(status, rc);
    }
    return status;
}
