// The rewrite that adds the spherical marker to a finished MP4: in memory on a movie box of
// arbitrary children, and through a file laid out around it.
//
// Input: one flag byte (bit 0: media data follows the movie box; bit 1: go through a file; bits 2
// and 3: a media data box before / after the movie box in that file), four bytes of the movie
// box's file offset (memory form), then the movie box.
#include "convert/SphericalBoxWriter.h"

#include "support/FuzzCheck.h"
#include "support/Mp4Bytes.h"
#include "support/ScratchFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using orbi::convert::SphericalBoxWriter;
using orbi::fuzz::Be32;
using orbi::fuzz::Be64;
using orbi::fuzz::Require;
using Bytes = std::vector<std::uint8_t>;

struct Child {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t header = 8;
    char type[5] = {};
};

// One box of [pos, end): size 0 runs to `end`, size 1 takes the 64-bit size.
bool ReadChild(const Bytes& b, std::size_t pos, std::size_t end, Child& c) {
    if (end - pos < 8)
        return false;
    std::uint64_t size = Be32(&b[pos]);
    c.header = 8;
    if (size == 1) {
        if (end - pos < 16)
            return false;
        size = Be64(&b[pos + 8]);
        c.header = 16;
    } else if (size == 0) {
        size = end - pos;
    }
    if (size < c.header || size > end - pos)
        return false;
    c.start = pos;
    c.end = pos + std::size_t(size);
    std::memcpy(c.type, &b[pos + 4], 4);
    return true;
}

bool Is(const Child& c, const char* type) {
    return std::memcmp(c.type, type, 4) == 0;
}

struct ChunkEntry {
    std::size_t pos; // of the entry in the buffer
    bool wide;
    std::uint64_t value;
};

// Every chunk offset entry under the sample-table path of the tracks, in file order.
bool CollectChunkEntries(const Bytes& b, std::size_t pos, std::size_t end, std::vector<ChunkEntry>& out) {
    while (pos < end) {
        Child c;
        if (!ReadChild(b, pos, end, c))
            return false;
        const std::size_t payload = c.start + c.header;
        if (Is(c, "trak") || Is(c, "mdia") || Is(c, "minf") || Is(c, "stbl")) {
            if (!CollectChunkEntries(b, payload, c.end, out))
                return false;
        } else if (Is(c, "stco") || Is(c, "co64")) {
            const bool wide = Is(c, "co64");
            const std::size_t width = wide ? 8 : 4;
            if (c.end - payload < 8)
                return false;
            const std::uint32_t count = Be32(&b[payload + 4]);
            if ((c.end - payload - 8) / width < count)
                return false;
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::size_t at = payload + 8 + i * width;
                out.push_back({at, wide, wide ? Be64(&b[at]) : Be32(&b[at])});
            }
        }
        pos = c.end;
    }
    return true;
}

// The first track of a movie box, when the walk up to it holds.
bool FirstTrack(const Bytes& moov, const Child& movie, Child& trak) {
    for (std::size_t pos = movie.start + movie.header; pos < movie.end;) {
        Child c;
        if (!ReadChild(moov, pos, movie.end, c))
            return false;
        if (Is(c, "trak")) {
            trak = c;
            return true;
        }
        pos = c.end;
    }
    return false;
}

// Where the marker belongs in the first track: before its first user-data box, else at its end.
std::size_t PlaceInTrack(const Bytes& moov, const Child& trak) {
    for (std::size_t pos = trak.start + trak.header; pos < trak.end;) {
        Child c;
        if (!ReadChild(moov, pos, trak.end, c))
            break;
        if (Is(c, "udta") || Is(c, "udat"))
            return c.start;
        pos = c.end;
    }
    return trak.end;
}

// The byte positions that a successful insertion may change: the size fields of the movie box and
// of its first track, every chunk offset entry, and the size field of a last track child that runs
// to the track's end (size 0) when the marker goes after it.
std::vector<bool> ChangeableBytes(const Bytes& moov, const Child& movie, const Child& trak, std::size_t at,
                                  const std::vector<ChunkEntry>& entries) {
    std::vector<bool> mask(moov.size(), false);
    for (const Child* c : {&movie, &trak}) {
        const std::size_t from = c->start, to = c->start + c->header;
        for (std::size_t i = from; i < to; ++i)
            mask[i] = true;
    }
    if (at == trak.end) {
        for (std::size_t pos = trak.start + trak.header; pos < trak.end;) {
            Child c;
            if (!ReadChild(moov, pos, trak.end, c))
                break;
            if (c.end == trak.end && Be32(&moov[c.start]) == 0) {
                for (std::size_t i = 0; i < 4; ++i)
                    mask[c.start + i] = true;
            }
            pos = c.end;
        }
    }
    for (const ChunkEntry& e : entries) {
        for (std::size_t i = 0; i < (e.wide ? 8u : 4u); ++i)
            mask[e.pos + i] = true;
    }
    return mask;
}

