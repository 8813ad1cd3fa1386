// `orbivanta merge`: joins stitched MP4 files in the given order through the converter library's
// concat job. The concat list lives in a private folder of the user's temporary folder and is
// removed afterwards.

#include "cli/Commands.h"
#include "cli/InterruptWatch.h"
#include "cli/OutputNameReservation.h"

#include "base/Failure.h"
#include "base/Folders.h"
#include "convert/PanoramaVideo.h"
#include "convert/convert.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using orbi::base::Fail;

namespace {

// A private folder (mkdtemp) holding the list; removes both when it goes out of scope.
class PrivateListFolder {
public:
    ~PrivateListFolder() {
        if (!list_.empty())
            std::remove(list_.c_str());
        if (!dir_.empty())
            ::rmdir(dir_.c_str());
    }
    bool Create(const std::vector<std::string>& paths, std::string& error) {
        std::string temp = orbi::base::Folders::temporaryFolder();
        if (temp.empty()) {
            return Fail(error, "cannot create the user's temporary folder", false);
        }
        std::string pattern = temp + "merge-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data())) {
            return Fail(error, std::string("cannot create a private folder: ") + std::strerror(errno), false);
        }
        dir_ = buf.data();
        std::string list = dir_ + "/filelist.txt";
        std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(list.c_str(), "wx"), &std::fclose);
        if (!f) {
            return Fail(error, "cannot create the concat list", false);
        }
        list_ = list;
        for (const std::string& p : paths) {
            // One entry per line; a quote inside the path closes the quoted text, is escaped, and
            // reopens it, so that every line names exactly one file.
            std::string line = "file '";
            for (char c : p)
                line += c == '\'' ? std::string("'\\''") : std::string(1, c);
            line += "'\n";
            if (std::fputs(line.c_str(), f.get()) < 0) {
                return Fail(error, "cannot write the concat list", false);
            }
        }
        if (std::fflush(f.get()) != 0) {
            return Fail(error, "cannot write the concat list", false);
        }
        return true;
    }
    const std::string& List() const { return list_; }

private:
    std::string dir_;
    std::string list_;
};

int Usage() {
    std::fputs(CommandUsage("merge"), stderr);
    return kExitUsageOrIo;
}

} // namespace

int RunMerge(int argc, char** argv) {
    std::string output;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i] ? argv[i] : "";
        if (a == "-o" || a == "--output") {
            if (i + 1 >= argc || !argv[i + 1])
                return Usage();
            output = argv[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "orbivanta merge: unknown option '%s'\n", a.c_str());
            return Usage();
        } else if (!a.empty()) {
            inputs.push_back(a);
        } else {
            return Usage();
        }
    }
    if (output.empty() || inputs.empty())
        return Usage();
    // From here on a stop signal ends the job through the normal path, which removes the list and
    // its folder and the converter's temporary file.
    InterruptWatch watch;

    // Every input must be readable and a marked panorama, or nothing is merged: a merge that silently leaves
    // out a file is not what was asked for.
    std::vector<std::string> accepted;
    bool refused = false;
    for (const std::string& in : inputs) {
        if (CheckInputFile("merge", in) != kExitOk) {
            refused = true;
            continue;
        }
        // Any panorama video marked as one in its own metadata, whoever stitched it.
        if (!orbi::convert::PanoramaVideo::IsMarked(in)) {
            std::fprintf(stderr, "This file is not yet stitched, please stitch firstly.\nFile Path:%s\n",
                         in.c_str());
            refused = true;
            continue;
        }
        // The list is read from another folder: name every file absolutely.
        char resolved[PATH_MAX];
        if (!::realpath(in.c_str(), resolved)) {
            std::fprintf(stderr, "orbivanta merge: cannot resolve %s: %s\n", in.c_str(),
                         std::strerror(errno));
            refused = true;
            continue;
        }
        accepted.push_back(resolved);
    }
    if (refused) {
        std::fprintf(stderr, "orbivanta merge: nothing was merged\n");
        return kExitRefused;
    }
    // A folder gets the time-stamped name; a second merge in the same second takes the next free one.
    OutputNameReservation reservation;
    if (output.back() == '/' || orbi::base::Folders::isDirectory(output)) {
        if (output.back() != '/')
            output += '/';
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        std::string error;
        output = reservation.ReserveFirstFree(
            [&](int n) {
                return output + stamp +
                       (n == 0 ? std::string("_merge.mp4") : "_merge_" + std::to_string(n) + ".mp4");
            },
            error);
        if (output.empty()) {
            std::fprintf(stderr, "orbivanta merge: %s\n", error.c_str());
            return kExitUsageOrIo;
        }
    } else {
        std::string error;
        if (!reservation.TryReserve(output, error)) {
            std::fprintf(stderr, "orbivanta merge: %s\n",
                         error.empty() ? (output + " already exists").c_str() : error.c_str());
            return kExitUsageOrIo;
        }
    }

    PrivateListFolder list;
    std::string error;
    if (InterruptWatch::Interrupted()) {
        std::fprintf(stderr, "Stopped; no output was kept.\n");
        return kExitRefused;
    }
    if (!list.Create(accepted, error)) {
        std::fprintf(stderr, "orbivanta merge: %s\n", error.c_str());
        return kExitUsageOrIo;
    }
    std::vector<std::string> args = {"ffmpeg", "-f", "concat", "-i", list.List(), "-c", "copy", output};
    std::vector<char*> cargv;
    for (std::string& a : args)
        cargv.push_back(a.data());

    std::atomic<bool> done{false};
    int result = 0;
    std::thread worker([&] {
        result = synth_trans(int(cargv.size()), cargv.data(), 0, 0, 0);
        done.store(true);
    });
    bool stopSent = false;
    while (!done.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (InterruptWatch::Interrupted() && !stopSent) {
            stop_transcoding();
            stopSent = true;
        }
    }
    worker.join();

    if (result == CONVERT_OK) {
        std::printf("Merge file saved to: %s\n", output.c_str());
        return kExitOk;
    }
    if (result == CONVERT_ERR_STOPPED) {
        std::fprintf(stderr, "Stopped; no output was kept.\n");
        return kExitRefused;
    }
    // The library's own reason names the file and what is wrong with it ("frame rate 30/1 instead of
    // 25/1"); the code's sentence only says which kind of failure it was.
    std::string reason(size_t(std::max(convert_last_error(nullptr, 0), 0)) + 1, '\0');
    reason.resize(size_t(convert_last_error(reason.data(), int(reason.size()))));
    std::fprintf(stderr, "Merge file failed. %s\n",
                 reason.empty() ? convert_error_text(result) : reason.c_str());
    // Inputs that cannot be joined are a refusal; only an output that cannot be written is I/O.
    return result == CONVERT_ERR_CREATE_OUTPUT || result == CONVERT_ERR_WRITE ? kExitUsageOrIo : kExitRefused;
}
