#pragma once
// The table builders' row loops also come compiled for AVX-512 (eight doubles or sixteen floats a
// step) where the CPU has it. Those builds must give the AVX2 and plain builds' bits: the library is
// compiled without contracting multiply-adds into fused ones (AVX-512 brings FMA with it), so the
// wider loops do the same operations in the same order. Internal to the stitching library.
//
// Threads: pure functions.

#include "stitching/RemapGeometry.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define ORBI_WIDE_VECTORS 1
#define ORBI_TARGET_AVX512                                                                                   \
    __attribute__((target("avx512f,avx512vl,avx512dq,avx512bw,prefer-vector-width=512")))
#endif

namespace orbi::detail {

// Whether the AVX-512 builds are in use: the vector kernels are allowed (RemapVectorKernels) and
// the CPU has AVX-512 F, VL, DQ and BW.
inline bool WideVectorKernels() {
#ifdef ORBI_WIDE_VECTORS
    static const bool cpu = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                            __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
    return cpu && RemapVectorKernels();
#else
    return false;
#endif
}

} // namespace orbi::detail
