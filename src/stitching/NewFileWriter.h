#pragma once
// Writes a whole file under a name that must not exist yet, so that nothing appears under that
// name unless all bytes were written: the bytes go to a private temporary file (mkstemp) in the
// same folder, are flushed, and the file is then moved into place without replacing anything
// (renameat2 RENAME_NOREPLACE, or link + unlink where the file system lacks it). A failure or an
// interruption leaves at most a short hidden ".<start of name>.XXXXXX.part" file (none when a stop signal
// ends a process that installed orbi::base::ExitCleanup), never a file that looks like a result; an existing
// file is never overwritten.

#include <cstddef>
#include <cstdint>
#include <string>

namespace orbi {

enum class NewFileResult {
    Ok = 0,
    Exists,       // a file (or anything else) already has the name
    CannotCreate, // folder missing / not writable, or the temporary file cannot be created
    WriteFailed,  // writing or flushing failed (e.g. disk full)
};

// `reason` (optional) receives a sentence naming the step and the system error.
[[nodiscard]] NewFileResult WriteNewFile(const std::string& path, const uint8_t* data, size_t size,
                                         std::string* reason = nullptr);

} // namespace orbi
