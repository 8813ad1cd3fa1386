/*
 * Writes a list of paths, one quoted "file" line each, into a fresh private directory made by
 * mkdtemp. The object keeps both the list path and the directory path. Remove, called by the
 * destructor and by each failing step of Create, deletes the file and then the directory. Create
 * calls Remove first, so one object holds at most one list.
 */
#include "converter/MergeListFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <unistd.h>

#include "base/Folders.h"

namespace orbi::converter {
namespace {
// "file '<path>'": a quote inside the path closes the quoted text, is escaped and reopens it.
std::string QuoteLine(const std::string& path) {
    std::string line = "file '";
    for (char c : path) {
        // Example: a'b becomes file 'a'\''b'.
        line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return line + "'\n";
}
} // namespace

MergeListFolder::~MergeListFolder() {
    Remove();
}

void MergeListFolder::Remove() {
    if (!m_list.empty()) {
        // The file goes first, since rmdir only removes an empty directory.
        std::remove(m_list.c_str());
        m_list.clear();
    }
    if (!m_dir.empty()) {
        ::rmdir(m_dir.c_str());
        m_dir.clear();
    }
}

bool MergeListFolder::Create(const std::vector<std::string>& paths, std::string& error,
                             const std::string& temporaryFolder) {
    Remove();
    // An empty argument selects the application's temporary folder.
    const std::string temp =
        temporaryFolder.empty() ? orbi::base::Folders::temporaryFolder() : temporaryFolder;
    if (temp.empty()) {
        error = "The temporary folder cannot be created.";
        return false;
    }
    // The slash is added only when missing; mkdtemp replaces the Xs in place, so the pattern
    // becomes the directory's name.
    std::string pattern = temp + (temp.back() == '/' ? "" : "/") + "merge-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = std::string("A private folder for the file list cannot be created: ") + std::strerror(errno);
        return false;
    }
    m_dir = pattern;
    const std::string list = m_dir + "/filelist.txt";
    // "wx" fails if the file already exists; the unique_ptr closes the file on every return.
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(list.c_str(), "wx"), &std::fclose);
    if (!f) {
        error = "The file list cannot be created.";
        Remove();
        return false;
    }
    m_list = list;
    for (const std::string& p : paths) {
        if (p.find_first_of("\r\n") != std::string::npos) {
            // The list is line based: such a name would read as two entries.
            error = "A file name holds a line break: " + p;
            // Closes the file before Remove deletes it.
            f.reset();
            Remove();
            return false;
        }
        const std::string line = QuoteLine(p);
        if (std::fputs(line.c_str(), f.get()) < 0) {
            error = "The file list cannot be written.";
            f.reset();
            Remove();
            return false;
        }
    }
    // Buffered writes can fail only here, so success is reported only after the flush.
    if (std::fflush(f.get()) != 0) {
        error = "The file list cannot be written.";
        f.reset();
        Remove();
        return false;
    }
    return true;
}

} // namespace orbi::converter
