#pragma once
// Random-access byte sources for the carrier walks: a file opened read-only in binary mode, or a
// caller-owned memory buffer. Internal to the calibration library.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace orbi {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads exactly n bytes at offset; false (nothing promised about `out`) when any of them lies
    // past the end or the read fails.
    [[nodiscard]] virtual bool ReadAt(std::uint64_t offset, void* out, std::size_t n) = 0;
    [[nodiscard]] virtual std::uint64_t Size() const = 0;
};

class MemoryByteSource final : public ByteSource {
public:
    MemoryByteSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool ReadAt(std::uint64_t offset, void* out, std::size_t n) override;
    std::uint64_t Size() const override { return size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

class FileByteSource final : public ByteSource {
public:
    // Opens `path`; Ok() tells whether it worked. The size is taken once at open.
    explicit FileByteSource(const std::string& path);
    [[nodiscard]] bool Ok() const { return file_ != nullptr; }
    bool ReadAt(std::uint64_t offset, void* out, std::size_t n) override;
    std::uint64_t Size() const override { return size_; }

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
    std::uint64_t size_ = 0;
};

} // namespace orbi
