/*
 * Runs the encoder on a worker thread fed by a fixed pool of frames that move between two queues
 * under one mutex: Acquire takes from free_, Submit appends to queued_, and Loop encodes each
 * queued frame and puts it back in free_. One condition variable announces every change to the
 * queues or flags, and each waiter rechecks its own predicate. Finish sets finishing_, so Loop
 * flushes the encoder with a null frame once queued_ is empty, then stores rc_ and error_ and sets
 * done_ before the join. Start must come before every other call. Packets from both threads reach
 * the muxer only under muxMutex_.
 */
#include "convert/EncodeWorker.h"

#include "base/Failure.h"

#include "convert/convert.h"

#include <system_error>

namespace orbi::convert {

using orbi::base::Fail;

// Stop sets quit_, so queued frames are dropped without encoding; after Finish the thread is
// already joined and this only sets the flag.
EncodeWorker::~EncodeWorker() {
    Stop();
}

void EncodeWorker::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

// pool_ owns the frames and free_ holds raw pointers to the same frames. The members are set
// before the thread is created, so the worker sees them without locking.
int EncodeWorker::Start(AVCodecContext* enc, AVFormatContext* oc, AVStream* stream, int width, int height,
                        int poolSize, std::string& diag) {
    enc_ = enc;
    oc_ = oc;
    stream_ = stream;
    width_ = width;
    height_ = height;
    pkt_.reset(av_packet_alloc());
    if (!pkt_) {
        return Fail(diag, "cannot allocate a packet", CONVERT_ERR_NO_MEMORY);
    }
    for (int i = 0; i < poolSize; ++i) {
        FramePtr f(av_frame_alloc());
        if (!f) {
            return Fail(diag, "cannot allocate the output frames", CONVERT_ERR_NO_MEMORY);
        }
        f->format = AV_PIX_FMT_YUV420P;
        f->width = width;
        f->height = height;
        if (av_frame_get_buffer(f.get(), 0) < 0) {
            return Fail(diag, "cannot allocate the output frames", CONVERT_ERR_NO_MEMORY);
        }
        free_.push_back(f.get());
        pool_.push_back(std::move(f));
    }
    try {
        thread_ = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
        return Fail(diag, "cannot start the encoding thread", CONVERT_ERR_NO_MEMORY);
    }
    return CONVERT_OK;
}

AVFrame* EncodeWorker::Acquire() {
    AVFrame* f = nullptr;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Wakes when a frame is free or the worker has ended, so a failed worker cannot leave the
        // caller waiting forever.
        changed_.wait(lock, [this] { return !free_.empty() || done_; });
        // After a failure no frame is handed out, even if some are free; after a clean end with an
        // empty pool the next check returns nullptr as well.
        if (done_ && rc_ != CONVERT_OK)
            return nullptr;
        if (free_.empty())
            return nullptr;
        f = free_.front();
        free_.pop_front();
    }
    // The encoder may still hold a reference to the buffer: then the frame gets a fresh one (its old
    // content is not needed, so nothing is copied).
    if (!av_frame_is_writable(f)) {
        // av_frame_unref also clears format, width and height, so they must be set again before
        // av_frame_get_buffer.
        av_frame_unref(f);
        f->format = AV_PIX_FMT_YUV420P;
        f->width = width_;
        f->height = height_;
        if (av_frame_get_buffer(f, 0) < 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            // The frame goes back to the pool on failure, so the pool keeps its size.
            free_.push_back(f);
            return nullptr;
        }
    }
    return f;
}

void EncodeWorker::Submit(AVFrame* frame) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queued_.push_back(frame);
    }
    changed_.notify_all();
}

int EncodeWorker::WritePacket(AVPacket* pkt, std::string& diag) {
    std::lock_guard<std::mutex> lock(muxMutex_);
    // muxMutex_ is separate from mutex_, so a slow write never blocks Acquire or Submit.
    const int err = av_interleaved_write_frame(oc_, pkt);
    if (err < 0) {
        return Fail(diag, AvError("writing a packet", err), CONVERT_ERR_WRITE);
    }
    return CONVERT_OK;
}

int EncodeWorker::Encode(AVFrame* frame, std::string& diag) {
    int err = avcodec_send_frame(enc_, frame);
    if (err < 0) {
        return Fail(diag, AvError("encoding a frame", err), CONVERT_ERR_ENCODER);
    }
    while (true) {
        err = avcodec_receive_packet(enc_, pkt_.get());
        // EAGAIN means the encoder wants more input, and EOF follows the null-frame flush; both
        // end this call.
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF)
            return CONVERT_OK;
        if (err < 0) {
            return Fail(diag, AvError("encoding a frame", err), CONVERT_ERR_ENCODER);
        }
        av_packet_rescale_ts(pkt_.get(), enc_->time_base, stream_->time_base);
        pkt_->stream_index = stream_->index;
        {
            std::lock_guard<std::mutex> lock(muxMutex_);
            if ((err = av_interleaved_write_frame(oc_, pkt_.get())) < 0) {
                return Fail(diag, AvError("writing a video packet", err), CONVERT_ERR_WRITE);
            }
        }
        // fetch_add returns the previous count, so the third packet passes 3 to the hook.
        const int64_t written = written_.fetch_add(1, std::memory_order_relaxed) + 1;
        if (writtenHook_)
            writtenHook_(written);
    }
}

void EncodeWorker::Loop() {
    int rc = CONVERT_OK;
    std::string diag;
    while (true) {
        AVFrame* f = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // quit_ is checked first, so an abandoned job ends even with frames still queued.
            changed_.wait(lock, [this] { return quit_ || finishing_ || !queued_.empty(); });
            if (quit_)
                break;
            // This is reached only when queued_ is empty, so every submitted frame is encoded
            // before the flush.
            if (queued_.empty()) { // finishing, all sent
                // The lock is released during the flush, so Acquire can still see done_ once it is
                // set.
                lock.unlock();
                rc = Encode(nullptr, diag);
                break;
            }
            f = queued_.front();
            queued_.pop_front();
        }
        rc = Encode(f, diag);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The frame is returned even when encoding failed, before the loop ends.
            free_.push_back(f);
        }
        changed_.notify_all();
        if (rc != CONVERT_OK)
            break;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        rc_ = rc;
        error_ = diag;
        done_ = true;
    }
    changed_.notify_all();
}

int EncodeWorker::Finish(std::string& diag) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finishing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
    // rc_ and error_ are read without the lock; the join orders them after the worker's last
    // write.
    if (rc_ != CONVERT_OK)
        diag = error_;
    return rc_;
}

} // namespace orbi::convert
