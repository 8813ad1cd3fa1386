#pragma once
// The output of one job: a temporary file beside the final path, renamed into place only when the
// job has succeeded, and removed on every other path (RAII). The final path is never overwritten:
// if a file appears there in the meantime, Commit fails and the temporary file is removed.

#include <string>

namespace orbi::convert {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Creates the temporary file (mode 0644 less the umask) in the final path's folder. False when
    // the final path is empty or already exists, the folder does not exist or is not writable.
    [[nodiscard]] bool Create(const std::string& finalPath, std::string& error);

    const std::string& TempPath() const { return temp_; }
    const std::string& FinalPath() const { return final_; }

    // Renames the temporary file to the final path, refusing to replace an existing file.
    [[nodiscard]] bool Commit(std::string& error);

private:
    std::string final_;
    std::string temp_;
    bool committed_ = false;
};

} // namespace orbi::convert
