#pragma once
// Files a process must not leave behind when a signal ends it: hidden temporary files and output-name
// markers. They are registered while they exist; InstallHandlers() makes SIGINT, SIGTERM, SIGHUP and
// SIGQUIT remove every registered file before the process ends with the signal's usual status.
// Registration is for the files' owners; the handler only calls unlink(), which is async-signal-safe.
// A command that stops its job cleanly on a signal installs its own handlers over these while the job
// runs, and its files are then removed by their owners.

#include <string>

namespace orbi::base {

class ExitCleanup {
public:
    // Once per process, before any file is registered; keeps an ignored signal ignored.
    static void InstallHandlers();

    // Registers `path` (up to 4095 bytes; longer paths and a full table are not registered) and
    // returns its slot, or -1.
    [[nodiscard]] static int Add(const std::string& path);
    // Forgets the slot (the file was moved into place or removed by its owner). -1 is ignored.
    static void Remove(int slot);
};

// Registers a path for the lifetime of the object.
class ExitCleanupEntry {
public:
    ExitCleanupEntry() = default;
    explicit ExitCleanupEntry(const std::string& path) : slot_(ExitCleanup::Add(path)) {}
    ~ExitCleanupEntry() { ExitCleanup::Remove(slot_); }
    ExitCleanupEntry(const ExitCleanupEntry&) = delete;
    ExitCleanupEntry& operator=(const ExitCleanupEntry&) = delete;
    void Reset(const std::string& path = {}) {
        ExitCleanup::Remove(slot_);
        slot_ = path.empty() ? -1 : ExitCleanup::Add(path);
    }

private:
    int slot_ = -1;
};

} // namespace orbi::base
