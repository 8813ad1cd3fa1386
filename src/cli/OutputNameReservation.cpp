#include "cli/OutputNameReservation.h"

#include "base/HiddenTempName.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool SameFile(int fd, const std::string& path) {
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

} // namespace

OutputNameReservation::~OutputNameReservation() {
    Release();
}

void OutputNameReservation::Release() {
    // Removed while still locked: a run waiting for this name never takes a marker that is going.
    if (!marker_.empty())
        ::unlink(marker_.c_str());
    cleanup_.Reset();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    marker_.clear();
}

std::string OutputNameReservation::MarkerFor(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string plain = "." + name + ".reserved";
    if (static_cast<long>(plain.size()) <= orbi::base::MaxNameBytes(path))
        return folder + plain;
    // FNV-1a over the whole name: two long names that share their start still get two markers.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : name)
        hash = (hash ^ c) * 0x100000001b3ULL;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return orbi::base::HiddenTempPrefix(path) + hex + ".reserved";
}

int OutputNameReservation::Take(const std::string& marker, std::string& error) {
    const size_t slash = marker.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : marker.substr(0, slash + 1);
    // A few rounds: a marker may vanish or be replaced between looking at it and locking it.
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = ::open(marker.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        const bool created = fd >= 0;
        if (!created) {
            if (errno != EEXIST) {
                error = "cannot create a file in '" + folder + "': " + std::strerror(errno);
                return -1;
            }
            fd = ::open(marker.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) {
                if (errno == ENOENT)
                    continue; // released meanwhile
                return 1;     // not a marker this tool can inspect: leave the name alone
            }
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Held: by its live owner, or (for a marker just created) by a run that took it over in
            // the moment between creating and locking.
            ::close(fd);
            return 1;
        }
        if (!SameFile(fd, marker)) {
            ::close(fd); // removed or replaced before the lock was ours
            continue;
        }
        fd_ = fd; // new, or left by a run that ended without removing it
        return 0;
    }
    return 1;
}

bool OutputNameReservation::TryReserve(const std::string& path, std::string& error) {
    Release();
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        error = "the output path names a folder: " + path;
        return false;
    }
    if (!orbi::base::OutputNameFits(path, error)) {
        error = path + ": " + error;
        return false;
    }
    const std::string marker = MarkerFor(path);
    if (Take(marker, error) != 0)
        return false;
    marker_ = marker;
    cleanup_.Reset(marker_);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        Release();
        return false;
    }
    return true;
}
