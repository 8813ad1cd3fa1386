// The merge job's concat list parser, on arbitrary list text. An accepted list names only local
// files (absolute after resolution, one line each), and writing those paths back as a list reads
// back the same paths. The input, taken as one path, also goes through the writer and back.
#include "convert/ConcatList.h"

#include "support/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using orbi::convert::ConcatList;
using orbi::fuzz::Printable;
using orbi::fuzz::Require;

const std::string kBase = "/lists/";

void CheckLocalFiles(const std::vector<std::string>& paths) {
    for (const std::string& p : paths) {
        Require(!p.empty() && p[0] == '/', "every listed file is absolute after resolution",
                [&] { return std::string(Printable(p)); });
        Require(p.find('\n') == std::string::npos && p.find('\0') == std::string::npos,
                "no listed file holds a line break or NUL", [&] { return std::string(Printable(p)); });
        const std::size_t colon = p.find(':');
        Require(colon == std::string::npos || p.find('/') < colon, "no listed file names a protocol",
                [&] { return std::string(Printable(p)); });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> paths;
    const std::string error = ConcatList::Parse(text, kBase, paths);
    if (error.empty()) {
        Require(!paths.empty(), "an accepted list names a file");
        CheckLocalFiles(paths);
        std::string written;
        for (const std::string& p : paths)
            written += ConcatList::QuoteLine(p);
        std::vector<std::string> again;
        const std::string againError = ConcatList::Parse(written, kBase, again);
        Require(againError.empty() && again == paths, "a written list reads back the same files",
                [&] { return std::string(Printable(written) + ": " + againError); });
    }

    // Any absolute path without a line break or NUL survives the writer and the parser.
    if (text.find('\n') == std::string::npos && text.find('\0') == std::string::npos) {
        const std::string path = "/" + text;
        std::vector<std::string> one;
        const std::string oneError = ConcatList::Parse(ConcatList::QuoteLine(path), kBase, one);
        Require(oneError.empty() && one == std::vector<std::string>{path},
                "a quoted path reads back as itself",
                [&] { return std::string(Printable(path) + ": " + oneError); });
    }
    return 0;
}
