/*
 * Walks the box structure of an MP4 through a ByteSource and copies the payload of one box.
 * Walker::Run iterates over the top-level boxes. Handle descends into moov and trak through
 * WalkContainer, bounded by kMaxContainerDepth, and decides what to capture. In UserData mode it
 * captures the body of a udta or udat box; in Spherical mode, the body after a uuid box's 16-byte
 * identifier when that identifier equals kSphericalUuid. Capture stores into the walker's result
 * and sets captured_any_, which Run checks after each top-level box. WalkMp4 hands the result to
 * the caller only when the walk succeeds.
 */
#include "calibration/Mp4BoxWalk.h"

#include <cstring>

namespace orbi {

namespace {

constexpr std::uint8_t kSphericalUuid[16] = {0xFF, 0xCC, 0x82, 0x63, 0xF8, 0x55, 0x4A, 0x93,
                                             0x88, 0x14, 0x58, 0x7A, 0x02, 0x52, 0x1F, 0xDD};

std::uint32_t BigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint64_t BigEndian64(const std::uint8_t* p) {
    return (std::uint64_t{BigEndian32(p)} << 32) | BigEndian32(p + 4);
}

bool TypeIs(const std::uint8_t* type, const char* name) {
    return std::memcmp(type, name, 4) == 0;
}

enum class Step { Continue, EndContainer, Fail };

class Walker {
public:
    Walker(ByteSource& source, Mp4WalkMode mode, std::vector<std::uint8_t>& captured)
        : source_(source), mode_(mode), captured_(captured) {}

    bool Run() {
        // An empty source has no boxes, so the walk fails at once.
        const std::uint64_t fileSize = source_.Size();
        if (fileSize == 0)
            return false;
        std::uint64_t pos = 0;
        while (pos < fileSize) {
            std::uint8_t header[8];
            if (!source_.ReadAt(pos, header, sizeof header))
                return false;
            std::uint64_t size = BigEndian32(header);
            // Only a top-level mdat may use the 64-bit size form, where size 1 means the real size
            // follows the header. An mdat is never passed to Handle, and any other box with size 1
            // fails the size < 8 test.
            if (TypeIs(header + 4, "mdat") && size == 1) {
                std::uint8_t large[8];
                if (!source_.ReadAt(pos + 8, large, sizeof large))
                    return false;
                size = BigEndian64(large);
                if (size < 16)
                    return false;
            } else {
                // A size of 0 ("to the end of the file") or below the header would stall the walk.
                if (size < 8)
                    return false;
                if (Handle(pos, size, header + 4, 0) == Step::Fail)
                    return false;
                if (captured_any_)
                    return true;
            }
            // Each box must fit in what remains of the source; comparing against fileSize - pos
            // avoids overflowing pos + size.
            if (size > fileSize - pos)
                return false;
            pos += size;
        }
        // Reaching the end of the boxes without a capture counts as failure.
        return false;
    }

private:
    // Handles the box at `start` of `size` bytes (header included).
    Step Handle(std::uint64_t start, std::uint64_t size, const std::uint8_t* type, int depth) {
        if (TypeIs(type, "moov") || TypeIs(type, "trak"))
            return WalkContainer(start, size, depth + 1);
        if (TypeIs(type, "udta") || TypeIs(type, "udat")) {
            // In both modes a user-data box returns EndContainer, which stops the enclosing
            // container's loop. Only UserData mode copies the body after its 8-byte header.
            if (mode_ == Mp4WalkMode::UserData && !Capture(start + 8, size - 8))
                return Step::Fail;
            return Step::EndContainer;
        }
        // 24 bytes cover the 8-byte header plus the 16-byte identifier.
        if (mode_ == Mp4WalkMode::Spherical && TypeIs(type, "uuid") && size >= 24) {
            std::uint8_t uuid[16];
            if (!source_.ReadAt(start + 8, uuid, sizeof uuid))
                return Step::Fail;
            if (std::memcmp(uuid, kSphericalUuid, sizeof uuid) == 0 && !Capture(start + 24, size - 24))
                return Step::Fail;
        }
        return Step::Continue;
    }

    Step WalkContainer(std::uint64_t start, std::uint64_t size, int depth) {
        if (depth > kMaxContainerDepth)
            return Step::Fail;
        const std::uint64_t end = start + size;
        std::uint64_t pos = start + 8;
        while (pos < end) {
            if (end - pos < 8)
                return Step::Fail;
            std::uint8_t header[8];
            if (!source_.ReadAt(pos, header, sizeof header))
                return Step::Fail;
            std::uint64_t childSize = BigEndian32(header);
            // A child that claims more than its parent has left is trimmed to the parent's end
            // rather than refused.
            if (childSize > end - pos)
                childSize = end - pos;
            // Sizes 0 to 7 are refused, including 0, which would otherwise never advance pos.
            if (childSize < 8)
                return Step::Fail;
            const Step step = Handle(pos, childSize, header + 4, depth);
            if (step == Step::Fail)
                return Step::Fail;
            // The break ends only this container, and its parent continues with its next child. In
            // UserData mode, a later user-data box therefore replaces an earlier capture. In
            // Spherical mode, captured_any_ breaks every level.
            if (step == Step::EndContainer || (mode_ == Mp4WalkMode::Spherical && captured_any_))
                break;
            pos += childSize;
        }
        return Step::Continue;
    }

    bool Capture(std::uint64_t offset, std::uint64_t n) {
        // Bounded by the source before allocating, so a forged size cannot ask for gigabytes.
        if (offset > source_.Size() || n > source_.Size() - offset)
            return false;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
        if (!source_.ReadAt(offset, bytes.data(), bytes.size()))
            return false;
        // Replaces any earlier capture.
        captured_ = std::move(bytes);
        captured_any_ = true;
        return true;
    }

    ByteSource& source_;
    Mp4WalkMode mode_;
    std::vector<std::uint8_t>& captured_;
    bool captured_any_ = false;
};

} // namespace

bool WalkMp4(ByteSource& source, Mp4WalkMode mode, std::vector<std::uint8_t>& captured) {
    // The walker writes into a local vector, so a failed walk leaves the caller's vector
    // untouched.
    std::vector<std::uint8_t> result;
    Walker walker(source, mode, result);
    if (!walker.Run())
        return false;
    captured = std::move(result);
    return true;
}

} // namespace orbi
