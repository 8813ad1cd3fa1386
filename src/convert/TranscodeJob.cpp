#include "convert/TranscodeJob.h"

extern "C" {
#include <libavutil/log.h>
}

#include <mutex>
#include <unistd.h>

namespace orbi::convert {

namespace {

// FFmpeg's informational chatter (encoder statistics and the like) is not for our users; a host
// that chose its own log level keeps it.
void QuietLibav() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (av_log_get_level() == AV_LOG_INFO)
            av_log_set_level(AV_LOG_ERROR);
    });
}

} // namespace

TranscodeJob::~TranscodeJob() {
    RequestStop();
    if (thread_.joinable())
        thread_.join();
}

void TranscodeJob::Start(TranscodeOptions options, TranscodePipeline::ProgressFn progress,
                         FinishedFn finished) {
    QuietLibav();
    thread_ = std::thread(
        [this, options = std::move(options), progress = std::move(progress), finished = std::move(finished)] {
            TranscodeResult result;
            {
                // The pipeline's handles (and the muxer's file) are released before the file is judged.
                TranscodePipeline pipeline(
                    options, [this] { return KeepGoing(); }, progress);
                result = pipeline.Run();
            }
            if (result.outcome != TranscodeResult::Outcome::Done)
                ::unlink(options.output.c_str());
            if (finished)
                finished(result);
            ended_.store(true);
        });
}

void TranscodeJob::Pause() {
    std::lock_guard<std::mutex> lock(mutex_);
    paused_ = true;
}

void TranscodeJob::Resume() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        paused_ = false;
    }
    changed_.notify_all();
}

void TranscodeJob::RequestStop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
}

bool TranscodeJob::KeepGoing() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !paused_ || stop_; });
    return !stop_;
}

} // namespace orbi::convert
