// The output-folder setting: where screenshots, stitched and merged files go.
//
// The setting lives in "velquinplayer.ini" inside the user's temporary folder. The file holds one
// folder path as raw UTF-16LE code units: no byte-order mark, no terminator, nothing else. The
// Converter window reads it when it opens and writes it when it closes; the main window reads it
// once at start-up and takes the Converter window's folder when that closes.
//
// Paths are UTF-8 std::strings; the file's UTF-16 content is converted on the way in and out.
// No Qt dependency, so the rules are testable headless. Not thread-safe beyond plain file access.
#pragma once

#include <string>

namespace orbi::base {

class OutputFolder {
public:
    // The reader's buffer in UTF-16 units, terminator included: a file this long or longer has no room
    // for a terminator, so its text is trusted only when it names an existing folder.
    static constexpr std::size_t kReaderUnits = 256;

    // "<tempFolder>/velquinplayer.ini": "/" is always added, even after the folder's own trailing
    // separator, so the writers and readers of the setting name the same file.
    [[nodiscard]] static std::string iniPath(const std::string& tempFolder);

    // Reads the folder stored in the file. Returns false when the file cannot be opened or holds
    // no usable text. Text ends at the first zero unit. A file of kReaderUnits units or more is
    // read in full (bounded), and its folder is used only when it names an existing directory.
    [[nodiscard]] static bool readIni(const std::string& iniFile, std::string& folder);

    // Recreates the file with exactly the folder's characters as UTF-16LE. Written to a sibling
    // temporary file and renamed, so a failed write never leaves a truncated setting behind.
    [[nodiscard]] static bool writeIni(const std::string& iniFile, const std::string& folder);

    // The default output folder: every "Temp" (exact case) of the temporary folder replaced by
    // "Orbivanta Player", the directory created (a failure is not reported). If that folder's parent
    // does not exist (a "Temp" higher up the path was replaced too), only the last component is
    // replaced instead, so the default always lands beside the temporary folder.
    [[nodiscard]] static std::string defaultFolder(const std::string& tempFolder);

    // The start-up rule: the file's folder when it can be read, otherwise the default folder.
    // The result always ends with '/' so that a file name can be appended directly.
    [[nodiscard]] static std::string resolve(const std::string& tempFolder);
};

} // namespace orbi::base
