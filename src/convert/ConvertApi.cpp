// The exported C interface of libconvert.so. Everything else in the library is hidden.

#include "convert/convert.h"

#include "base/Log.h"
#include "convert/ConvertArguments.h"
#include "convert/JobControl.h"
#include "convert/PhotoJob.h"
#include "convert/StreamMerger.h"
#include "convert/VideoStitcher.h"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>

using orbi::convert::JobControl;

namespace {

// One job at a time: the stop request and the progress callback are process-wide.
std::mutex gJobMutex;

// The reason of the last failed call, for convert_last_error.
std::mutex gLastErrorMutex;
std::string gLastError;

// FFmpeg's informational chatter (encoder statistics and the like) is not for our users; a host
// that chose its own log level keeps it.
void QuietLibav() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (av_log_get_level() == AV_LOG_INFO)
            av_log_set_level(AV_LOG_ERROR);
    });
}

// Logs the reason of a failure and keeps it for convert_last_error; a success or a stop clears it.
void Conclude(int code, const std::string& diagnostic) {
    const bool failed = code != CONVERT_OK && code != CONVERT_ERR_STOPPED;
    if (failed && !diagnostic.empty())
        orbi::base::Log::write(orbi::base::LogCategory::kConvert, orbi::base::LogLevel::Warning, diagnostic);
    std::lock_guard<std::mutex> lock(gLastErrorMutex);
    gLastError = failed ? diagnostic : std::string();
}

} // namespace

extern "C" {

CONVERT_API void setposition_callback(convert_position_callback callback, void* user) {
    JobControl::Instance().SetCallback(callback, user);
}

CONVERT_API int synth_trans(int argc, char** argv, int rotation, int /*reserved*/, int highQuality) {
    std::unique_lock<std::mutex> lock(gJobMutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        // Not Conclude: the running job's reason is not this call's to replace.
        orbi::base::Log::write(orbi::base::LogCategory::kConvert, orbi::base::LogLevel::Warning,
                               "another job is running");
        return CONVERT_ERR_BAD_ARGUMENTS;
    }
    // The job starts before anything else is done, so that a stop request made as soon as this call
    // began is not lost: until here stop_transcoding would find no job to stop.
    JobControl& control = JobControl::Instance();
    control.BeginJob();
    std::string diagnostic;
    int rc;
    orbi::convert::ParsedJob job;
    orbi::convert::ParseResult parsed = orbi::convert::ParseConvertArguments(argc, argv, job);
    if (!parsed.ok) {
        diagnostic = parsed.error;
        rc = CONVERT_ERR_BAD_ARGUMENTS;
    } else if (control.StopRequested()) {
        rc = CONVERT_ERR_STOPPED;
    } else {
        QuietLibav();
        try {
            if (job.kind == orbi::convert::JobKind::Merge) {
                if (rotation != 0) {
                    diagnostic = "a merge takes no rotation";
                    rc = CONVERT_ERR_BAD_ARGUMENTS;
                } else {
                    rc = orbi::convert::StreamMerger().Run(job.merge, diagnostic);
                }
            } else {
                rc = orbi::convert::VideoStitcher().Run(job.stitch, rotation, highQuality != 0, diagnostic);
            }
        } catch (const std::bad_alloc&) {
            rc = CONVERT_ERR_NO_MEMORY;
        } catch (const std::exception& e) {
            diagnostic = e.what();
            rc = CONVERT_ERR_WRITE;
        }
    }
    control.EndJob();
    Conclude(rc, diagnostic);
    return rc;
}

CONVERT_API void stop_transcoding(void) {
    JobControl::Instance().RequestStop();
}

CONVERT_API int synth_image(int argc, char** argv, int rotation, int /*reserved*/, int quality) {
    std::string input, output, diagnostic;
    if (!orbi::convert::PhotoJob::ParseArguments(argc, argv, input, output, diagnostic)) {
        Conclude(CONVERT_ERR_BAD_ARGUMENTS, diagnostic);
        return CONVERT_ERR_BAD_ARGUMENTS;
    }
    int rc;
    try {
        rc = orbi::convert::PhotoJob::Run(input, output, rotation, quality, diagnostic);
    } catch (const std::bad_alloc&) {
        rc = CONVERT_ERR_NO_MEMORY;
    }
    Conclude(rc, diagnostic);
    return rc;
}

CONVERT_API int convert_last_error(char* buffer, int size) {
    std::lock_guard<std::mutex> lock(gLastErrorMutex);
    if (buffer && size > 0) {
        const size_t n = std::min(gLastError.size(), size_t(size) - 1);
        std::memcpy(buffer, gLastError.data(), n);
        buffer[n] = '\0';
    }
    return int(std::min<size_t>(gLastError.size(), INT_MAX));
}

CONVERT_API const char* convert_error_text(int code) {
    switch (code) {
    case CONVERT_OK:
        return "The conversion finished successfully.";
    case CONVERT_ERR_CREATE_OUTPUT:
        return "The output file cannot be created (the folder is missing or not writable, or the file "
               "already "
               "exists).";
    case CONVERT_ERR_BAD_ARGUMENTS:
        return "The conversion was asked for with invalid arguments.";
    case CONVERT_ERR_INPUT:
        return "The input file cannot be read or holds no usable video.";
    case CONVERT_ERR_NO_CALIBRATION:
        return "The input file carries no usable lens calibration; it was not captured by a supported "
               "camera.";
    case CONVERT_ERR_DECODER:
        return "The input video could not be decoded.";
    case CONVERT_ERR_ENCODER:
        return "The stitched video could not be encoded.";
    case CONVERT_ERR_STOPPED:
        return "The conversion was stopped.";
    case CONVERT_ERR_WRITE:
        return "Writing the output file failed (the disk may be full).";
    case CONVERT_ERR_NO_MEMORY:
        return "There is not enough memory for the conversion.";
    case 1000:
        return "The photo carries no usable lens calibration; it was not captured by a supported camera.";
    case 1001:
        return "The input photo cannot be opened.";
    case 1004:
        return "The stitched photo cannot be written (out of memory, or the output file cannot be created).";
    default:
        return code >= 32769 && code <= 32832 ? "The JPEG codec failed on the photo."
                                              : "The conversion failed with an unknown error.";
    }
}

} // extern "C"
