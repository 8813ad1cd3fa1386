// `orbivanta stitch`: photos are stitched in-process; videos are handed to the video command.
#include "cli/Commands.h"

#include "cli/OutputNameReservation.h"

#include "base/Folders.h"
#include "base/HiddenTempName.h"
#include "calibration/PictureSignature.h"
#include "stitching/PhotoStitcher.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// Printed for kStitchNoCalibration, the same words the video path prints.
constexpr const char* kNotQualified = "This file is not captured by a qualified camera!";

// Prints the usage text and returns the I/O status (kExitUsageOrIo), so callers can `return
// Usage()`.
int Usage() {
    std::fputs(CommandUsage("stitch"), stderr);
    return kExitUsageOrIo;
}

// Output name of a stitched photo: the input's name with its extension replaced by
// "_orbivanta_<n>.jpg", n the first number whose name is free, reserved against other runs.
std::string ReserveOutputFor(const std::string& input, std::string folder, OutputNameReservation& reservation,
                             std::string& error) {
    // The name is whatever follows the last slash, or the whole input when there is no slash.
    const size_t slash = input.rfind('/');
    const std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
    // With no folder given, the output goes beside the input: its directory with the slash, or
    // empty for the current folder.
    if (folder.empty()) {
        folder = slash == std::string::npos ? std::string() : input.substr(0, slash + 1);
    } else if (folder.back() != '/') {
        folder += '/';
    }
    const size_t dot = name.rfind('.');
    // A leading dot is not an extension: ".pano" stays whole and "a.b.jpg" gives the stem "a.b".
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    // For n = 3 and the input "dir/a.b.jpg" the candidate is "dir/a.b_orbivanta_3.jpg". The caller
    // treats an empty result as failure, with `error` set.
    return reservation.ReserveFirstFree(
        [&](int n) { return folder + stem + "_orbivanta_" + std::to_string(n) + ".jpg"; }, error);
}

// Exit status for a stitcher result: 0 done, 2 input/output problems, 1 any other refusal.
int ExitStatusFor(int result) {
    if (result == orbi::kStitchOk) {
        return kExitOk;
    }
    // Only these two results count as input/output problems (2).
    if (result == orbi::kStitchCannotOpenInput || result == orbi::kStitchNoMemoryOrOutput) {
        return kExitUsageOrIo;
    }
    return kExitRefused;
}

} // namespace

