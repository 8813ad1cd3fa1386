/*
 * Computes plane offsets, pitches and total size for either pixel layout without allocating. The
 * fields change only when every plane fits in 32 bits.
 */
#include "render/VoutFrameBuffer.h"

namespace {
uint64_t Align32(uint64_t v) {
    return (v + 31u) & ~uint64_t{31u};
}
} // namespace

bool VoutFrameBuffer::Layout(FrameChroma layout, uint32_t w, uint32_t h) {
    if (w == 0 || h == 0)
        return false;
    std::array<uint64_t, 3> pitch{};
    std::array<uint64_t, 3> rows{};
    int count = 1;
    if (layout == FrameChroma::I420) {
        count = 3;
        // Example, 962 x 541 in I420: Y' has pitch 992 and 541 rows. Cb and Cr have pitch 512 (481
        // rounded up to 32) and 271 rows, giving offsets 0, 536672 and 675424 and a size of
        // 814176.
        pitch = {Align32(w), Align32((uint64_t{w} + 1) / 2), Align32((uint64_t{w} + 1) / 2)};
        rows = {h, (uint64_t{h} + 1) / 2, (uint64_t{h} + 1) / 2};
    } else {
        pitch[0] = uint64_t{w} * kBytesPerPixel;
        rows[0] = h;
    }
    std::array<FramePlane, 3> out{};
    uint64_t total = 0;
    for (int i = 0; i < count; ++i) {
        const uint64_t bytes = pitch[static_cast<size_t>(i)] * rows[static_cast<size_t>(i)];
        // The sum is checked before any value is narrowed to 32 bits, and a failure leaves the
        // previous layout in place.
        if (total + bytes > UINT32_MAX)
            return false;
        out[static_cast<size_t>(i)] = {static_cast<uint32_t>(total),
                                       static_cast<uint32_t>(pitch[static_cast<size_t>(i)]),
                                       static_cast<uint32_t>(rows[static_cast<size_t>(i)])};
        total += bytes;
    }
    chroma = layout;
    planes = out;
    width = w;
    height = h;
    size = static_cast<uint32_t>(total);
    return true;
}
