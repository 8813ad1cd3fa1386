#pragma once
// Encodes remapped frames on a thread of its own, so that libx264 keeps working while the next frame
// is decoded and remapped. Frames come from a small pool owned here: the stitching loop takes a free
// one (Acquire), remaps straight into its planes, stamps its pts and hands it over (Submit); the
// worker sends it to the encoder, writes the packets and puts the frame back in the pool. Nothing is
// copied on the way. All packets, including those of other streams (WritePacket), reach the muxer
// through one lock.
//
// Progress is counted where it is true: a frame is done when its packet has reached the muxer, so the
// encoder's lookahead and its flush at the end are part of the count (FramesWritten, and the hook
// called after every video packet written).
//
// Threads: Acquire, Submit, WritePacket and Finish are called from one thread (the stitching loop);
// the worker thread is the only one touching the encoder. The encoder and muxer must outlive the
// worker (Finish, or the destructor, stops it). The hook runs on the worker thread.

#include "convert/LibavHandles.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orbi::convert {

class EncodeWorker {
public:
    EncodeWorker() = default;
    ~EncodeWorker();
    EncodeWorker(const EncodeWorker&) = delete;
    EncodeWorker& operator=(const EncodeWorker&) = delete;

    // Called on the worker thread after each video packet reached the muxer, with the number written
    // so far. Set before Start.
    void SetWrittenHook(std::function<void(int64_t written)> hook) { writtenHook_ = std::move(hook); }
    // Video packets (one per frame) handed to the muxer so far; any thread.
    [[nodiscard]] int64_t FramesWritten() const { return written_.load(std::memory_order_relaxed); }

    // Makes `poolSize` yuv420p frames of width x height and starts the thread. enc is open, oc has its
    // header written, stream is enc's output stream. Returns a ConvertResult code, `diag` on failure.
    [[nodiscard]] int Start(AVCodecContext* enc, AVFormatContext* oc, AVStream* stream, int width, int height,
                            int poolSize, std::string& diag);

    // A frame to fill: waits while every frame is queued or being encoded. nullptr when the worker
    // has failed (Finish tells why).
    [[nodiscard]] AVFrame* Acquire();
    // Queues a frame from Acquire, with its pts set, for encoding.
    void Submit(AVFrame* frame);
    // Writes a packet of another stream (already in that stream's time base); a ConvertResult code.
    [[nodiscard]] int WritePacket(AVPacket* pkt, std::string& diag);

    // Encodes what is queued, drains the encoder and stops the thread; a ConvertResult code, the
    // first failure of the worker if there was one.
    [[nodiscard]] int Finish(std::string& diag);

private:
    void Loop();
    // Sends one frame (nullptr: end of stream) and writes the packets that come out.
    int Encode(AVFrame* frame, std::string& diag);
    void Stop();

    AVCodecContext* enc_ = nullptr;
    AVFormatContext* oc_ = nullptr;
    AVStream* stream_ = nullptr;
    int width_ = 0, height_ = 0;
    PacketPtr pkt_;
    std::vector<FramePtr> pool_;

    std::mutex muxMutex_; // av_interleaved_write_frame from both threads
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<AVFrame*> free_;
    std::deque<AVFrame*> queued_;
    bool finishing_ = false; // no more frames: drain and end
    bool quit_ = false;      // end at once (the job is abandoned)
    bool done_ = false;      // the thread has ended
    int rc_ = 0;
    std::string error_;
    std::function<void(int64_t)> writtenHook_;
    std::atomic<int64_t> written_{0};
    std::thread thread_;
};

} // namespace orbi::convert
