/*
 * Builds the stitched file's path from the input's file name and the first free numbered suffix,
 * testing each candidate with the caller's check or, without one, with lstat.
 */
#include "converter/StitchOutputName.h"

#include <sys/stat.h>

namespace orbi::converter {

std::string StitchOutputName::FileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string StitchOutputName::Pick(const std::string& folder, const std::string& inputPath, bool photo,
                                   const ExistsFn& exists) {
    const std::string name = FileNameOf(inputPath);
    const size_t dot = name.rfind('.');
    // A dot at position 0 keeps a name such as ".mp4" whole as the stem rather than leaving it
    // empty.
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const char* const extension = photo ? ".jpg" : ".mp4";
    auto taken = [&](const std::string& path) {
        if (exists) {
            return exists(path);
        }
        struct stat st {};
        // lstat does not follow links, so a dangling link still counts as taken.
        return ::lstat(path.c_str(), &st) == 0;
    };
    // There is no upper bound: numbering starts at "_orbivanta_0" and goes on until a name is
    // free.
    for (int n = 0;; ++n) {
        std::string candidate = folder + stem + "_orbivanta_" + std::to_string(n) + extension;
        if (!taken(candidate)) {
            return candidate;
        }
    }
}

} // namespace orbi::converter
