// The per-user folders the program writes to, and creating folders.
//
// Linux has no writable program folder and no private per-user temporary folder at a fixed place, so:
//   data home           $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share
//   temporary folder    <data home>/Temp/, private (0700); never the shared /tmp
//   program data folder <data home>/orbivanta-player/ (snapshots, records, caches)
// Every folder returned ends with '/'; an empty string means it cannot be found or created.
// Reads the environment on every call; no state, safe from any thread.
#pragma once

#include <string>
#include <sys/types.h>

namespace orbi::base {

class Folders {
public:
    // $XDG_DATA_HOME (absolute) or $HOME/.local/share, without a trailing '/'. Empty without either.
    [[nodiscard]] static std::string dataHome();

    // <data home>/Temp/, created private (0700) when missing. Empty when it cannot be created.
    [[nodiscard]] static std::string temporaryFolder();

    // <data home>/orbivanta-player/, created private (0700) when missing. Empty when it cannot be.
    [[nodiscard]] static std::string programDataFolder();
    // programDataFolder() + sub + "/", created private when missing. Empty when it cannot be created.
    [[nodiscard]] static std::string programSubfolder(const std::string& sub);

    // Creates `path` and every missing parent (`mkdir -p`), each new folder with `mode` (before the
    // umask). True when `path` is a directory afterwards.
    [[nodiscard]] static bool makeFolders(const std::string& path, mode_t mode);

    // True when `path` names a directory (following links).
    [[nodiscard]] static bool isDirectory(const std::string& path);
};

} // namespace orbi::base
