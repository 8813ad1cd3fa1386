#pragma once
// Replaces the edit list of one track of a finished MP4's movie box. The muxer writes one edit per
// track; a merge of several files needs one per joined part, so that each part's encoder priming at
// its start and padding at its end stay in the file (the decoder needs them) but are not played.
//
// The track's "edts" box is replaced (or added after its "tkhd"), the sizes of "trak" and "moov"
// follow, the track header's duration becomes the edits' total (and the movie header's when that is
// longer), and when media data follows the movie box every chunk offset pointing past it moves by the
// change in size.

#include <cstdint>
#include <string>
#include <vector>

namespace orbi::convert {

class TrackEditList {
public:
    struct Edit {
        int64_t mediaTime = -1; // where the edit starts in the track's media time; -1: an empty edit
        int64_t duration = 0;   // how long it plays, in the timescale given to Replace
    };

    // `moov` is the whole movie box located at file offset `moovOffset`; `handler` names the track
    // by its handler type ("soun": the first sound track). Durations are in `durationTimescale` ticks
    // and are converted to the movie's timescale. Empty string on success, else what failed
    // (`moov` is then unchanged).
    [[nodiscard]] static std::string Replace(std::vector<uint8_t>& moov, uint64_t moovOffset,
                                             bool shiftChunkOffsets, const char* handler,
                                             const std::vector<Edit>& edits, int64_t durationTimescale);
};

} // namespace orbi::convert
