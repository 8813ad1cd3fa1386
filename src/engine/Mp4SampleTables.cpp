#include "engine/Mp4SampleTables.h"

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbi::engine {

namespace {

class File {
public:
    explicit File(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
        struct stat st {};
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
            size_ = static_cast<std::uint64_t>(st.st_size);
    }
    ~File() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    std::uint64_t Size() const { return size_; }
    bool Read(std::uint64_t at, void* into, size_t n) const {
        if (fd_ < 0 || at > size_ || n > size_ - at)
            return false;
        return ::pread(fd_, into, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
    }

private:
    int fd_;
    std::uint64_t size_ = 0;
};

std::uint32_t Be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

struct Box {
    char type[5] = {};
    std::uint64_t start = 0;   // of the header
    std::uint64_t payload = 0; // first byte after the header
    std::uint64_t end = 0;     // one past the last byte, within the parent
};

// The box at `at` within [at, parentEnd); false when no header fits. A box claiming more than its
// parent holds is cut to the parent (a file cut short still has its first boxes).
bool ReadBox(const File& f, std::uint64_t at, std::uint64_t parentEnd, Box& box) {
    unsigned char h[16];
    if (parentEnd < at || parentEnd - at < 8 || !f.Read(at, h, 8))
        return false;
    std::uint64_t size = Be32(h);
    std::uint64_t header = 8;
    if (size == 1) {
        if (parentEnd - at < 16 || !f.Read(at + 8, h + 8, 8))
            return false;
        size = (std::uint64_t{Be32(h + 8)} << 32) | Be32(h + 12);
        header = 16;
    } else if (size == 0) {
        size = parentEnd - at;
    }
    if (size < header)
        return false;
    std::memcpy(box.type, h + 4, 4);
    box.start = at;
    box.payload = at + header;
    box.end = size > parentEnd - at ? parentEnd : at + size;
    return true;
}

bool Is(const Box& b, const char* type) {
    return std::memcmp(b.type, type, 4) == 0;
}

// Bytes that the entries of a table need beyond its count field, or 0 for boxes that are no table.
// `fixed` receives the bytes before the entries (full-box header, count and friends).
std::uint64_t TableBytes(const File& f, const Box& b, std::uint64_t& count, std::uint64_t& fixed) {
    unsigned char h[16] = {};
    const std::uint64_t have = b.end - b.payload;
    const size_t want = have < 16 ? static_cast<size_t>(have) : 16;
    if (!f.Read(b.payload, h, want))
        return 0;
    auto entries = [&](std::uint64_t countAt, std::uint64_t entryBytes) -> std::uint64_t {
        if (have < countAt + 4)
            return 0;
        count = Be32(h + countAt);
        fixed = countAt + 4;
        return count * entryBytes; // at most 2^32 * 20: no overflow
    };
    if (Is(b, "stts") || Is(b, "ctts") || Is(b, "co64"))
        return entries(4, 8);
    if (Is(b, "stsc"))
        return entries(4, 12);
    if (Is(b, "stco") || Is(b, "stss") || Is(b, "stps"))
        return entries(4, 4);
    if (Is(b, "stsz")) {
        // A constant sample size has no per-sample entries.
        if (have < 12)
            return 0;
        return Be32(h + 4) == 0 ? entries(8, 4) : 0;
    }
    if (Is(b, "stz2")) {
        if (have < 12)
            return 0;
        const std::uint64_t bits = h[7];
        const std::uint64_t n = entries(8, 1);
        return (n * bits + 7) / 8;
    }
    if (Is(b, "elst")) {
        if (have < 8)
            return 0;
        return entries(4, h[0] == 1 ? 20 : 12);
    }
    if (Is(b, "trun")) {
        if (have < 8)
            return 0;
        const std::uint32_t flags = (std::uint32_t{h[1]} << 16) | (std::uint32_t{h[2]} << 8) | h[3];
        std::uint64_t perSample = 0;
        for (std::uint32_t bit : {0x100u, 0x200u, 0x400u, 0x800u})
            perSample += (flags & bit) ? 4 : 0;
        const std::uint64_t bytes = entries(4, perSample);
        fixed += ((flags & 0x1) ? 4 : 0) + ((flags & 0x4) ? 4 : 0);
        return bytes;
    }
    return 0;
}

bool IsContainer(const Box& b) {
    for (const char* type : {"moov", "trak", "mdia", "minf", "stbl", "edts", "moof", "traf"}) {
        if (Is(b, type))
            return true;
    }
    return false;
}

bool LooksLikeMp4(const Box& first) {
    for (const char* type : {"ftyp", "moov", "mdat", "free", "skip", "wide", "pdin", "styp", "uuid"}) {
        if (Is(first, type))
            return true;
    }
    return false;
}

struct Walk {
    const File& file;
    std::string& reason;
    int boxes = 0;
    int track = 0;

    // False when a table does not fit.
    bool Children(std::uint64_t from, std::uint64_t to, int depth) {
        Box b;
        for (std::uint64_t at = from; ReadBox(file, at, to, b); at = b.end) {
            // A damaged file may nest or chain boxes without end: the look stays bounded.
            if (++boxes > 200000 || depth > 12)
                return true;
            if (Is(b, "trak") || Is(b, "traf"))
                ++track;
            if (IsContainer(b)) {
                if (!Children(b.payload, b.end, depth + 1))
                    return false;
            } else {
                std::uint64_t count = 0, fixed = 0;
                const std::uint64_t need = TableBytes(file, b, count, fixed);
                if (need > 0 && need > b.end - b.payload - fixed) {
                    reason = "the '" + std::string(b.type) + "' box of track " + std::to_string(track) +
                             " declares " + std::to_string(count) + " entries in " +
                             std::to_string(b.end - b.start) + " bytes";
                    return false;
                }
            }
            if (b.end <= at)
                return true;
        }
        return true;
    }
};

} // namespace

bool Mp4SampleTablesFit(const std::string& path, std::string& reason) {
    const File file(path);
    Box first;
    if (!ReadBox(file, 0, file.Size(), first) || !LooksLikeMp4(first))
        return true;
    Walk walk{file, reason};
    return walk.Children(0, file.Size(), 0);
}

} // namespace orbi::engine
