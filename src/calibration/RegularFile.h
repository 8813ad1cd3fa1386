#pragma once
// Opens an input file for reading only when it is a regular file. The open never blocks (a FIFO or a
// device given as input would otherwise stall the process in open() or read()), and fstat on the
// opened descriptor decides, so a name swapped between a check and the open cannot slip through.
//
// Ownership: the object owns the descriptor and closes it. Threads: one object per thread.

#include <cstdint>
#include <string>

namespace orbi {

class RegularFile {
public:
    enum class Status {
        Ok,
        CannotOpen, // missing, no permission, empty path...
        Directory,
        NotRegular, // FIFO, socket, device
    };

    RegularFile() = default;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    // Opens `path` read-only (close-on-exec, blocking mode restored once it is known to be a
    // regular file). `reason` receives a sentence naming the file, e.g. "'x' is a directory".
    [[nodiscard]] Status Open(const std::string& path, std::string* reason = nullptr);

    int Fd() const { return fd_; }
    std::uint64_t Size() const { return size_; }
    // Gives up ownership of the descriptor (the caller closes it).
    int Release();

    // Open-and-close form for callers that hand the path on to another library afterwards.
    [[nodiscard]] static Status Check(const std::string& path, std::string* reason = nullptr);

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

} // namespace orbi
