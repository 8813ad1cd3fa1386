/*
 * Implements both byte sources: each rejects a read reaching past its size before touching data,
 * and the file source takes its size once, by seeking to the end at construction.
 */
#include "calibration/ByteSource.h"

#include "calibration/RegularFile.h"

#include <cstring>
#include <sys/types.h>

namespace orbi {

bool MemoryByteSource::ReadAt(std::uint64_t offset, void* out, std::size_t n) {
    // The test is n > size_ - offset after checking offset, so offset + n is never formed and
    // cannot wrap.
    if (offset > size_ || n > size_ - offset)
        return false;
    if (n != 0)
        std::memcpy(out, data_ + offset, n);
    return true;
}

FileByteSource::FileByteSource(const std::string& path) {
    if (path.empty())
        return;
    // Regular files only: a FIFO would block the reader forever.
    RegularFile input;
    if (input.Open(path) != RegularFile::Status::Ok)
        return;
    file_.reset(fdopen(input.Fd(), "rb"));
    if (!file_)
        return;
    // Ownership passes to the FILE only after fdopen succeeded; if it fails, RegularFile still
    // holds the descriptor and closes it.
    input.Release();
    if (fseeko(file_.get(), 0, SEEK_END) != 0) {
        file_.reset();
        return;
    }
    const off_t end = ftello(file_.get());
    if (end < 0) {
        file_.reset();
        return;
    }
    size_ = static_cast<std::uint64_t>(end);
}

bool FileByteSource::ReadAt(std::uint64_t offset, void* out, std::size_t n) {
    if (!file_ || offset > size_ || n > size_ - offset)
        return false;
    if (fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) != 0)
        return false;
    return std::fread(out, 1, n, file_.get()) == n;
}

} // namespace orbi
