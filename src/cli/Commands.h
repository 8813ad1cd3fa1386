#pragma once
// Sub-commands of the `orbivanta` command-line tool. Each receives the arguments after its own
// name (argv[0] is the sub-command name) and returns the process exit status, the same for the same
// kind of failure in every command: 0 success / accepted, 1 refused or failed job (always with a
// reason on standard error), 2 usage error or a file that cannot be read or written.

#include <string>
#include <vector>

constexpr int kExitOk = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUsageOrIo = 2;

int RunProbe(int argc, char** argv);
// Pictures are stitched in-process; videos are handed to RunStitchVideo.
int RunStitch(int argc, char** argv);
int RunStitchVideo(int argc, char** argv);
int RunMerge(int argc, char** argv);
int RunRender(int argc, char** argv);
int RunReframe(int argc, char** argv);

// The full usage text of one command ("probe", "stitch", ...), for its --help and its usage errors.
const char* CommandUsage(const char* command);

// Prints "orbivanta COMMAND: REASON" and returns 2 unless `path` names a regular file that can be
// opened for reading (checked without blocking: a FIFO or a directory is refused, never waited on).
// Returns 0 when the file is fine.
int CheckInputFile(const char* command, const std::string& path);

// Exit status of a converter library result (ConvertResult): 0, 2 for unreadable inputs, outputs
// that cannot be created or written and bad arguments, 1 for everything else.
int ExitStatusForConvertResult(int result);

// Appends the converter's encoder options of a video quality (0 low, 1 medium, 2 high: "-b:v" RATE and
// what goes with it) and returns the converter's highQuality flag for it.
int AppendQualityArguments(int quality, std::vector<std::string>& args);

// A finite decimal number filling the whole text (strtod syntax); false otherwise.
[[nodiscard]] bool ParseFiniteNumber(const char* text, double& out);

// A view angle in degrees (yaw or pitch): a finite number within kMaxViewAngle either way. Larger
// values are typing mistakes, and ones near the double range turn the view's arithmetic into NaN.
constexpr double kMaxViewAngle = 36000.0;
[[nodiscard]] bool ParseViewAngle(const char* text, double& out);

// "WxH" in decimal digits only, each within [minSide, maxSide] (and even when `even`); false for
// anything else, including numbers too large for an int.
[[nodiscard]] bool ParseFrameSize(const char* text, int minSide, int maxSide, bool even, int& width,
                                  int& height);

// Duration of an MP4 in milliseconds from its movie header, -1 when it cannot be read.
[[nodiscard]] long long Mp4DurationMs(const std::string& path);
// "HH:MM:SS", with ".mmm" only when the value has milliseconds.
std::string FormatClock(long long ms);
// After a video job that ended well: when the output is more than a second shorter than the span
// asked for (`wantedMs`), says that the input breaks off early and how much was made of it.
void WarnIfCutShort(const std::string& input, const std::string& output, long long wantedMs,
                    const char* madeVerb);
