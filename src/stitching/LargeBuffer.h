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

namespace detail {
// Blocks from this size on are mapped on their own, on huge pages (Linux).
constexpr size_t kLargeBlock = size_t{4} << 20;
constexpr size_t kHugePage = size_t{2} << 20;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
// The C library serves a block below its mapping threshold (which moves up to 32 MB as large
// blocks are freed) from its heap, in pages faulted in one by one however they are advised: a 4 KB
// page costs a trap into the kernel where a 2 MB one does. So a long-lived large block is mapped
// here, 2 MB aligned, and advised before use.
inline void* MapLarge(size_t bytes) {
    const size_t size = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    void* raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const uintptr_t begin = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (begin + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > begin) {
        (void)::munmap(raw, aligned - begin);
    }
    const uintptr_t end = begin + size + kHugePage;
    if (end > aligned + size) {
        (void)::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    }
    (void)::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}
inline void UnmapLarge(void* p, size_t bytes) {
    (void)::munmap(p, (bytes + kHugePage - 1) & ~(kHugePage - 1));
}
#endif
} // namespace detail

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

// The same for long-lived blocks such as lens tables kept from photo to photo: blocks of
// detail::kLargeBlock bytes or more are mapped on huge pages of their own (see detail::MapLarge)
// instead of coming from the C library. Short-lived buffers stay with the C library, which hands
// a freed block to the next request of its size without faulting it in again.
template <typename T> struct MappedAllocator : UninitialisedAllocator<T> {
    template <typename U> struct rebind { using other = MappedAllocator<U>; };
    MappedAllocator() = default;
    template <typename U> MappedAllocator(const MappedAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        if (n >= detail::kLargeBlock / sizeof(T)) {
            if (n > static_cast<size_t>(-1) / 2 / sizeof(T)) {
                throw std::bad_alloc();
            }
            return static_cast<T*>(detail::MapLarge(n * sizeof(T)));
        }
#endif
        return std::allocator<T>::allocate(n);
    }
    void deallocate(T* p, size_t n) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        if (n >= detail::kLargeBlock / sizeof(T)) {
            detail::UnmapLarge(p, n * sizeof(T));
            return;
        }
#endif
        std::allocator<T>::deallocate(p, n);
    }
};
template <typename T> using MappedVector = std::vector<T, MappedAllocator<T>>;

} // namespace orbi
