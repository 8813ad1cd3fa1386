/*
 * Loads the three libraries once per process and fills one function table from them. The
 * constructor opens each library from its list of candidate names and records the loader's message
 * when none opens. It keeps each library loaded, then resolves every table row against the library
 * that row names. Process() owns the single instance.
 */
#include "engine/VlcLibraries.h"

#include <climits>
#include <unistd.h>

const VlcLibraries& VlcLibraries::Process() {
    // Never deleted, so the libraries and table outlive every static destructor. The local static
    // is initialised once even when threads race.
    static const VlcLibraries* libraries = new VlcLibraries(); // kept until the process ends
    return *libraries;
}

std::vector<std::string> VlcLibraries::ConvertCandidates() {
    std::vector<std::string> candidates;
    char exe[PATH_MAX + 1] = {};
    // readlink does not add a terminator, so exactly n bytes are taken. When it fails, only the
    // bare name below is tried.
    const ssize_t n = readlink("/proc/self/exe", exe, PATH_MAX);
    if (n > 0) {
        std::string dir(exe, static_cast<size_t>(n));
        const size_t slash = dir.rfind('/');
        if (slash != std::string::npos) {
            candidates.push_back(dir.substr(0, slash + 1) + "libconvert.so");
        }
    }
    candidates.push_back("libconvert.so");
    return candidates;
}

VlcLibraries::VlcLibraries() {
    // The array index is the VlcLibrary value cast to int, as in LoadError and Symbol, so this
    // order must follow that enum.
    const std::vector<std::string> sonames[3] = {{"libvlc.so.5"}, {"libvlccore.so.9"}, ConvertCandidates()};
    for (int lib = 0; lib < 3; ++lib) {
        if (!libraries_[lib].OpenFirst(sonames[lib].data(), static_cast<int>(sonames[lib].size()))) {
            errors_[lib] = libraries_[lib].LastError();
        }
        libraries_[lib].KeepLoaded();
    }
    for (int i = 0; i < VlcFunctionTable::kRowCount; ++i) {
        const auto& row = VlcFunctionTable::kRows[i];
        // A row whose library did not load gets the null Symbol returns for it.
        table_.SetEntry(i, libraries_[static_cast<int>(row.library)].Symbol(row.name));
    }
}

const std::string& VlcLibraries::LoadError(VlcLibrary library) const {
    return errors_[static_cast<int>(library)];
}
