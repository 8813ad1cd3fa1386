#pragma once
// The output file of one transcoding job, written without ever touching an existing file.
//
// Reserve() refuses when the chosen path already exists and otherwise creates a new, empty,
// hidden file beside it (".<name>.<random>.part", created exclusively), which the job's chain
// writes. Commit() gives the finished file its chosen name without replacing anything that
// appeared there meanwhile; Discard() removes the hidden file. A job that is stopped or fails
// therefore leaves nothing under the chosen name, and nothing of its own behind.
//
// Paths are UTF-8. Not thread-safe; one owner (the dialog's user-interface thread).
#include <string>

class TranscodeOutputFile {
public:
    enum class Result {
        Ok,
        Exists,      // the chosen file exists already (nothing written)
        NoFolder,    // the folder cannot hold a new file (missing, not writable)
        Empty,       // the job wrote nothing (Commit: the hidden file is removed)
        CommitFailed // the finished file could not take its name (the hidden file is removed)
    };

    TranscodeOutputFile() = default;
    ~TranscodeOutputFile(); // discards a reserved file that was not committed
    TranscodeOutputFile(const TranscodeOutputFile&) = delete;
    TranscodeOutputFile& operator=(const TranscodeOutputFile&) = delete;

    // Discards any previous reservation first. On Ok, WorkingPath() names the hidden file.
    [[nodiscard]] Result Reserve(const std::string& finalPath);
    [[nodiscard]] Result Commit();
    void Discard();

    bool Reserved() const { return !working_.empty(); }
    const std::string& FinalPath() const { return final_; }
    const std::string& WorkingPath() const { return working_; }
    // errno-style text of the last failure ("" after success).
    const std::string& LastError() const { return error_; }

private:
    std::string final_;
    std::string working_;
    std::string error_;
};
