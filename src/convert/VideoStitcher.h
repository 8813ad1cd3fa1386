#pragma once
// Stitches a fisheye camera video into an equirectangular H.264 MP4: calibration from the input's
// MP4 user data, libavcodec decoding, per-frame remap in YCbCr 4:2:0 on both cores, libx264 encoding
// (slice threads) with the requested rate control on a thread of its own (EncodeWorker, fed from a
// two-frame pool, so the encoder never waits for the remap), audio stream copy, the requested time
// span, and the spherical metadata (st3d/sv3d from side data, the version-1 uuid box inserted
// afterwards). A damaged video packet costs its picture, not the job.
// Progress and stop go through JobControl; progress is the share of the span's frames whose packets
// the muxer has received (the encoder's lookahead and flush included), so it reaches 100 only when
// the file is in place. The same job with a caller's FrameMapper in place of the
// remap turns any video into a flat one (no calibration, no spherical metadata). One object runs one job; its
// members are released in reverse order (the muxer before the temporary output file is removed).

#include "convert/ConvertArguments.h"
#include "convert/EncodeWorker.h"
#include "convert/FisheyeFrameRemapper.h"
#include "convert/FrameMapper.h"
#include "convert/JobControl.h"
#include "convert/LibavHandles.h"
#include "convert/OutputFile.h"
#include "convert/StitchStreams.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace orbi::convert {

class VideoStitcher {
public:
    // Returns a ConvertResult code; `diagnostic` receives the reason of a failure. Call once.
    [[nodiscard]] int Run(const StitchOptions& options, int rotation, bool highQuality,
                          std::string& diagnostic);
    // Every frame of the span drawn by `mapper` into an outW x outH flat video (both even, 16 or more),
    // the sound copied. mapper is called on this thread and must outlive the call. Call once.
    [[nodiscard]] int RunMapped(const StitchOptions& options, FrameMapper& mapper, int outW, int outH,
                                bool highQuality, std::string& diagnostic);

private:
    // The job's steps in order; each returns a ConvertResult code and stops the job on failure.
    int Execute();
    int Prepare(); // arguments, input, calibration, lens tables (on a helper thread, stop-aware)
    int Open();    // output file, decoder, encoder and muxer, the time span, the encoding thread
    int Decode();  // demuxes, decodes and maps every frame of the span; copies the audio
    int Finish();  // drains the encoder, closes the MP4, adds the spherical box, moves it into place
    // Places one decoded frame in the span and remaps it into a frame for the encoding thread.
    int MapFrame(AVFrame* frame, bool& pastEnd);
    int WriteAudio(AVPacket* pkt);
    // Writes one packet of sound shifted so that startTicks (input time base) becomes zero.
    int WriteAudioPacket(AVPacket* pkt, int64_t startTicks, int64_t endTicks);
    // The number of frames the span should give, from the output or input frame rate (0: unknown).
    int64_t ExpectedFrames() const;
    // Worker thread: `written` frames have reached the muxer.
    void ReportWritten(int64_t written);

    const StitchOptions* opt_ = nullptr;
    int rotation_ = 0;
    bool highQuality_ = false;
    std::string* diag_ = nullptr;
    JobControl& control_ = JobControl::Instance();

    OutputFile output_;
    StitchStreams streams_;
    SwsPtr sws_;
    EncodeWorker worker_; // stopped before the encoder and muxer above are released
    FramePtr decoded_;
    FramePtr converted_; // source-size yuv420p, only for other pixel formats
    PacketPtr pkt_;
    std::shared_ptr<FisheyeFrameRemapper> remapper_;
    FrameMapper* mapper_ = nullptr; // instead of the remap: a flat video
    int outW_ = 0, outH_ = 0;

    int64_t startUs_ = 0; // absolute start of the span (input timeline, microseconds)
    int64_t endUs_ = INT64_MAX;
    int64_t limitUs_ = INT64_MAX; // end of the span, or of the input when that is known
    int64_t spanUs_ = 0;          // for progress
    // Progress: frames the span is expected to give (exact once decoding has ended), frames handed
    // to the encoder, and how far into the span the frames handed over reach.
    std::atomic<int64_t> expectedFrames_{0};
    std::atomic<int64_t> submittedFrames_{0};
    std::atomic<int64_t> handedUs_{0}; // span time of the last frame handed over
    int64_t lastFrameIndex_ = -1;
    int64_t lastVideoPts_ = AV_NOPTS_VALUE;
    int64_t lastAudioDts_ = AV_NOPTS_VALUE;
    bool audioDone_ = false;
    bool audioStarted_ = false; // a packet of the span was written
    PacketPtr preroll_;         // the last packet of sound before the span, until the span begins
};

} // namespace orbi::convert
