#pragma once
// Joins the stitched MP4 files named by a concat list into one MP4 by stream copy (no re-encoding),
// in list order: one video stream and, when the inputs have sound, one audio stream. Each input is
// placed right after the end of the previous input's last video frame, so the merged video lasts the
// sum of the inputs and keeps their constant frame rate. The output keeps the first input's spherical
// side data (st3d/sv3d) and gets the version-1 spherical box, and its movie box comes first.
//
// Nothing is written unless every input is a readable 2:1 video marked as a panorama (PanoramaVideo:
// this program's stitched files and others) and all share the video codec and its settings, frame
// size, frame rate and the audio codec, rate and layout: joining others would need re-encoding.
// Inputs whose samples lie outside their media data, or whose video samples are not whole NAL units,
// are refused as damaged.
//
// Sound: every packet of every input is kept, the encoder's priming at each input's start included
// (the decoder needs it to rebuild the first samples), and the output's edit list has one edit per
// input that plays exactly that input's own sound, so neither priming nor the padding of a last frame
// is heard at a join, and each input's sound starts with its video. Progress goes to JobControl; a stop
// request ends the job within a packet.

#include "convert/ConvertArguments.h"
#include "convert/JobControl.h"
#include "convert/LibavHandles.h"
#include "convert/OutputFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orbi::convert {

class StreamMerger {
public:
    // Returns a ConvertResult code; `diagnostic` receives the reason of a failure. Call once.
    [[nodiscard]] int Run(const MergeOptions& options, std::string& diagnostic);

    // The checks Run makes before it writes anything, for callers that refuse a merge up front: every
    // path a readable stitched 2:1 panorama, all joinable with the first. CONVERT_OK, or
    // CONVERT_ERR_INPUT with the reason in `diagnostic`. Reads headers only; any thread.
    [[nodiscard]] static int CheckInputs(const std::vector<std::string>& paths, std::string& diagnostic);

private:
    struct Input {
        std::string path;
        InputContextPtr ic;
        int video = -1;
        int audio = -1;
    };
    // Where one input's sound plays, in the output's sound time base: `mediaTime` (its first sample
    // after the encoder's priming) for `duration`, from `start` on the movie's timeline.
    struct SoundPart {
        int64_t start = 0;
        int64_t mediaTime = 0;
        int64_t duration = 0;
    };

    // Reads the list and opens every input, checking that they can be joined.
    int Prepare(const MergeOptions& options);
    // Creates the temporary output and its streams (from the first input) and writes the header.
    int OpenOutput(const MergeOptions& options);
    // Copies every packet of one input, shifted to follow what was written before.
    int CopyInput(Input& input);
    // Writes the trailer, adds the spherical box and moves the file to its name.
    int Finish();

    // Opens every path into inputs_, each checked against the first; stops at the first refusal.
    int OpenInputs(const std::vector<std::string>& paths);
    int OpenInput(const std::string& path, Input& input);
    int CheckJoinable(const Input& first, const Input& other);
    // Refuses an input whose samples do not all lie inside its media data (a file cut short, a broken
    // sample table): copied, they would give a file that does not decode.
    int CheckSamplesInside(const Input& input);
    // Refuses a video sample whose NAL units do not fill it exactly (damaged data).
    int CheckVideoSample(const Input& input, const AVPacket& pkt);
    // The sound edits of the parts, joined on the movie's timeline, for the output's edit list.
    std::string WriteSoundEdits(std::vector<uint8_t>& moov, uint64_t moovOffset,
                                bool shiftChunkOffsets) const;

    std::string* diag_ = nullptr;
    JobControl& control_ = JobControl::Instance();
    std::vector<Input> inputs_;
    int64_t totalUs_ = 0;
    OutputFile output_;
    OutputContextPtr oc_;
    AVStream* outVideo_ = nullptr;
    AVStream* outAudio_ = nullptr;
    PacketPtr pkt_;
    AVRational base_{1, AV_TIME_BASE}; // the output timeline: the first input's video time base
    int64_t offset_ = 0;               // where the current input starts, in base_ ticks
    int64_t lastVideoDts_ = AV_NOPTS_VALUE;
    int64_t lastAudioDts_ = AV_NOPTS_VALUE;
    int nalLengthSize_ = 0;     // bytes of the video's NAL length fields; 0: not checked
    int64_t soundMediaEnd_ = 0; // where the next input's sound goes in the output's sound track
    std::vector<SoundPart> soundParts_;
};

} // namespace orbi::convert
