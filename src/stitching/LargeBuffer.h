#pragma once
// Large working buffers (lens tables, frame maps, lens images of tens of megabytes) are touched once
// right after their allocation; with 4 KiB pages that costs one page fault per page, a large share
// of a table build. ReserveLarge asks the kernel for transparent huge pages on the buffer before the
// first touch (Linux, where the system allows them on request; elsewhere, or when refused, a plain
// reserve).
//
// Threads: as for the vector itself.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace orbi {

// Reserves room for `count` elements of `v` (which must not hold more yet) and advises huge pages
// on it; the caller then resizes or assigns. Returns nothing: the advice is only a hint.
template <typename T, typename A> void ReserveLarge(std::vector<T, A>& v, size_t count) {
    v.reserve(count);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(v.data()) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(v.data()) + count * sizeof(T)) & ~(kHuge - 1);
    if (count * sizeof(T) >= 2 * kHuge && end > begin)
        (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

// An allocator whose resize() leaves new elements of trivial types uninitialised: for tables and
// images that are written whole before anything reads them, so that growing one does not write
// tens of megabytes of zeros first.
template <typename T> struct UninitialisedAllocator : std::allocator<T> {
    template <typename U> struct rebind { using other = UninitialisedAllocator<U>; };
    UninitialisedAllocator() = default;
    template <typename U> UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <typename U> void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// A vector on that allocator.
template <typename T> using UninitialisedVector = std::vector<T, UninitialisedAllocator<T>>;

} // namespace orbi