// Naming this program in the spherical header boxes: a refusal changes nothing; otherwise chunk
// offsets past the movie box move by its growth, the marker is still found, and a second naming
// changes nothing.
void CheckSourceNaming(const Bytes& moov, std::uint64_t moovOffset, bool shift) {
    Bytes named = moov;
    const std::string error = SphericalBoxWriter::NameSphericalSource(named, moovOffset, shift);
    if (!error.empty()) {
        Require(named == moov, "a refused naming leaves the movie box as it was", [&] { return error; });
        return;
    }
    Require(named.size() >= moov.size(), "naming never shrinks the movie box");
    Child movie, newMovie;
    Require(ReadChild(named, 0, named.size(), newMovie) && Is(newMovie, "moov") &&
                newMovie.end == named.size(),
            "the named movie box's size covers it");
    if (shift && ReadChild(moov, 0, moov.size(), movie)) {
        std::vector<ChunkEntry> before, after;
        if (CollectChunkEntries(moov, movie.start + movie.header, movie.end, before)) {
            Require(CollectChunkEntries(named, newMovie.start + newMovie.header, newMovie.end, after) &&
                        after.size() == before.size(),
                    "the named movie box holds the same chunk offset entries");
            const std::uint64_t end = moovOffset + moov.size(), grew = named.size() - moov.size();
            for (std::size_t i = 0; i < before.size(); ++i) {
                const std::uint64_t want = before[i].value >= end ? before[i].value + grew : before[i].value;
                Require(after[i].value == want, "naming moves chunk offsets past the movie box by its growth",
                        [&] {
                            return std::to_string(before[i].value) + " -> " + std::to_string(after[i].value) +
                                   ", expected " + std::to_string(want);
                        });
            }
        }
    }
    bool already = false;
    Bytes marked = named;
    Require(SphericalBoxWriter::InsertIntoMoov(marked, moovOffset, shift, already).empty() && already,
            "the marker is still found after naming");
    Bytes again = named;
    Require(SphericalBoxWriter::NameSphericalSource(again, moovOffset, shift).empty() && again == named,
            "a second naming changes nothing");
}

