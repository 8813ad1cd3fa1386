#pragma once
// The process-wide binding of libvlc.so.5, libvlccore.so.9 and the converter library
// libconvert.so into a VlcFunctionTable. Loaded on first use and never unloaded: libVLC keeps
// threads and plug-ins alive across players, and the engine hands the table's pointers to
// libVLC's threads.
//
// libconvert.so is looked for next to the running executable first, then by the loader's search
// path (LD_LIBRARY_PATH, rpath, system folders).
//
// Threads: Process() may be called from any thread; the first call loads (serialised by the
// language's static initialisation). The table is read-only afterwards.

#include <string>
#include <vector>

#include "engine/SharedLibrary.h"
#include "engine/VlcFunctionTable.h"

class VlcLibraries {
public:
    static const VlcLibraries& Process();

    [[nodiscard]] const VlcFunctionTable& Table() const { return table_; }
    // The loader's message for a library that did not load, "" when it loaded.
    [[nodiscard]] const std::string& LoadError(VlcLibrary library) const;
    // A symbol outside the table (diagnostics), null when missing or the library did not load.
    [[nodiscard]] void* Symbol(VlcLibrary library, const char* name) const {
        return libraries_[static_cast<int>(library)].Symbol(name);
    }
    // Where libconvert.so is looked for, in order.
    [[nodiscard]] static std::vector<std::string> ConvertCandidates();

    VlcLibraries(const VlcLibraries&) = delete;
    VlcLibraries& operator=(const VlcLibraries&) = delete;

private:
    VlcLibraries();

    SharedLibrary libraries_[3];
    std::string errors_[3];
    VlcFunctionTable table_;
};
