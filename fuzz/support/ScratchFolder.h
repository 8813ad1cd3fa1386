#pragma once
// A private folder for fuzz targets that must go through files: created once per process in
// memory-backed storage when there is some (/dev/shm), else in $TMPDIR or /tmp, and removed with
// whatever is left in it when the process ends.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace orbi::fuzz {

class ScratchFolder {
public:
    // The process's folder; aborts when none can be made (a fuzz run without it would prove nothing).
    static const std::string& Path() {
        static ScratchFolder folder;
        return folder.path_;
    }

    // Names of the entries in the folder, sorted.
    static std::vector<std::string> Entries() {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(Path(), ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Removes every entry, so the next input starts from an empty folder.
    static void Clear() {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(Path(), ec))
            std::filesystem::remove_all(e.path(), ec);
    }

private:
    ScratchFolder() {
        std::string base = "/dev/shm";
        std::error_code ec;
        if (!std::filesystem::is_directory(base, ec)) {
            const char* tmp = std::getenv("TMPDIR");
            base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
        }
        std::string pattern = base + "/orbi-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

    std::string path_;
};

} // namespace orbi::fuzz
