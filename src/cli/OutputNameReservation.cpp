#include "cli/OutputNameReservation.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

OutputNameReservation::~OutputNameReservation() {
    Release();
}

void OutputNameReservation::Release() {
    if (!marker_.empty())
        ::unlink(marker_.c_str());
    marker_.clear();
}

bool OutputNameReservation::TryReserve(const std::string& path, std::string& error) {
    Release();
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        error = "the output path names a folder: " + path;
        return false;
    }
    const std::string marker = folder + "." + name + ".reserved";
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return false; // another run holds it
        error = "cannot create a file in '" + (folder.empty() ? std::string(".") : folder) +
                "': " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        ::unlink(marker.c_str());
        return false;
    }
    marker_ = marker;
    return true;
}
