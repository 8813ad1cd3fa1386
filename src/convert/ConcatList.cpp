/*
 * Turns the text of a concat list into input paths, and writes single entries back. ReadFile opens
 * the list as a regular file and reads at most kMaxListBytes. It then hands the text and the
 * list's folder to Parse. Parse trims each line, unquotes its file argument and refuses anything
 * that is not one local path. QuoteLine writes lines that Unquote reads back as the same path, for
 * any non-empty path without a newline.
 */
#include "convert/ConcatList.h"

#include "calibration/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <sstream>
#include <unistd.h>

namespace orbi::convert {
namespace {

// Spaces, tabs and carriage returns are stripped at both ends, so lists with CRLF line ends parse.
// A line made only of these becomes empty and is skipped.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Unquotes the argument of a "file" directive with the concat list's rules: '...' quotes literally,
// a backslash outside quotes escapes the next character.
bool Unquote(const std::string& arg, std::string& out) {
    out.clear();
    bool inQuote = false;
    for (size_t i = 0; i < arg.size(); ++i) {
        char c = arg[i];
        if (inQuote) {
            if (c == '\'')
                inQuote = false;
            else
                out += c;
        } else if (c == '\'') {
            inQuote = true;
        } else if (c == '\\') {
            // A trailing backslash has nothing to escape, so the argument is refused.
            if (++i >= arg.size())
                return false;
            out += arg[i];
        } else if (c == ' ' || c == '\t') {
            return false; // a second word: not one path
        } else {
            out += c;
        }
    }
    // An unclosed quote, or an argument that unquotes to nothing such as '', is refused. As an
    // example, 'it'\''s' yields it's.
    return !inQuote && !out.empty();
}

bool LooksLikeUrl(const std::string& path) {
    // "scheme:" before any '/' names a protocol, not a file.
    size_t colon = path.find(':');
    size_t slash = path.find('/');
    return colon != std::string::npos && (slash == std::string::npos || colon < slash);
}

} // namespace

std::string ConcatList::QuoteLine(const std::string& path) {
    std::string line = "file '";
    for (char c : path) {
        if (c == '\'')
            line += "'\\''";
        else
            line += c;
    }
    line += "'\n";
    return line;
}

std::string ConcatList::Parse(const std::string& text, const std::string& baseDir,
                              std::vector<std::string>& paths) {
    paths.clear();
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        std::string line = Trim(raw);
        if (line.empty() || line[0] == '#')
            continue;
        if (line == "ffconcat version 1.0")
            continue;
        // The keyword must be followed by a space or a tab. "file" alone or "filex" fails here.
        if (line.compare(0, 5, "file ") != 0 && line.compare(0, 5, "file\t") != 0)
            return "line " + std::to_string(lineNo) + " is not a file entry";
        std::string path;
        if (!Unquote(Trim(line.substr(5)), path))
            return "line " + std::to_string(lineNo) + " does not name exactly one file";
        if (path.find('\n') != std::string::npos || path.find('\0') != std::string::npos)
            return "line " + std::to_string(lineNo) + " holds a control character";
        if (LooksLikeUrl(path))
            return "line " + std::to_string(lineNo) + " names a URL, not a file";
        // path is non-empty here because Unquote refuses empty results, so path[0] exists. An
        // entry "a.mp4" in /v/list.txt becomes /v/a.mp4.
        if (path[0] != '/')
            path = baseDir + path;
        paths.push_back(path);
    }
    if (paths.empty())
        return "the list names no file";
    return {};
}

std::string ConcatList::ReadFile(const std::string& listPath, std::vector<std::string>& paths) {
    RegularFile file;
    std::string why;
    if (file.Open(listPath, &why) != RegularFile::Status::Ok)
        return "cannot open the list: " + why;
    if (file.Size() > kMaxListBytes)
        return "the list " + listPath + " is larger than a list of files can be";
    // Read at most one byte more than allowed: a file that grows meanwhile is still refused.
    std::string text(static_cast<size_t>(kMaxListBytes) + 1, '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(file.Fd(), &text[got], text.size() - got);
        // A read that a signal interrupts is retried, not reported.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return "cannot read the list " + listPath + ": " + std::strerror(errno);
        if (n == 0)
            break;
        got += size_t(n);
    }
    // got passes kMaxListBytes only when the file grew after the size check above.
    if (got > kMaxListBytes)
        return "the list " + listPath + " is larger than a list of files can be";
    text.resize(got);
    size_t slash = listPath.rfind('/');
    // A bare list name gives an empty base, so relative entries stay relative to the working
    // directory.
    std::string base = slash == std::string::npos ? std::string() : listPath.substr(0, slash + 1);
    return Parse(text, base, paths);
}

} // namespace orbi::convert
