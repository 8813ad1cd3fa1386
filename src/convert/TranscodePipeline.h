#pragma once
// The FFmpeg side of a transcoding job: the input demuxed and decoded, every video frame scaled when
// asked and encoded at its own time on a constant frame grid, the sound resampled through a sample
// queue into the encoder's frames, both muxed into the chosen container.
//
// Frame times: frame n of the output lies at n / rate, rate being the requested frame rate or the
// source's; each decoded frame takes the grid slot nearest its time. At the source's rate every
// frame keeps its own slot; a frame whose slot is taken is dropped, and with a requested rate an
// empty slot repeats the picture before it, so the steps stay constant.
//
// Filters: when asked, the decoded pictures go through a deinterlacer (yadif, one picture out per
// picture in, so the frame grid above holds) and libass's subtitle renderer before scaling.
//
// 360 metadata: an input whose video carries spherical side data (MP4 sv3d, Matroska projection) or
// the version-1 "uuid" box gives its output stream equirectangular spherical and stereo side data,
// which the MP4 muxer writes as st3d/sv3d and the Matroska muxer as projection elements; an MP4 gets
// the version-1 box as well (SphericalBoxWriter). A flat input stays flat.
//
// Run() does the whole job on the calling thread and checks `keepGoing` between packets (it may
// block there while the job is paused). One object runs one job; the handles are released by the
// destructor in reverse order.
#include "convert/LibavHandles.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SwrContext;
struct AVAudioFifo;

namespace orbi::convert {

struct TranscodeOptions {
    std::string input;
    std::string output;         // written from its start (an existing file is truncated)
    std::string muxer;          // FFmpeg's muxer name ("mp4", "matroska", "webm", ...)
    std::string videoEncoder;   // FFmpeg's encoder name; empty: no video
    int64_t videoBitRate = 0;   // bit/s; 0: the encoder's default
    double frameRate = 0;       // frames per second; 0: the source's
    double scale = 0;           // 0: width and height below
    int width = 0;              // <= 0: from the height and the source's aspect, or the source's
    int height = 0;             // <= 0: likewise
    std::string audioEncoder;   // empty: no sound
    int64_t audioBitRate = 0;   // bit/s; 0: the encoder's default
    int channels = 2;           // the nearest the encoder offers
    int sampleRate = 44100;     // Hz; the nearest the encoder offers
    bool deinterlace = false;   // one picture out per picture in, before scaling
    bool burnSubtitles = false; // text subtitles rendered into the picture, before scaling
    std::string subtitleFile;   // with burnSubtitles: their file; empty: the source's own stream
    std::string refusal;        // a chosen setting the job cannot honour: it fails at once with this
};

struct TranscodeResult {
    enum class Outcome { Done, Stopped, Failed };
    Outcome outcome = Outcome::Failed;
    std::string error;      // "step: reason" when failed
    int64_t framesIn = 0;   // video frames decoded
    int64_t framesOut = 0;  // video frames written (repeats included)
    bool spherical = false; // the output carries 360 metadata
};

class TranscodePipeline {
public:
    using KeepGoing = std::function<bool()>;
    using ProgressFn = std::function<void(int percent)>;

    TranscodePipeline(const TranscodeOptions& options, KeepGoing keepGoing, ProgressFn progress);
    ~TranscodePipeline();
    TranscodePipeline(const TranscodePipeline&) = delete;
    TranscodePipeline& operator=(const TranscodePipeline&) = delete;

    // The whole job. The output file is left as it is whatever the outcome (the caller removes it).
    [[nodiscard]] TranscodeResult Run();

    // Even output size for a source of srcW x srcH: scale wins, then width and/or height (the
    // other from the source's aspect), else the source's own.
    static void OutputSize(int srcW, int srcH, double scale, int width, int height, int& outW, int& outH);

private:
    // The steps in order; each returns false and fills error_ on failure (or stop).
    bool OpenInput();
    bool OpenOutput();
    bool OpenVideo();
    bool OpenAudio();
    bool WriteHeader();
    bool Pump();
    bool Finish();

    bool DecodeVideo(const AVPacket* pkt);
    bool Filtering() const { return opt_.deinterlace || opt_.burnSubtitles; }
    bool OpenFilters(const AVFrame* first);
    bool FilterFrame(AVFrame* frame);
    bool PlaceFrame(AVFrame* frame);
    bool SendVideo(AVFrame* frame, int64_t slot);
    bool DecodeAudio(const AVPacket* pkt);
    bool QueueAudio(const AVFrame* frame);
    bool EncodeAudioQueue(bool final);
    bool Encode(AVCodecContext* enc, AVStream* st, const AVFrame* frame);
    bool Stopped();
    bool Failed(std::string why);
    void ReportVideo(int64_t slot);

    const TranscodeOptions& opt_;
    KeepGoing keepGoing_;
    ProgressFn progress_;
    std::string error_;
    bool stopped_ = false;
    bool editLists_ = false; // the container hides the sound encoder's priming itself

    InputContextPtr ic_;
    OutputContextPtr oc_;
    int vIn_ = -1, aIn_ = -1;
    CodecContextPtr vDec_, vEnc_, aDec_, aEnc_;
    AVStream* vOut_ = nullptr;
    AVStream* aOut_ = nullptr;
    SwsPtr sws_;
    FilterGraphPtr graph_; // deinterlacer and subtitles, built on the first picture
    AVFilterContext* filterIn_ = nullptr;
    AVFilterContext* filterOut_ = nullptr;
    int64_t filterOffset_ = 0;   // the source's start in its stream's time base (subtitles start at 0)
    int64_t filterDuration_ = 0; // the last picture's duration going in, in the stream's time base
    SwrContext* swr_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    FramePtr decoded_, filtered_, scaled_, last_, converted_;
    PacketPtr pkt_, encoded_;

    std::vector<uint8_t> spherical_; // AVSphericalMapping to give the output, empty for flat
    std::vector<uint8_t> stereo_;    // AVStereo3D likewise
    AVRational rate_{25, 1};
    int outW_ = 0, outH_ = 0;
    int64_t startUs_ = 0;
    int64_t durationUs_ = 0;
    int64_t lastSlot_ = -1;
    int64_t videoEndUs_ = 0; // where the source's last picture ends (common timeline)
    int64_t nextAudioPts_ = AV_NOPTS_VALUE;
    int audioFrameSize_ = 1024;
    int lastPercent_ = -1;
    int64_t framesIn_ = 0;
    int64_t framesSent_ = 0;
    int64_t videoPackets_ = 0;
};

} // namespace orbi::convert
