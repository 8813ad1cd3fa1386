/*
 * Marks a finished MP4 as an equirectangular panorama. It finds the top-level movie box and copies
 * it into memory. It inserts a version-1 spherical uuid box with an XML description into the first
 * track, renames the tool in any version-2 spherical header, and applies an optional caller edit.
 * When media data sits behind the movie box, chunk offsets are moved by the growth. Every walk
 * bounds each box by its parent through ReadBox. The result is written in place when the movie box
 * ends the file, otherwise through a hidden sibling file that is renamed over the original.
 */
#include "convert/SphericalBoxWriter.h"

#include "convert/BigEndianBytes.h"

#include "base/Failure.h"
#include "base/HiddenTempName.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using orbi::base::Fail;

namespace orbi::convert {
namespace {

// The 16-byte user type that identifies the version-1 spherical box; InsertIntoMoov compares
// against it to detect an existing marker.
const uint8_t kSphericalUuid[16] = {0xff, 0xcc, 0x82, 0x63, 0xf8, 0x55, 0x4a, 0x93,
                                    0x88, 0x14, 0x58, 0x7a, 0x02, 0x52, 0x1f, 0xdd};

// One box inside a buffer: [start, start + size), payload from start + header.
struct Box {
    size_t start = 0;
    uint64_t size = 0;
    size_t header = 8;
    // Four type bytes plus a terminator, so the type can be compared to literal names with strcmp.
    char type[5] = {};
};

// Reads the box at `pos` within [pos, end); false when malformed.
bool ReadBox(const std::vector<uint8_t>& buf, size_t pos, size_t end, Box& box) {
    // Callers keep pos <= end, so the subtraction cannot wrap; the bytes left must hold at least a
    // size and a type.
    if (end - pos < 8)
        return false;
    box.start = pos;
    box.size = Be32(&buf[pos]);
    std::memcpy(box.type, &buf[pos + 4], 4);
    box.header = 8;
    // Size 1 means the real size is the 64-bit field after the type, making the header 16 bytes.
    if (box.size == 1) {
        if (end - pos < 16)
            return false;
        box.size = Be64(&buf[pos + 8]);
        box.header = 16;
    } else if (box.size == 0) {
        box.size = end - pos;
    }
    // Refuses a size smaller than its own header or reaching past the range, so no walk reads
    // outside its parent.
    return box.size >= box.header && box.size <= end - pos;
}

// Patches the size field at box.start in buf. This requires that the insertion happened after
// box.start, so the header is still at the same place.
bool AddToBoxSize(std::vector<uint8_t>& buf, const Box& box, uint64_t delta) {
    uint64_t newSize = box.size + delta;
    if (box.header == 16) {
        PutBe64(&buf[box.start + 8], newSize);
        return true;
    }
    // A box stored with size 0 still runs to the new end, so its field is left as it is.
    if (Be32(&buf[box.start]) == 0) // "to the end" size stays valid
        return true;
    if (newSize > 0xffffffffu)
        return false;
    PutBe32(&buf[box.start], uint32_t(newSize));
    return true;
}

// Walks containers down to stco/co64 and moves offsets beyond `after` by `delta`.
bool ShiftChunkOffsets(std::vector<uint8_t>& buf, size_t pos, size_t end, uint64_t after, uint64_t delta,
                       std::string& error) {
    // Descends only into trak, mdia, minf and stbl; every other box is skipped whole by jumping to
    // its end.
    while (pos < end) {
        Box b;
        if (!ReadBox(buf, pos, end, b)) {
            return Fail(error, "malformed box inside moov", false);
        }
        size_t payload = b.start + b.header;
        size_t boxEnd = size_t(b.start + b.size);
        if (!std::strcmp(b.type, "trak") || !std::strcmp(b.type, "mdia") || !std::strcmp(b.type, "minf") ||
            !std::strcmp(b.type, "stbl")) {
            if (!ShiftChunkOffsets(buf, payload, boxEnd, after, delta, error))
                return false;
        } else if (!std::strcmp(b.type, "stco") || !std::strcmp(b.type, "co64")) {
            // Only co64 starts with c, so this tells 64-bit entries from stco's 32-bit ones.
            bool wide = b.type[0] == 'c';
            size_t entrySize = wide ? 8 : 4;
            // The table starts with version and flags (4 bytes) and an entry count (4 bytes).
            if (boxEnd - payload < 8) {
                return Fail(error, "short chunk offset table", false);
            }
            uint32_t count = Be32(&buf[payload + 4]);
            // Divides instead of multiplying, so a huge count cannot overflow. Example: 40 bytes
            // of entries hold 10 stco offsets, so a count of 11 is refused.
            if ((boxEnd - payload - 8) / entrySize < count) {
                return Fail(error, "chunk offset table larger than its box", false);
            }
            uint8_t* p = &buf[payload + 8];
            for (uint32_t i = 0; i < count; ++i, p += entrySize) {
                uint64_t off = wide ? Be64(p) : Be32(p);
                // Offsets below `after` point at data in front of the insertion and do not move.
                if (off < after)
                    continue;
                off += delta;
                if (wide) {
                    PutBe64(p, off);
                } else {
                    // stco holds 32 bits: 0xFFFFFF00 moved by 0x200 no longer fits, so the edit
                    // fails.
                    if (off > 0xffffffffu) {
                        return Fail(error, "chunk offset does not fit 32 bits after the insertion", false);
                    }
                    PutBe32(p, uint32_t(off));
                }
            }
        }
        pos = boxEnd;
    }
    return true;
}

// Where the child boxes of a box start (bytes after its header), or 0 when it holds none that matter
// here: the plain containers on the way to the sample description, the description itself (a full
// box with an entry count), the visual sample entries (78 bytes of fields) and the spherical box.
size_t ChildOffset(const char* type) {
    // The return value is 1 plus the bytes of fields before the children, so 0 can mean none.
    // Example: stsd gives 1 + 8 for its version, flags and entry count, and callers subtract the
    // 1.
    static const char* const kPlain[] = {"moov", "trak", "mdia", "minf", "stbl", "sv3d"};
    for (const char* t : kPlain)
        if (!std::strcmp(type, t))
            return 1;
    if (!std::strcmp(type, "stsd"))
        return 1 + 8;
    static const char* const kVisual[] = {"avc1", "avc3", "hvc1", "hev1", "mp4v", "av01", "vp09"};
    for (const char* t : kVisual)
        if (!std::strcmp(type, t))
            return 1 + 78;
    return 0;
}

// Rebuilds the box at [start, start + size) of `in` into `out` with every spherical header box
// ("svhd") naming `source` as the tool that wrote the metadata. Boxes with 64-bit sizes are copied
// unchanged. False when a box is malformed or a size no longer fits.
bool RewriteSphericalSource(const std::vector<uint8_t>& in, const Box& box, const std::string& source,
                            std::vector<uint8_t>& out) {
    const size_t start = box.start, end = size_t(box.start + box.size);
    // Only 32-bit sizes are patched below, so a box with a 64-bit header is copied byte for byte,
    // children included.
    if (box.header != 8) {
        out.insert(out.end(), in.begin() + std::ptrdiff_t(start), in.begin() + std::ptrdiff_t(end));
        return true;
    }
    // Keeps the first 12 bytes (size, type, version and flags) and replaces the rest with the name
    // and a terminating zero. Example: a 16-byte name gives a new size of 12 + 16 + 1 = 29.
    if (!std::strcmp(box.type, "svhd")) {
        if (box.size < 12)
            return false;
        const size_t at = out.size();
        out.insert(out.end(), in.begin() + std::ptrdiff_t(start), in.begin() + std::ptrdiff_t(start + 12));
        out.insert(out.end(), source.begin(), source.end());
        out.push_back(0);
        PutBe32(&out[at], uint32_t(out.size() - at));
        return true;
    }
    const size_t childOffset = ChildOffset(box.type);
    // A box too short to hold its own fields is copied unchanged rather than parsed.
    if (childOffset == 0 || box.size < box.header + (childOffset - 1)) {
        out.insert(out.end(), in.begin() + std::ptrdiff_t(start), in.begin() + std::ptrdiff_t(end));
        return true;
    }
    // Remembers where this box's copy starts, so its size can be rewritten once its children have
    // been appended and may have grown.
    const size_t at = out.size();
    const size_t children = start + box.header + (childOffset - 1);
    out.insert(out.end(), in.begin() + std::ptrdiff_t(start), in.begin() + std::ptrdiff_t(children));
    // Children are read within this box's own range, so a child cannot claim bytes beyond its
    // parent.
    for (size_t pos = children; pos < end;) {
        Box child;
        if (!ReadBox(in, pos, end, child))
            return false;
        if (!RewriteSphericalSource(in, child, source, out))
            return false;
        pos = size_t(child.start + child.size);
    }
    // The rebuilt size must fit the 32-bit field kept from the original header.
    if (out.size() - at > 0xffffffffu)
        return false;
    PutBe32(&out[at], uint32_t(out.size() - at));
    return true;
}

struct FdCloser {
    // Holds the descriptor in a heap int so unique_ptr can own it; a negative descriptor from a
    // failed open is not closed.
    void operator()(int* fd) const {
        if (fd && *fd >= 0)
            ::close(*fd);
        delete fd;
    }
};
using UniqueFd = std::unique_ptr<int, FdCloser>;

bool ReadAt(int fd, uint64_t offset, void* data, size_t size) {
    auto* p = static_cast<uint8_t*>(data);
    while (size > 0) {
        // pread may return fewer bytes than asked, so the loop continues from where it stopped. A
        // return of 0 at end of file counts as failure, so a short file cannot make the loop spin.
        ssize_t n = ::pread(fd, p, size, off_t(offset));
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

bool WriteAt(int fd, uint64_t offset, const void* data, size_t size) {
    auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // Same loop for writes; a zero-byte write fails instead of retrying forever.
        ssize_t n = ::pwrite(fd, p, size, off_t(offset));
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

} // namespace

const std::string& SphericalBoxWriter::SoftwareName() {
    // The tool name written into svhd boxes; it matches the StitchingSoftware element of
    // XmlPayload.
    static const std::string name = "Orbivanta Player";
    return name;
}

const std::string& SphericalBoxWriter::XmlPayload() {
    static const std::string xml =
        "<?xml version=\"1.0\"?>"
        "<rdf:SphericalVideo\n"
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n"
        "xmlns:GSpherical=\"http://ns.google.com/videos/1.0/spherical/\">"
        "<GSpherical:Spherical>true</GSpherical:Spherical>"
        "<GSpherical:Stitched>true</GSpherical:Stitched>"
        "<GSpherical:StitchingSoftware>Orbivanta Player</GSpherical:StitchingSoftware>"
        "<GSpherical:ProjectionType>equirectangular</GSpherical:ProjectionType>"
        "</rdf:SphericalVideo>";
    return xml;
}

std::vector<uint8_t> SphericalBoxWriter::BuildBox() {
    const std::string& xml = XmlPayload();
    // Layout: 4-byte size, uuid, 16-byte user type, then the XML without a terminator, so the size
    // is 24 + xml.size().
    std::vector<uint8_t> box(8 + 16 + xml.size());
    PutBe32(box.data(), uint32_t(box.size()));
    std::memcpy(&box[4], "uuid", 4);
    std::memcpy(&box[8], kSphericalUuid, 16);
    std::memcpy(&box[24], xml.data(), xml.size());
    return box;
}

std::string SphericalBoxWriter::InsertIntoMoov(std::vector<uint8_t>& moov, uint64_t moovOffset,
                                               bool shiftChunkOffsets, bool& alreadyPresent) {
    // moov must hold exactly one movie box whose first byte lies at file offset moovOffset; a size
    // field that differs from the buffer length is refused.
    alreadyPresent = false;
    Box moovBox;
    if (!ReadBox(moov, 0, moov.size(), moovBox) || std::strcmp(moovBox.type, "moov") != 0 ||
        moovBox.size != moov.size())
        return "not a moov box";
    // First track.
    Box trak;
    bool found = false;
    // Only the first trak is used; the walk stops as soon as it is found.
    for (size_t pos = moovBox.header; pos < moov.size();) {
        Box b;
        if (!ReadBox(moov, pos, moov.size(), b))
            return "malformed box inside moov";
        if (!std::strcmp(b.type, "trak")) {
            trak = b;
            found = true;
            break;
        }
        pos = size_t(b.start + b.size);
    }
    if (!found)
        return "the movie has no track";
    size_t trakEnd = size_t(trak.start + trak.size);
    // After the media box (readers that meet the sample entry's sv3d first then take the v1 box as
    // a duplicate), but before any user-data box: some readers stop walking a track at its "udta".
    size_t insertAt = trakEnd;
    bool haveUdta = false;
    size_t lastChild = 0;
    bool lastRunsToEnd = false; // size field 0: the last child would swallow a box placed after it
    for (size_t pos = trak.start + trak.header; pos < trakEnd;) {
        Box b;
        if (!ReadBox(moov, pos, trakEnd, b))
            return "malformed box inside the first track";
        lastChild = b.start;
        lastRunsToEnd = Be32(&moov[b.start]) == 0;
        // The first user-data box wins, so the new box lands directly in front of it.
        if (!haveUdta && (!std::strcmp(b.type, "udta") || !std::strcmp(b.type, "udat"))) {
            insertAt = b.start;
            haveUdta = true;
        }
        // An existing marker ends the call with the buffer untouched and alreadyPresent set, even
        // if a udta was already chosen.
        if (!std::strcmp(b.type, "uuid") && b.size >= b.header + 16 &&
            !std::memcmp(&moov[b.start + b.header], kSphericalUuid, 16)) {
            alreadyPresent = true;
            return {};
        }
        pos = size_t(b.start + b.size);
    }
    const std::vector<uint8_t> box = BuildBox();
    std::vector<uint8_t> out;
    out.reserve(moov.size() + box.size());
    // Splices the box into a copy. The moov and trak headers lie in front of insertAt, so their
    // positions in out match those in moov.
    out.insert(out.end(), moov.begin(), moov.begin() + std::ptrdiff_t(insertAt));
    out.insert(out.end(), box.begin(), box.end());
    out.insert(out.end(), moov.begin() + std::ptrdiff_t(insertAt), moov.end());
    if (!AddToBoxSize(out, moovBox, box.size()) || !AddToBoxSize(out, trak, box.size()))
        return "box size does not fit 32 bits";
    // Only relevant when inserting at the track's end. The old last child ran to trakEnd, so
    // trakEnd - lastChild is its exact size.
    if (!haveUdta && lastRunsToEnd) {
        // The box follows the track's last child: that child gets its size written out.
        const uint64_t lastSize = trakEnd - lastChild;
        if (lastSize > 0xffffffffu)
            return "box size does not fit 32 bits";
        PutBe32(&out[lastChild], uint32_t(lastSize));
    }
    if (shiftChunkOffsets) {
        std::string error;
        // `after` is the old end of moov: data behind it moves forward by the inserted size.
        // Example: moov at 32 with size 1000 and a 300-byte box move offsets of 1032 or more by
        // 300.
        if (!ShiftChunkOffsets(out, moovBox.header, out.size(), moovOffset + moovBox.size, box.size(), error))
            return error;
    }
    // The swap happens only after every step succeeded, so on any error the caller's buffer is
    // unchanged.
    moov.swap(out);
    return {};
}

std::string SphericalBoxWriter::NameSphericalSource(std::vector<uint8_t>& moov, uint64_t moovOffset,
                                                    bool shiftChunkOffsets) {
    Box moovBox;
    if (!ReadBox(moov, 0, moov.size(), moovBox) || std::strcmp(moovBox.type, "moov") != 0 ||
        moovBox.size != moov.size())
        return "not a moov box";
    std::vector<uint8_t> renamed;
    // Slack for a svhd name longer than the one it replaces.
    renamed.reserve(moov.size() + 64);
    if (!RewriteSphericalSource(moov, moovBox, SoftwareName(), renamed))
        return "malformed spherical metadata inside moov";
    if (renamed.size() < moov.size())
        return {}; // a longer name is already there: left as it is (offsets only ever move forward)
    if (shiftChunkOffsets) {
        std::string error;
        // The growth of the whole movie box is the amount by which data behind it moves; equal
        // sizes shift by 0.
        if (!ShiftChunkOffsets(renamed, moovBox.header, renamed.size(), moovOffset + moovBox.size,
                               renamed.size() - moovBox.size, error))
            return error;
    }
    moov.swap(renamed);
    return {};
}

std::string SphericalBoxWriter::MoveChunkOffsets(std::vector<uint8_t>& moov, uint64_t after, uint64_t delta) {
    Box moovBox;
    // Unlike the other entry points, this does not check that the box is a moov; the error string
    // stays empty on success.
    if (!ReadBox(moov, 0, moov.size(), moovBox))
        return "not a moov box";
    std::string error;
    ShiftChunkOffsets(moov, moovBox.header, moov.size(), after, delta, error);
    return error;
}

std::string SphericalBoxWriter::InsertInto(const std::string& path) {
    // An empty MoovEdit fails the `edit &&` test below, so only the marker and the name are
    // written.
    return InsertInto(path, MoovEdit());
}

std::string SphericalBoxWriter::InsertInto(const std::string& path, const MoovEdit& edit) {
    // Opened read-write, so the in-place path can write the new movie box into the same file.
    UniqueFd fd(new int(::open(path.c_str(), O_RDWR | O_CLOEXEC)));
    if (*fd < 0)
        return "cannot open the output for the spherical marker";
    struct stat st {};
    if (::fstat(*fd, &st) != 0)
        return "cannot read the output's size";
    const uint64_t fileSize = uint64_t(st.st_size);

    // Top-level walk: find moov and whether media data follows it.
    uint64_t pos = 0, moovOffset = 0, moovSize = 0;
    bool haveMoov = false, dataAfterMoov = false;
    while (pos + 8 <= fileSize) {
        uint8_t h[16];
        if (!ReadAt(*fd, pos, h, 8))
            return "cannot read a box header";
        uint64_t size = Be32(h);
        if (size == 1) {
            if (!ReadAt(*fd, pos + 8, h + 8, 8))
                return "cannot read a box header";
            size = Be64(h + 8);
        } else if (size == 0) {
            size = fileSize - pos;
        }
        // The loop guard keeps pos <= fileSize, so fileSize - pos cannot wrap.
        if (size < 8 || size > fileSize - pos)
            return "malformed top-level box";
        // A later moov replaces an earlier one. Media data counts as following only if an mdat
        // appears after a moov.
        if (!std::memcmp(h + 4, "moov", 4)) {
            haveMoov = true;
            moovOffset = pos;
            moovSize = size;
        } else if (haveMoov && !std::memcmp(h + 4, "mdat", 4)) {
            dataAfterMoov = true;
        }
        pos += size;
    }
    if (!haveMoov)
        return "the output has no movie box";
    // Caps the buffer at 256 MiB before allocating it.
    if (moovSize > (uint64_t(256) << 20))
        return "movie box too large";
    std::vector<uint8_t> moov(static_cast<size_t>(moovSize));
    if (!ReadAt(*fd, moovOffset, moov.data(), moov.size()))
        return "cannot read the movie box";
    bool already = false;
    std::string error = InsertIntoMoov(moov, moovOffset, dataAfterMoov, already);
    // A file already marked is left completely untouched, with no svhd renaming either.
    if (!error.empty() || already)
        return error;
    error = NameSphericalSource(moov, moovOffset, dataAfterMoov);
    if (!error.empty())
        return error;
    if (edit && !(error = edit(moov, moovOffset, dataAfterMoov)).empty())
        return error;

    const bool moovIsLast = moovOffset + moovSize == fileSize;
    // Nothing lies behind the movie box, so the larger box is written over the old one and simply
    // extends the file.
    if (moovIsLast) {
        if (!WriteAt(*fd, moovOffset, moov.data(), moov.size()) || ::fsync(*fd) != 0)
            return "cannot write the movie box";
        return {};
    }
    // Rewrite through a sibling file: head, new moov, tail.
    // A short hidden sibling: `path` may already be a long name.
    std::string pattern = orbi::base::HiddenTempPrefix(path) + "XXXXXX";
    UniqueFd out(new int(::mkostemp(pattern.data(), O_CLOEXEC)));
    if (*out < 0)
        return "cannot create a temporary file beside the output";
    const std::string tmp = pattern;
    struct stat sourceMode {};
    // Copies the original's permission bits, so the file keeps its mode after the rename.
    if (::fstat(*fd, &sourceMode) == 0)
        ::fchmod(*out, sourceMode.st_mode & 07777);
    std::vector<uint8_t> chunk(size_t(1) << 20);
    uint64_t written = 0;
    // Copies [from, to) of the original in 1 MiB steps, writing sequentially at `written` in the
    // new file.
    auto copyRange = [&](uint64_t from, uint64_t to) {
        while (from < to) {
            size_t n = size_t(std::min<uint64_t>(chunk.size(), to - from));
            if (!ReadAt(*fd, from, chunk.data(), n) || !WriteAt(*out, written, chunk.data(), n))
                return false;
            from += n;
            written += n;
        }
        return true;
    };
    // Head, new movie box, tail: the tail lands later by exactly the growth, which matches the
    // chunk offsets already moved.
    bool ok = copyRange(0, moovOffset) && WriteAt(*out, written, moov.data(), moov.size());
    written += moov.size();
    ok = ok && copyRange(moovOffset + moovSize, fileSize) && ::fsync(*out) == 0;
    // Closes the new file before the rename.
    out.reset();
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        // On any failure the temporary file is removed and the original stays as it was.
        std::remove(tmp.c_str());
        return "cannot rewrite the output with the spherical marker";
    }
    return {};
}

} // namespace orbi::convert
