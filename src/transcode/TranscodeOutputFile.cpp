/*
 * Carries out the reserve, write and commit cycle for a job's output with POSIX calls. Reserve
 * checks that the chosen name is free and creates a hidden ".part" file beside it exclusively.
 * Commit gives that file the chosen name through link, or through a rename that refuses to
 * replace. Discard unlinks whatever is still reserved. A non-empty working_ always names the
 * hidden file this object created, and Commit's failure paths and the destructor pass through
 * Discard.
 */
#include "transcode/TranscodeOutputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string RandomTag() {
    static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    // sizeof includes the terminating null, so the highest index is 35, which covers the 36
    // letters and digits.
    std::uniform_int_distribution<int> pick(0, sizeof kDigits - 2);
    std::string tag;
    for (int i = 0; i < 8; ++i) {
        tag += kDigits[pick(device)];
    }
    return tag;
}

// lstat counts a dangling symlink at the name as existing, so the name is not taken through it.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

TranscodeOutputFile::~TranscodeOutputFile() {
    Discard();
}

TranscodeOutputFile::Result TranscodeOutputFile::Reserve(const std::string& finalPath) {
    Discard();
    error_.clear();
    final_ = finalPath;
    // A trailing slash names a folder, not a file: "/home/u/" gives NoFolder.
    if (finalPath.empty() || finalPath.back() == '/') {
        error_ = "no file name";
        return Result::NoFolder;
    }
    if (Exists(finalPath)) {
        error_ = std::strerror(EEXIST);
        return Result::Exists;
    }
    const std::size_t slash = finalPath.rfind('/');
    // For example, "/v/clip.mp4" gives folder "/v/" and name "clip.mp4", so the candidate is
    // "/v/.clip.mp4.<8 chars>.part". A bare name puts the candidate in the current directory.
    const std::string folder = slash == std::string::npos ? std::string() : finalPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
    for (int attempt = 0; attempt < 64; ++attempt) {
        const std::string candidate = folder + "." + name + "." + RandomTag() + ".part";
        // O_EXCL turns a name clash into EEXIST, which only leads to another try with a fresh tag.
        // Any other errno, such as a missing folder or no permission, ends at once as NoFolder,
        // and so do 64 clashes in a row.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            working_ = candidate;
            return Result::Ok;
        }
        if (errno != EEXIST) {
            error_ = std::strerror(errno);
            return Result::NoFolder;
        }
    }
    error_ = std::strerror(EEXIST);
    return Result::NoFolder;
}

TranscodeOutputFile::Result TranscodeOutputFile::Commit() {
    error_.clear();
    if (working_.empty()) {
        error_ = "nothing reserved";
        return Result::CommitFailed;
    }
    struct stat st {};
    // A missing hidden file or one of size 0 is reported as Empty, and it is removed.
    if (::stat(working_.c_str(), &st) != 0 || st.st_size == 0) {
        error_ = "the job wrote nothing";
        Discard();
        return Result::Empty;
    }
    // A hard link takes the name only if it is still free; then the hidden name goes.
    if (::link(working_.c_str(), final_.c_str()) == 0) {
        ::unlink(working_.c_str());
        working_.clear();
        return Result::Ok;
    }
    const int linkError = errno;
    // EEXIST means the chosen name was taken after Reserve. The finished work is discarded rather
    // than replacing that file.
    if (linkError == EEXIST) {
        error_ = std::strerror(EEXIST);
        Discard();
        return Result::Exists;
    }
    // File systems without hard links: rename, refusing to replace.
    if (::renameat2(AT_FDCWD, working_.c_str(), AT_FDCWD, final_.c_str(), RENAME_NOREPLACE) == 0) {
        working_.clear();
        return Result::Ok;
    }
    const int renameError = errno;
    // EINVAL or ENOSYS means the no-replace rename is not supported, so the link's error is the
    // one reported.
    error_ = std::strerror(renameError == EINVAL || renameError == ENOSYS ? linkError : renameError);
    const bool exists = renameError == EEXIST;
    Discard();
    return exists ? Result::Exists : Result::CommitFailed;
}

void TranscodeOutputFile::Discard() {
    if (!working_.empty()) {
        ::unlink(working_.c_str());
        working_.clear();
    }
}
