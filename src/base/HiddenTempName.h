#pragma once
// Names of hidden files made beside an output file: its temporary file while it is written, and the
// marker that reserves its name. A file name may take at most 255 bytes, and an output name may use
// all of them; names grown from the whole output name ("." + NAME + ".XXXXXX" ...) would then fail,
// after the work was done. These names keep at most the first 40 bytes of the output name (cut on a
// character boundary), so they stay short whatever the output is called.

#include <string>

namespace orbi::base {

// "FOLDER" + "." + first bytes of NAME + "." for a path "FOLDER/NAME" (FOLDER may be empty); the
// caller appends its random part and suffix (a mkstemp template such as "XXXXXX").
std::string HiddenTempPrefix(const std::string& outputPath);

// The longest name the folder of `path` takes (usually 255 bytes).
long MaxNameBytes(const std::string& path);

// True when the last component of `path` fits its folder; otherwise `error` says how long it is.
[[nodiscard]] bool OutputNameFits(const std::string& path, std::string& error);

} // namespace orbi::base
