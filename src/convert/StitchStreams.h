#pragma once
// The FFmpeg side of a stitching job: the camera input with its decoder, and the H.264 encoder with
// the MP4 muxer (video first, the audio stream copied unchanged when MP4 can hold it). The video
// stream carries equirectangular spherical and 2D stereo side data, so that the muxer writes the
// st3d/sv3d boxes. The handles are public: the stitching loop reads and writes through them; this
// class only opens them, and releases them in reverse order.

#include "convert/ConvertArguments.h"
#include "convert/LibavHandles.h"

#include <string>

namespace orbi::convert {

class StitchStreams {
public:
    InputContextPtr ic;
    int videoIndex = -1;
    int audioIndex = -1; // -1: no audio is copied
    CodecContextPtr dec;
    CodecContextPtr enc;
    OutputContextPtr oc;
    AVStream* outVideo = nullptr;
    AVStream* outAudio = nullptr;

    // Each returns a ConvertResult code and fills `diag` on failure.
    [[nodiscard]] int OpenInput(const std::string& path, std::string& diag);
    [[nodiscard]] int OpenDecoder(std::string& diag);
    // Opens libx264 for outW x outH with the job's rate control and writes the MP4 header to tempPath;
    // equirectangular chooses the panorama's side data, otherwise a flat video's colour description.
    [[nodiscard]] int OpenEncoderAndOutput(const StitchOptions& opt, bool highQuality, int outW, int outH,
                                           const std::string& tempPath, bool equirectangular,
                                           std::string& diag);

    // How the job threads its decoder and libx264 on this machine, and the rate control's lookahead
    // (in pictures) at the fast qualities (Low, Medium); High keeps its preset's.
    static int DecoderThreads();
    static int EncoderSliceThreads();
    static constexpr int kFastLookahead = 3;
};

} // namespace orbi::convert
