#pragma once
// Writing the seed inputs that each subsystem's seed program generates: one folder per fuzz target
// under the folder named on the command line.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace orbi::fuzz {

using Bytes = std::vector<std::uint8_t>;

inline Bytes BytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Collects seeds and reports whether every one was written.
class SeedFolder {
public:
    SeedFolder(const std::filesystem::path& root, const std::string& target) : dir_(root / target) {
        std::error_code ec;
        std::filesystem::create_directories(dir_, ec);
        ok_ = !ec;
    }
    void Add(const std::string& name, const Bytes& bytes) {
        std::FILE* f = std::fopen((dir_ / name).c_str(), "wb");
        if (f == nullptr) {
            ok_ = false;
            return;
        }
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        ok_ = (std::fclose(f) == 0) && written && ok_;
    }
    void Add(const std::string& name, const std::string& text) { Add(name, BytesOf(text)); }
    bool ok() const { return ok_; }
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    bool ok_ = true;
};

// The usual main of a seed program: usage text on a wrong call, exit status 1 when a seed could not
// be written.
inline int SeedUsage(const char* program) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", program);
    return 2;
}

} // namespace orbi::fuzz
