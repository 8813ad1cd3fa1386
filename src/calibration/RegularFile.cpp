/*
 * Owns a read-only descriptor that is kept only for regular files. Open closes any earlier
 * descriptor, opens without blocking, and lets fstat on that descriptor pick the status. Check
 * opens and at once closes the file through a temporary object. Release hands the descriptor to
 * the caller, so the destructor no longer closes it.
 */
#include "calibration/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbi {

RegularFile::~RegularFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

int RegularFile::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

RegularFile::Status RegularFile::Open(const std::string& path, std::string* reason) {
    // Reopening closes the previous descriptor first and resets size_, so a failed Open leaves the
    // object empty rather than still holding the older file.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    size_ = 0;
    auto fail = [&](Status status, const std::string& text) {
        if (reason)
            *reason = text;
        return status;
    };
    if (path.empty())
        return fail(Status::CannotOpen, "no file name given");
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // EISDIR here and the S_ISDIR test below both map to Directory, whichever of the two the
        // system reports.
        if (errno == EISDIR)
            return fail(Status::Directory, "'" + path + "' is a directory");
        return fail(Status::CannotOpen, "cannot open '" + path + "': " + std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return fail(Status::CannotOpen, "cannot read '" + path + "': " + std::strerror(e));
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return fail(Status::Directory, "'" + path + "' is a directory");
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(Status::NotRegular, "'" + path + "' is not a regular file");
    }
    // Regular files never block; ordinary mode for the reads that follow.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(st.st_size);
    return Status::Ok;
}

RegularFile::Status RegularFile::Check(const std::string& path, std::string* reason) {
    RegularFile file;
    return file.Open(path, reason);
}

} // namespace orbi
