// Runs a helper program (ffmpeg, ffprobe, the project's own tools) for tests and benchmarks.
#pragma once

#include <string>
#include <vector>

namespace orbi::test {

// What a finished child cost: wall clock, CPU (user + system of all its threads), peak resident size.
struct ProcessCost {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double peakMb = 0;
};

// Runs argv[0] (looked up on PATH) with the rest as its arguments and waits for it. Its standard
// output goes to `out` when given and is discarded otherwise; its standard error is discarded.
// Returns the exit status, or -1 when it could not be started or did not exit normally.
int RunProcess(const std::vector<std::string>& argv, std::string* out = nullptr, ProcessCost* cost = nullptr);

} // namespace orbi::test
