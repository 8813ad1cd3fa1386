#pragma once
// Public interface of libconvert.so: stitching fisheye camera videos into equirectangular MP4 and
// joining stitched MP4 files without re-encoding. Plain C, so that it can be bound with dlopen/dlsym.
//
// Strings: argv entries and paths are narrow UTF-8 strings owned by the caller; the library keeps no
// pointer to them after a call returns.
//
// Threads: synth_trans and synth_image run on the caller's thread (they use worker threads of their
// own inside). stop_transcoding may be called from any thread while a synth_trans call runs. Only one
// synth_trans call may run at a time per process (the stop request and the progress callback are
// process-wide, as the interface has no job handle).

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define CONVERT_API __attribute__((visibility("default")))
#else
#define CONVERT_API
#endif

// Result codes of synth_trans and synth_image.
enum ConvertResult {
    CONVERT_OK = 0,
    // The output file (or its temporary file in the output folder) cannot be created.
    CONVERT_ERR_CREATE_OUTPUT = -1013,
    // Argument vector problems: unknown option, option without its value, null or empty entry,
    // malformed value (time, rate, number), missing input or output, or a bad rotation.
    CONVERT_ERR_BAD_ARGUMENTS = -1001,
    // The input cannot be opened or holds no usable video stream.
    CONVERT_ERR_INPUT = -1002,
    // The input carries no usable lens calibration (not a camera file, or an unsupported frame size).
    CONVERT_ERR_NO_CALIBRATION = -1003,
    // Decoding the input failed.
    CONVERT_ERR_DECODER = -1004,
    // The video encoder could not be opened or failed while encoding.
    CONVERT_ERR_ENCODER = -1005,
    // stop_transcoding was called; the partial output is left for the caller to delete.
    CONVERT_ERR_STOPPED = -1006,
    // Writing the output (muxing, spherical metadata, final rename) failed after it was created.
    CONVERT_ERR_WRITE = -1007,
    // Out of memory.
    CONVERT_ERR_NO_MEMORY = -1008,
};

// Progress callback: position is the job's progress in percent, 0..100, non-decreasing within a job.
// It may be called from any thread of the library; user is the pointer registered with it.
typedef void (*convert_position_callback)(float position, void* user);

// Registers (or, with a null callback, removes) the process-wide progress callback. May be called at
// any time; a running job picks the new registration up at its next report.
CONVERT_API void setposition_callback(convert_position_callback callback, void* user);

// Runs one job described by an ffmpeg-style argument vector (argv[0] is a program name, the output
// path is the last element). Two forms are understood:
//   stitching: "-d" ["-ss" HH:MM:SS[.fff]] "-i" IN ["-t" HH:MM:SS[.fff]] ["-b:v" RATE] ["-r" FPS]
//              ["-profile:v" P] ["-preset" P] ["-refs" N] ["-bf" N] OUT
//   merging:   "-f" "concat" "-i" LIST "-c" "copy" OUT
// rotation is the camera orientation, 0, 90, 180 or 270 degrees; reserved must be 0 (ignored);
// highQuality selects the slower, better encoder settings when non-zero. Returns a ConvertResult.
// The output is written to a hidden temporary file in the output folder and moved into place at the
// end, so OUT never holds a partial file. An existing OUT is never replaced: the call then fails
// with CONVERT_ERR_CREATE_OUTPUT before any work is done.
CONVERT_API int synth_trans(int argc, char** argv, int rotation, int reserved, int highQuality);

// Asks the running synth_trans call to end; it returns CONVERT_ERR_STOPPED within one second.
// Has no effect when no job runs (a later job is not affected).
CONVERT_API void stop_transcoding(void);

// Stitches one fisheye camera photo (JPEG) into an equirectangular JPEG, in the same argument style
// as synth_trans: argv = { program, IN, OUT } or { program, "-i", IN, OUT }; quality 0 low, 1 medium,
// anything else high. Returns CONVERT_OK, a ConvertResult, or the photo stitcher's own code (>= 1000).
CONVERT_API int synth_image(int argc, char** argv, int rotation, int reserved, int quality);

// Why the last synth_trans or synth_image call of the process failed, in English, naming the step
// and the file (for a merge, e.g. "b.mp4 cannot be joined to a.mp4 without re-encoding: frame rate
// 30/1 instead of 25/1"). Copies it into buffer (size bytes, always NUL-terminated, cut to fit; buffer
// may be null with size 0) and returns its whole length in bytes: 0 when the last call succeeded, was
// stopped, or no reason is known. Any thread.
CONVERT_API int convert_last_error(char* buffer, int size);

// A sentence describing a result code, for user interfaces. Never null; unknown codes get a generic
// sentence. The returned text is static.
CONVERT_API const char* convert_error_text(int code);

#ifdef __cplusplus
}
#endif
