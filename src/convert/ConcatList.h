#pragma once
// Reading and writing the concat list of a merge job: one line "file '<path>'" per input, a single
// quote inside a path written as '\'' (close quote, escaped quote, open quote). Lines starting with
// '#', blank lines and an "ffconcat version 1.0" header are accepted; other directives are refused so
// that a list can only name plain local files.

#include <string>
#include <vector>

namespace orbi::convert {

class ConcatList {
public:
    // One "file '...'" line (with its '\n') for `path`.
    [[nodiscard]] static std::string QuoteLine(const std::string& path);

    // Parses list text into paths; relative paths are resolved against `baseDir` (the list's folder,
    // ending with '/'). Returns an empty string on success, else the reason.
    [[nodiscard]] static std::string Parse(const std::string& text, const std::string& baseDir,
                                           std::vector<std::string>& paths);

    // The largest list accepted: far beyond any real list of files, small enough that a list naming a
    // device or a runaway file cannot exhaust memory.
    static constexpr unsigned long long kMaxListBytes = 4ull << 20;

    // Reads and parses a list file (a regular file of at most kMaxListBytes).
    [[nodiscard]] static std::string ReadFile(const std::string& listPath, std::vector<std::string>& paths);
};

} // namespace orbi::convert
