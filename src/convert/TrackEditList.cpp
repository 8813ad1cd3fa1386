/*
 * Rewrites a movie box held in memory so that one track plays a given list of edits. The helpers
 * read box headers and refuse any size that runs past the enclosing box. Replace finds the track
 * by its handler type and builds a new edts/elst box from the edits. It splices that box into a
 * copy of the movie box, then patches the sizes of trak and moov, the track and movie durations
 * and, on request, the chunk offsets of media data after the box. The copy replaces `moov` only
 * after every step succeeded.
 */
#include "convert/TrackEditList.h"

#include "convert/BigEndianBytes.h"
#include "convert/SphericalBoxWriter.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cstring>
#include <limits>

namespace orbi::convert {
namespace {

void AppendBe32(std::vector<uint8_t>& out, uint32_t v) {
    out.resize(out.size() + 4);
    PutBe32(&out[out.size() - 4], v);
}
void AppendBe64(std::vector<uint8_t>& out, uint64_t v) {
    out.resize(out.size() + 8);
    PutBe64(&out[out.size() - 8], v);
}

struct Box {
    size_t start = 0, size = 0, header = 8;
    char type[5] = {};
    size_t Payload() const { return start + header; }
    size_t End() const { return start + size; }
};

// A 32-bit size of 1 means a 64-bit size follows and the header is 16 bytes; a size of 0 means the
// box runs to `end`. For example, a size field of 1 followed by a 64-bit size of 24 gives a
// 16-byte header and an 8-byte payload. Sizes smaller than the header or reaching past `end` are
// refused.
bool ReadBox(const std::vector<uint8_t>& buf, size_t pos, size_t end, Box& box) {
    if (end < pos || end - pos < 8)
        return false;
    uint64_t size = Be32(&buf[pos]);
    box.start = pos;
    box.header = 8;
    std::memcpy(box.type, &buf[pos + 4], 4);
    if (size == 1) {
        if (end - pos < 16)
            return false;
        size = Be64(&buf[pos + 8]);
        box.header = 16;
    } else if (size == 0) {
        size = end - pos;
    }
    if (size < box.header || size > end - pos)
        return false;
    box.size = size_t(size);
    return true;
}

// The first child of `parent` of the given type.
bool FindChild(const std::vector<uint8_t>& buf, const Box& parent, const char* type, Box& found) {
    // Steps from sibling to sibling by each box's End. A malformed child ends the search with
    // false, the same answer as not found.
    for (size_t pos = parent.Payload(); pos < parent.End();) {
        Box b;
        if (!ReadBox(buf, pos, parent.End(), b))
            return false;
        if (!std::memcmp(b.type, type, 4)) {
            found = b;
            return true;
        }
        pos = b.End();
    }
    return false;
}

bool SetSize(std::vector<uint8_t>& buf, const Box& box, uint64_t size) {
    // The header keeps its width: a 16-byte header gets its 64-bit size rewritten, while a compact
    // header fails when the new size needs more than 32 bits.
    if (box.header == 16) {
        PutBe64(&buf[box.start + 8], size);
        return true;
    }
    if (size > 0xffffffffu)
        return false;
    PutBe32(&buf[box.start], uint32_t(size));
    return true;
}

// Duration field of a movie or track header: its offset inside the payload and width, by version.
bool HeaderDuration(const std::vector<uint8_t>& buf, const Box& box, bool track, size_t& at, bool& wide) {
    if (box.size < box.header + 4)
        return false;
    // Version 1 means 64-bit times. For mvhd version 0 the duration is at payload+4+8+4 =
    // payload+16; for tkhd version 1 it is at payload+4+16+8 = payload+28.
    wide = buf[box.Payload()] == 1;
    // mvhd: version/flags, creation, modification, timescale, duration.
    // tkhd: version/flags, creation, modification, track id, reserved, duration.
    at = box.Payload() + 4 + (wide ? 16 : 8) + (track ? 8 : 4);
    return at + (wide ? 8 : 4) <= box.End();
}

uint64_t ReadDuration(const std::vector<uint8_t>& buf, size_t at, bool wide) {
    return wide ? Be64(&buf[at]) : Be32(&buf[at]);
}

bool WriteDuration(std::vector<uint8_t>& buf, size_t at, bool wide, uint64_t value) {
    if (wide) {
        PutBe64(&buf[at], value);
        return true;
    }
    if (value > 0xffffffffu)
        return false;
    PutBe32(&buf[at], uint32_t(value));
    return true;
}

} // namespace

std::string TrackEditList::Replace(std::vector<uint8_t>& moov, uint64_t moovOffset, bool shiftChunkOffsets,
                                   const char* handler, const std::vector<Edit>& edits,
                                   int64_t durationTimescale) {
    if (edits.empty() || durationTimescale <= 0)
        return "no edits to write";
    Box moovBox;
    if (!ReadBox(moov, 0, moov.size(), moovBox) || std::memcmp(moovBox.type, "moov", 4) != 0 ||
        moovBox.size != moov.size())
        return "not a moov box";
    Box mvhd;
    if (!FindChild(moov, moovBox, "mvhd", mvhd))
        return "the movie has no header";
    size_t mvhdDurationAt = 0;
    bool mvhdWide = false;
    if (!HeaderDuration(moov, mvhd, false, mvhdDurationAt, mvhdWide))
        return "short movie header";
    // The timescale is the 32-bit field just before mvhd's duration, after the creation and
    // modification times.
    const uint32_t movieTimescale = Be32(&moov[mvhd.Payload() + 4 + (mvhdWide ? 16 : 8)]);
    if (movieTimescale == 0)
        return "the movie has no timescale";

    // The track with that handler.
    Box trak;
    bool found = false;
    // Boxes that are not trak are skipped, and so are tracks without mdia/hdlr or with an hdlr too
    // short to hold the handler type. That type sits at payload+8, after version/flags and a
    // 4-byte field, and the first matching track wins.
    for (size_t pos = moovBox.Payload(); pos < moovBox.End() && !found;) {
        Box b;
        if (!ReadBox(moov, pos, moovBox.End(), b))
            return "malformed box inside moov";
        pos = b.End();
        Box mdia, hdlr;
        if (std::memcmp(b.type, "trak", 4) != 0 || !FindChild(moov, b, "mdia", mdia) ||
            !FindChild(moov, mdia, "hdlr", hdlr) || hdlr.size < hdlr.header + 12)
            continue;
        if (!std::memcmp(&moov[hdlr.Payload() + 8], handler, 4)) {
            trak = b;
            found = true;
        }
    }
    if (!found)
        return std::string("the movie has no '") + handler + "' track";
    Box tkhd;
    if (!FindChild(moov, trak, "tkhd", tkhd))
        return "the track has no header";
    size_t tkhdDurationAt = 0;
    bool tkhdWide = false;
    if (!HeaderDuration(moov, tkhd, true, tkhdDurationAt, tkhdWide))
        return "short track header";

    // The new edit box.
    std::vector<int64_t> durations;
    uint64_t total = 0;
    bool wide = false;
    for (const Edit& e : edits) {
        // A mediaTime of -1 is allowed and marks an empty edit; anything lower is refused.
        if (e.duration <= 0 || e.mediaTime < -1)
            return "an edit without a length";
        // For example, a duration of 96000 in a 48000 timescale becomes 2000 in a movie timescale
        // of 1000. A single duration or media time that needs more than 32 bits switches the whole
        // elst to version 1.
        const int64_t d = av_rescale(e.duration, movieTimescale, durationTimescale);
        durations.push_back(d);
        total += uint64_t(d);
        wide = wide || uint64_t(d) > 0xffffffffu || e.mediaTime > std::numeric_limits<int32_t>::max();
    }
    std::vector<uint8_t> edts;
    AppendBe32(edts, 0); // edts size, set below
    edts.insert(edts.end(), {'e', 'd', 't', 's'});
    AppendBe32(edts, 0); // elst size
    edts.insert(edts.end(), {'e', 'l', 's', 't'});
    // The version sits in the top byte of the version/flags word.
    AppendBe32(edts, wide ? 0x01000000u : 0u);
    AppendBe32(edts, uint32_t(edits.size()));
    for (size_t i = 0; i < edits.size(); ++i) {
        if (wide) {
            AppendBe64(edts, uint64_t(durations[i]));
            AppendBe64(edts, uint64_t(edits[i].mediaTime));
        } else {
            AppendBe32(edts, uint32_t(durations[i]));
            AppendBe32(edts, uint32_t(int32_t(edits[i].mediaTime)));
        }
        AppendBe32(edts, 0x00010000u); // rate 1.0
    }
    if (edts.size() > 0xffffffffu)
        return "too many edits";
    // Both sizes are set once the box is complete; elst's size is edts's size minus edts's own
    // 8-byte header.
    PutBe32(&edts[0], uint32_t(edts.size()));
    PutBe32(&edts[8], uint32_t(edts.size() - 8));

    // Splice it in place of the old one (or after the track header).
    Box oldEdts;
    // Without an old edts, cutFrom equals cutTo, so nothing is removed and the new box lands right
    // after tkhd.
    size_t cutFrom = tkhd.End(), cutTo = tkhd.End();
    if (FindChild(moov, trak, "edts", oldEdts)) {
        cutFrom = oldEdts.start;
        cutTo = oldEdts.End();
    }
    std::vector<uint8_t> out;
    out.reserve(moov.size() + edts.size());
    out.insert(out.end(), moov.begin(), moov.begin() + std::ptrdiff_t(cutFrom));
    out.insert(out.end(), edts.begin(), edts.end());
    out.insert(out.end(), moov.begin() + std::ptrdiff_t(cutTo), moov.end());
    // delta is the new byte count minus the removed one; it is negative when the old edit box was
    // larger.
    const int64_t delta = int64_t(edts.size()) - int64_t(cutTo - cutFrom);
    // Every field read above lies before the cut, so its offset is unchanged.
    if (!SetSize(out, moovBox, uint64_t(int64_t(moovBox.size) + delta)) ||
        !SetSize(out, trak, uint64_t(int64_t(trak.size) + delta)))
        return "box size does not fit 32 bits";
    // The track's duration becomes the sum of the edits in the movie timescale, not the length of
    // its media.
    if (!WriteDuration(out, tkhdDurationAt, tkhdWide, total))
        return "the track's length does not fit its header";
    // The movie lasts as long as its longest track; the muxer counted this one's every sample.
    uint64_t longest = total;
    // The rewritten copy is parsed again because every box after the cut has moved. The scan
    // includes this track with its new duration.
    Box newMoov;
    if (!ReadBox(out, 0, out.size(), newMoov))
        return "not a moov box";
    for (size_t pos = newMoov.Payload(); pos < newMoov.End();) {
        Box b, header;
        if (!ReadBox(out, pos, newMoov.End(), b))
            return "malformed box inside moov";
        pos = b.End();
        size_t at = 0;
        bool w = false;
        if (!std::memcmp(b.type, "trak", 4) && FindChild(out, b, "tkhd", header) &&
            HeaderDuration(out, header, true, at, w))
            longest = std::max(longest, ReadDuration(out, at, w));
    }
    if (!WriteDuration(out, mvhdDurationAt, mvhdWide, longest))
        return "the movie's length does not fit its header";
    // Only chunk offsets past the old end of the movie box (moovOffset plus its old size) move,
    // since only those bytes shifted in the file.
    if (shiftChunkOffsets && delta != 0) {
        std::string error =
            SphericalBoxWriter::MoveChunkOffsets(out, moovOffset + moovBox.size, uint64_t(delta));
        if (!error.empty())
            return error;
    }
    // Each earlier return leaves `moov` as it was; only here does the patched copy replace it.
    moov.swap(out);
    return {};
}

} // namespace orbi::convert