int RunStitch(int argc, char** argv) {
    std::vector<std::string> inputs;
    // Rebuilds just the options the video command reads, for the second call at the end.
    std::vector<std::string> videoOptions; // passed on with the videos
    std::string output;
    int rotation = 0;
    int qualityIndex = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        // An option given last, with no value after it, falls through to the unknown-option
        // branch.
        if ((a == "-o" || a == "--output") && hasValue) {
            output = argv[++i];
            videoOptions.insert(videoOptions.end(), {a, output});
        } else if (a == "--rotation" && hasValue) {
            const std::string v = argv[++i];
            if (v != "0" && v != "90" && v != "180" && v != "270") {
                std::fprintf(stderr, "orbivanta stitch: the rotation must be 0, 90, 180 or 270\n");
                return kExitUsageOrIo;
            }
            // stoi cannot fail here, because `v` is one of the four texts checked above.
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
                return kExitUsageOrIo;
            }
            videoOptions.insert(videoOptions.end(), {a, v});
        } else if ((a == "--start" || a == "--duration") && hasValue) {
            // Passed on without checking, for the video command to parse. Photos ignore them.
            videoOptions.insert(videoOptions.end(), {a, argv[++i]});
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "orbivanta stitch: unknown option '%s'\n", a.c_str());
            return Usage();
        } else if (a.empty()) {
            std::fprintf(stderr, "orbivanta stitch: an input name is empty\n");
            return Usage();
        } else {
            inputs.push_back(a);
        }
    }
    if (inputs.empty()) {
        return Usage();
    }
    // Every input must be a readable regular file before any work starts.
    for (const std::string& in : inputs) {
        if (const int status = CheckInputFile("stitch", in); status != kExitOk) {
            return status;
        }
    }
    // Pictures are told from videos by their content, never by their names.
    std::vector<std::string> photos, videos;
    for (const std::string& in : inputs) {
        // A recognised picture signature makes a photo, and everything else goes to the video
        // command.
        const bool picture = orbi::PictureSignature::OfFile(in) != orbi::PictureSignature::Kind::None;
        (picture ? photos : videos).push_back(in);
    }
    if (photos.empty()) {
        // With no photos, the whole original argv goes to the video command, which parses every
        // option again.
        return RunStitchVideo(argc, argv);
    }
    // The output counts as a folder when it is empty, an existing directory or ends in '/'.
    const bool outputIsFolder =
        output.empty() || orbi::base::Folders::isDirectory(output) || output.back() == '/';
    // The count includes videos, so one photo plus one video also needs a folder.
    if (!outputIsFolder && inputs.size() > 1) {
        std::fprintf(stderr, "orbivanta stitch: -o must name a folder when several files are stitched\n");
        return kExitUsageOrIo;
    }
    // A path ending in '/' that does not exist is refused before anything is stitched.
    if (outputIsFolder && !output.empty() && !orbi::base::Folders::isDirectory(output)) {
        std::fprintf(stderr, "orbivanta stitch: the output folder %s does not exist\n", output.c_str());
        return kExitUsageOrIo;
    }
    // A name the folder cannot take would fail only once the photo is stitched.
    if (std::string error; !outputIsFolder && !orbi::base::OutputNameFits(output, error)) {
        std::fprintf(stderr, "orbivanta stitch: %s: %s\n", output.c_str(), error.c_str());
        return kExitUsageOrIo;
    }

    int status = kExitOk;
    for (const std::string& in : photos) {
        // A fresh reservation for each photo, alive for this iteration only, while its photo is
        // stitched.
        OutputNameReservation reservation;
        std::string out = output;
        if (outputIsFolder) {
            std::string error;
            out = ReserveOutputFor(in, output, reservation, error);
            if (out.empty()) {
                std::fprintf(stderr, "orbivanta stitch: %s\n", error.c_str());
                // std::max keeps the worst status seen, so 2 outranks 1 and later photos still
                // run.
                status = std::max(status, kExitUsageOrIo);
                continue;
            }
        }
        orbi::StitchPhotoOptions options;
        options.rotation = rotation;
        options.qualityIndex = qualityIndex;
        // Lens tables kept for a camera's next photo only pay off when there is a next photo: one
        // photo alone is remapped in bands, without building (and touching) whole tables.
        options.reuseTables = photos.size() > 1;
        std::string reason;
        const int result = orbi::StitchPhoto(in, out, options, &reason);
        if (result == orbi::kStitchOk) {
            // On success stdout gets only the output path, flushed so that a reader sees each path
            // as its photo finishes.
            std::printf("%s\n", out.c_str());
            std::fflush(stdout);
            continue;
        }
        // The stitcher may give no reason, so its result code stands in as the text.
        if (reason.empty()) {
            reason = "the photo cannot be stitched (code " + std::to_string(result) + ")";
        }
        if (result == orbi::kStitchNoCalibration) {
            std::fprintf(stderr, "%s: %s\n  (%s)\n", in.c_str(), kNotQualified, reason.c_str());
        } else {
            std::fprintf(stderr, "%s: stitching failed (code %d): %s\n", in.c_str(), result, reason.c_str());
        }
        status = std::max(status, ExitStatusFor(result));
    }
    if (!videos.empty()) {
        // The video parser starts at index 1, so "stitch" fills argv[0].
        std::vector<std::string> args = {"stitch"};
        args.insert(args.end(), videos.begin(), videos.end());
        args.insert(args.end(), videoOptions.begin(), videoOptions.end());
        std::vector<char*> vargv;
        for (std::string& s : args) {
            // Pointers into `args`, which lives until the call returns.
            vargv.push_back(s.data());
        }
        vargv.push_back(nullptr);
        // Folded in with std::max, so a video failure raises the photos' status but never lowers
        // it.
        status = std::max(status, RunStitchVideo(static_cast<int>(args.size()), vargv.data()));
    }
    return status;
}
