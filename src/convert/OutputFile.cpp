#include "convert/OutputFile.h"

#include "base/Failure.h"
#include "base/HiddenTempName.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using orbi::base::Fail;

namespace orbi::convert {

OutputFile::~OutputFile() {
    if (!temp_.empty() && !committed_)
        ::unlink(temp_.c_str());
}

bool OutputFile::Create(const std::string& finalPath, std::string& error) {
    if (finalPath.empty()) {
        return Fail(error, "empty output path", false);
    }
    struct stat st {};
    if (::lstat(finalPath.c_str(), &st) == 0) {
        return Fail(error, "the output file already exists: " + finalPath, false);
    }
    size_t slash = finalPath.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : finalPath.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
    if (name.empty()) {
        return Fail(error, "the output path names a folder: " + finalPath, false);
    }
    if (dir != "." && (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        return Fail(error, "the output folder does not exist: " + dir, false);
    }
    // Hidden, so that a folder view does not offer a half-written file, and short whatever the
    // output is called: the final name may use every byte the folder allows.
    std::string pattern = orbi::base::HiddenTempPrefix(finalPath) + "XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) {
        return Fail(error, "cannot create a file in " + dir + ": " + std::strerror(errno), false);
    }
    // mkostemp creates 0600; a finished video is an ordinary user file.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    final_ = finalPath;
    temp_ = buf.data();
    committed_ = false;
    return true;
}

bool OutputFile::Commit(std::string& error) {
    if (temp_.empty() || committed_) {
        return Fail(error, "nothing to commit", false);
    }
    // Never replace a file that appeared at the final path meanwhile. RENAME_NOREPLACE is atomic;
    // file systems without it (some removable media) get link(), then a check-and-rename.
    if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, final_.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) {
            return Fail(error, "the output file already exists: " + final_, false);
        }
        if (::link(temp_.c_str(), final_.c_str()) == 0) {
            ::unlink(temp_.c_str());
        } else {
            if (errno == EEXIST) {
                return Fail(error, "the output file already exists: " + final_, false);
            }
            struct stat st {};
            if (::lstat(final_.c_str(), &st) == 0) {
                return Fail(error, "the output file already exists: " + final_, false);
            }
            if (std::rename(temp_.c_str(), final_.c_str()) != 0) {
                return Fail(error, "cannot move the finished file to " + final_ + ": " + std::strerror(errno),
                            false);
            }
        }
    }
    committed_ = true;
    return true;
}

} // namespace orbi::convert
