// `orbivanta stitch`: photos are stitched in-process; videos are handed to the video command.
#include "cli/Commands.h"

#include "base/Folders.h"

#include "stitching/PhotoStitcher.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

constexpr const char* kNotQualified = "This file is not captured by a qualified camera!";

void Usage() {
    std::fprintf(stderr, "usage: orbivanta stitch IN... [-o DIR|FILE] [--rotation 0|90|180|270] "
                         "[--quality low|medium|high]\n");
}

bool IsVideo(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return false;
    }
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == "mp4" || ext == "mov" || ext == "m4v";
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Output name of a stitched photo: the input's name with its extension replaced by
// "_orbivanta_<n>.jpg", n the first number whose file does not exist yet in the folder.
std::string OutputPathFor(const std::string& input, std::string folder) {
    const size_t slash = input.rfind('/');
    const std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
    if (folder.empty()) {
        folder = slash == std::string::npos ? std::string() : input.substr(0, slash + 1);
    } else if (folder.back() != '/') {
        folder += '/';
    }
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    for (int n = 0;; ++n) {
        const std::string candidate = folder + stem + "_orbivanta_" + std::to_string(n) + ".jpg";
        if (!Exists(candidate)) {
            return candidate;
        }
    }
}

// Exit status for a stitcher result: 0 done, 2 input/output problems, 1 any other refusal.
int ExitStatusFor(int result) {
    if (result == orbi::kStitchOk) {
        return 0;
    }
    if (result == orbi::kStitchCannotOpenInput || result == orbi::kStitchNoMemoryOrOutput) {
        return 2;
    }
    return 1;
}

} // namespace

int RunStitch(int argc, char** argv) {
    std::vector<std::string> inputs;
    std::vector<std::string> videoOptions; // passed on with the videos
    std::string output;
    int rotation = 0;
    int qualityIndex = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if ((a == "-o" || a == "--output") && hasValue) {
            output = argv[++i];
            videoOptions.insert(videoOptions.end(), {a, output});
        } else if (a == "--rotation" && hasValue) {
            const std::string v = argv[++i];
            if (v != "0" && v != "90" && v != "180" && v != "270") {
                std::fprintf(stderr, "orbivanta stitch: the rotation must be 0, 90, 180 or 270\n");
                return 2;
            }
            rotation = std::stoi(v);
            videoOptions.insert(videoOptions.end(), {a, v});
        } else if (a == "--quality" && hasValue) {
            const std::string v = argv[++i];
            if (v == "low") {
                qualityIndex = 0;
            } else if (v == "medium") {
                qualityIndex = 1;
            } else if (v == "high") {
                qualityIndex = 2;
            } else {
                std::fprintf(stderr, "orbivanta stitch: the quality must be low, medium or high\n");
                return 2;
            }
            videoOptions.insert(videoOptions.end(), {a, v});
        } else if ((a == "--start" || a == "--duration") && hasValue) {
            videoOptions.insert(videoOptions.end(), {a, argv[++i]});
        } else if (a == "-h" || a == "--help") {
            Usage();
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "orbivanta stitch: unknown option '%s'\n", a.c_str());
            Usage();
            return 2;
        } else {
            inputs.push_back(a);
        }
    }
    if (inputs.empty()) {
        Usage();
        return 2;
    }
    std::vector<std::string> photos, videos;
    for (const std::string& in : inputs) {
        (IsVideo(in) ? videos : photos).push_back(in);
    }
    if (photos.empty()) {
        return RunStitchVideo(argc, argv);
    }
    const bool outputIsFolder =
        output.empty() || orbi::base::Folders::isDirectory(output) || output.back() == '/';
    if (!outputIsFolder && inputs.size() > 1) {
        std::fprintf(stderr, "orbivanta stitch: -o must name a folder when several files are stitched\n");
        return 2;
    }

    int status = 0;
    for (const std::string& in : photos) {
        const std::string out = outputIsFolder ? OutputPathFor(in, output) : output;
        orbi::StitchPhotoOptions options;
        options.rotation = rotation;
        options.qualityIndex = qualityIndex;
        std::string reason;
        const int result = orbi::StitchPhoto(in, out, options, &reason);
        if (result == orbi::kStitchOk) {
            std::printf("%s\n", out.c_str());
            std::fflush(stdout);
            continue;
        }
        if (result == orbi::kStitchNoCalibration) {
            std::fprintf(stderr, "%s: %s\n  (%s)\n", in.c_str(), kNotQualified, reason.c_str());
        } else {
            std::fprintf(stderr, "%s: stitching failed (code %d): %s\n", in.c_str(), result, reason.c_str());
        }
        status = std::max(status, ExitStatusFor(result));
    }
    if (!videos.empty()) {
        std::vector<std::string> args = {"stitch"};
        args.insert(args.end(), videos.begin(), videos.end());
        args.insert(args.end(), videoOptions.begin(), videoOptions.end());
        std::vector<char*> vargv;
        for (std::string& s : args) {
            vargv.push_back(s.data());
        }
        vargv.push_back(nullptr);
        status = std::max(status, RunStitchVideo(static_cast<int>(args.size()), vargv.data()));
    }
    return status;
}
