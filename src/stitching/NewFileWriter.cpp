/*
 * Writes a byte buffer to a path that must not exist yet. The data goes to a hidden temporary file
 * in the path's folder, is synced and closed, and is then moved into place by a rename that
 * refuses to replace a file, with link as the fallback. Fd and TempName are scope guards: any
 * early return closes the descriptor and removes the temporary file, and an exit-cleanup entry
 * covers a stop signal before the rename. Failures map to Exists, CannotCreate or WriteFailed,
 * with a message in reason when it is given.
 */
#include "stitching/NewFileWriter.h"

#include "base/ExitCleanup.h"
#include "base/HiddenTempName.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbi {

namespace {

// Owns a file descriptor.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor out so the caller can check close's result; the destructor then closes
    // nothing.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Removes the temporary file unless it was moved into place.
class TempName {
public:
    explicit TempName(std::string name) : name_(std::move(name)) {}
    ~TempName() {
        if (!name_.empty()) {
            ::unlink(name_.c_str());
        }
    }
    TempName(const TempName&) = delete;
    TempName& operator=(const TempName&) = delete;
    const std::string& name() const { return name_; }
    // Clearing the name makes the destructor unlink nothing; call it only once the file sits under
    // its final name.
    void keep() { name_.clear(); }

private:
    std::string name_;
};

NewFileResult Fail(NewFileResult result, std::string* reason, const std::string& text) {
    if (reason != nullptr) {
        *reason = text;
    }
    return result;
}

std::string SysError(int err) {
    return std::strerror(err);
}

} // namespace

NewFileResult WriteNewFile(const std::string& path, const uint8_t* data, size_t size, std::string* reason) {
    if (path.empty() || (data == nullptr && size > 0)) {
        return Fail(NewFileResult::CannotCreate, reason, "no output path given");
    }
    struct stat st;
    // lstat also counts a dangling symlink as existing. This early check only gives a clear
    // message; the no-replace rename below still refuses a name that appears in the meantime.
    if (::lstat(path.c_str(), &st) == 0) {
        return Fail(NewFileResult::Exists, reason, "the output file already exists: " + path);
    }
    if (std::string tooLong; !base::OutputNameFits(path, tooLong)) {
        return Fail(NewFileResult::CannotCreate, reason, "cannot create " + path + ": " + tooLong);
    }
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // Short whatever the output is called: the final name may use every byte the folder allows.
    std::string templ = base::HiddenTempPrefix(path) + "XXXXXX.part";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    // The suffix length 5 keeps ".part" as it is, so only the six X's before it are replaced.
    Fd fd(::mkstemps(buf.data(), 5));
    if (fd.get() < 0) {
        const int err = errno;
        return Fail(NewFileResult::CannotCreate, reason,
                    "cannot create a file in the output folder " +
                        (folder.empty() ? std::string(".") : folder) + ": " + SysError(err));
    }
    TempName temp(buf.data());
    // A stop signal between here and the rename must not leave the hidden file behind.
    base::ExitCleanupEntry cleanup(temp.name());
    ::fchmod(fd.get(), 0644);
    size_t done = 0;
    // write may store fewer bytes than asked, so the loop advances by n. EINTR is retried, and a
    // zero return counts as EIO so the loop cannot spin.
    while (done < size) {
        const ssize_t n = ::write(fd.get(), data + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            return Fail(NewFileResult::WriteFailed, reason, "cannot write " + path + ": " + SysError(err));
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd.get()) != 0) {
        const int err = errno;
        return Fail(NewFileResult::WriteFailed, reason, "cannot write " + path + ": " + SysError(err));
    }
    // Released before close so a failed close is not followed by a second close in Fd's
    // destructor.
    const int raw = fd.release();
    if (::close(raw) != 0) {
        const int err = errno;
        return Fail(NewFileResult::WriteFailed, reason, "cannot write " + path + ": " + SysError(err));
    }
    if (::renameat2(AT_FDCWD, temp.name().c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
        temp.keep();
        return NewFileResult::Ok;
    }
    int err = errno;
    // link succeeds only if the final name is new; the temporary name is then dropped by TempName.
    if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
        // File systems without the no-replace rename: link() also refuses an existing name.
        if (::link(temp.name().c_str(), path.c_str()) == 0) {
            return NewFileResult::Ok; // the temporary name is removed by TempName
        }
        err = errno;
    }
    if (err == EEXIST) {
        return Fail(NewFileResult::Exists, reason, "the output file already exists: " + path);
    }
    return Fail(NewFileResult::CannotCreate, reason, "cannot create " + path + ": " + SysError(err));
}

} // namespace orbi