void CheckInMemory(const Bytes& moov, std::uint64_t moovOffset, bool shift) {
    Bytes edited = moov;
    bool already = false;
    const std::string error = SphericalBoxWriter::InsertIntoMoov(edited, moovOffset, shift, already);
    if (!error.empty() || already) {
        Require(edited == moov, "a refused or already marked movie box is left as it was",
                [&] { return std::string(error); });
        return;
    }
    const Bytes box = SphericalBoxWriter::BuildBox();
    const std::size_t B = box.size();
    Require(edited.size() == moov.size() + B, "the movie box grows by exactly the marker box");

    Child movie, trak;
    Require(ReadChild(moov, 0, moov.size(), movie) && Is(movie, "moov") && movie.end == moov.size(),
            "only a whole movie box is accepted");
    Require(FirstTrack(moov, movie, trak), "only a movie box with a track is accepted");
    const std::size_t at = PlaceInTrack(moov, trak);
    Require(std::equal(box.begin(), box.end(), edited.begin() + std::ptrdiff_t(at)),
            "the marker sits before the first track's user data, else at the track's end",
            [&] { return std::string("expected at " + std::to_string(at)); });

    // Both size fields now cover the marker.
    Child newMovie, newTrak;
    Require(ReadChild(edited, 0, edited.size(), newMovie) && newMovie.end == edited.size(),
            "the movie box's size covers the marker");
    Require(FirstTrack(edited, newMovie, newTrak) && newTrak.start == trak.start &&
                newTrak.end == trak.end + B,
            "the first track's size covers the marker");

    // Chunk offsets: those past the movie box move by the marker's size, the rest stay; nothing
    // else changes.
    std::vector<ChunkEntry> before, after;
    if (shift) {
        Require(CollectChunkEntries(moov, movie.start + movie.header, movie.end, before),
                "chunk offsets are only shifted in a movie box whose tables can be walked");
        Require(CollectChunkEntries(edited, newMovie.start + newMovie.header, newMovie.end, after) &&
                    after.size() == before.size(),
                "the edited movie box holds the same chunk offset entries");
        const std::uint64_t end = moovOffset + moov.size();
        for (std::size_t i = 0; i < before.size(); ++i) {
            const std::uint64_t want = before[i].value >= end ? before[i].value + B : before[i].value;
            Require(
                after[i].value == want, "a chunk offset past the movie box moves by the marker size", [&] {
                    return std::string("entry " + std::to_string(i) + ": " + std::to_string(before[i].value) +
                                       " -> " + std::to_string(after[i].value) + ", expected " +
                                       std::to_string(want));
                });
        }
    }
    const std::vector<bool> mask = ChangeableBytes(moov, movie, trak, at, before);
    for (std::size_t i = 0; i < moov.size(); ++i) {
        const std::size_t j = i < at ? i : i + B;
        Require(mask[i] || moov[i] == edited[j], "bytes outside the size fields and offsets stay",
                [&] { return std::string("byte " + std::to_string(i)); });
    }

    CheckSourceNaming(edited, moovOffset, shift);

    // A second run finds the marker and changes nothing.
    Bytes again = edited;
    already = false;
    Require(SphericalBoxWriter::InsertIntoMoov(again, moovOffset, shift, already).empty() && already &&
                again == edited,
            "the marker is found again by the writer");
}

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void CheckThroughFile(const Bytes& moov, bool mdatBefore, bool mdatAfter) {
    const Bytes ftyp = orbi::fuzz::Box("ftyp", Bytes{'i', 's', 'o', 'm', 0, 0, 2, 0, 'i', 's', 'o', 'm'});
    const Bytes mdat = orbi::fuzz::Box("mdat", Bytes(24, 0x5a));
    Bytes head = ftyp;
    if (mdatBefore)
        head.insert(head.end(), mdat.begin(), mdat.end());
    const Bytes tail = mdatAfter ? mdat : Bytes{};
    const Bytes file = orbi::fuzz::Cat({head, moov, tail});

    const std::string path = orbi::fuzz::ScratchFolder::Path() + "/clip.mp4";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        Require(bool(out), "the scratch file can be written");
    }
    const std::string error = SphericalBoxWriter::InsertInto(path);
    const Bytes result = ReadAll(path);
    Require(orbi::fuzz::ScratchFolder::Entries() == std::vector<std::string>{"clip.mp4"},
            "the rewrite leaves no other file beside the clip", [&] { return std::string(error); });
    if (!error.empty()) {
        Require(result == file, "a refused clip is left as it was", [&] { return std::string(error); });
    } else {
        // When the movie box is whole (and does not run to the end of the file), the file form
        // agrees with the memory form.
        Child movie;
        if (ReadChild(moov, 0, moov.size(), movie) && Is(movie, "moov") && movie.end == moov.size() &&
            Be32(moov.data()) != 0) {
            Bytes edited = moov;
            bool already = false;
            const std::string memoryError =
                SphericalBoxWriter::InsertIntoMoov(edited, head.size(), mdatAfter, already);
            std::string named = already
                                    ? std::string()
                                    : SphericalBoxWriter::NameSphericalSource(edited, head.size(), mdatAfter);
            Require(memoryError.empty() && named.empty(),
                    "the file and memory forms accept the same movie box",
                    [&] { return memoryError + named; });
            Require(result == orbi::fuzz::Cat({head, edited, tail}),
                    "the rewritten clip is the old one with the edited movie box in place");
        } else {
            const std::size_t B = SphericalBoxWriter::BuildBox().size();
            Require(result.size() == file.size() || result.size() >= file.size() + B,
                    "the clip grows by the marker (and a longer source name) or stays as it was");
        }
    }
    orbi::fuzz::ScratchFolder::Clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5)
        return 0;
    const std::uint8_t flags = data[0];
    const std::uint64_t moovOffset = Be32(data + 1);
    const Bytes moov(data + 5, data + size);
    if (flags & 2)
        CheckThroughFile(moov, (flags & 4) != 0, (flags & 8) != 0);
    else
        CheckInMemory(moov, moovOffset, (flags & 1) != 0);
    return 0;
}
