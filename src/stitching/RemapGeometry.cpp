/*
 * Holds the lens-geometry basics: a process-wide switch for the AVX2 kernels, status texts, and
 * parsing and serialising of the single- and double-fisheye lens blocks as little-endian byte
 * layouts. It also holds the two lens functions, which map an off-axis angle to an image radius by
 * five-point Lagrange interpolation over tabulated curves. The parsers reject non-finite or
 * out-of-range values before anything is built from them.
 */
#include "stitching/RemapGeometry.h"

#include "stitching/LensCurves.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace orbi {

namespace {
// Atomic, so the switch may be flipped from one thread while remap threads read it.
std::atomic<bool> gVectorKernelsAllowed{true};
}

void SetRemapVectorKernels(bool allowed) {
    gVectorKernelsAllowed.store(allowed);
}

bool RemapVectorKernels() {
#if defined(__x86_64__) && defined(__GNUC__)
    // The CPU is queried once; after that, only the flag decides. Other targets always run the
    // scalar loops.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && gVectorKernelsAllowed.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

namespace {

float ReadFloatLE(const uint8_t* p) {
    // Bytes are assembled explicitly, so the result does not depend on host byte order; the memcpy
    // reinterprets the bits as a float without aliasing issues.
    const uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                       static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

int32_t ReadInt32LE(const uint8_t* p) {
    const uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                       static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    return static_cast<int32_t>(v);
}

// First of the five consecutive points the interpolation runs through.
int WindowStart(int d, int count) {
    // This keeps the five points inside the table with `d` near the middle. With count 51: d = 0
    // or 1 gives 0; d = 10 gives points 8..12; d = 49 or 50 gives 46..50.
    if (d <= 1) {
        return 0;
    }
    if (d > count - 3) {
        return count - 5;
    }
    return d - 2;
}

// Evaluates the degree-4 polynomial through the five points. The xs must be distinct, or a
// division by zero follows.
template <typename T> T Lagrange5(const T* xs, const T* ys, T x) {
    T sum = 0;
    for (int i = 0; i < 5; ++i) {
        T term = ys[i];
        for (int j = 0; j < 5; ++j) {
            if (j != i) {
                term = term * (x - xs[j]) / (xs[i] - xs[j]);
            }
        }
        sum += term;
    }
    return sum;
}

struct FloatCurve {
    float angle[51];
    float radius[51];
    // A float copy of the model-0 curve, built once by the static in SingleFisheyeLensRadius.
    FloatCurve() {
        for (int i = 0; i < 51; ++i) {
            angle[i] = static_cast<float>(detail::kModel0Angle[i]);
            radius[i] = static_cast<float>(detail::kModel0Radius[i]);
        }
    }
};

} // namespace

const char* RemapStatusText(RemapStatus status) {
    switch (status) {
    case RemapStatus::Ok:
        return "ok";
    case RemapStatus::BadLens:
        return "unusable lens calibration";
    case RemapStatus::BadSize:
        return "image size not supported by the lens geometry";
    case RemapStatus::BadRotation:
        return "rotation must be 0, 90, 180 or 270";
    case RemapStatus::NoMemory:
        return "out of memory";
    }
    // Reached only for values outside the enum.
    return "unknown error";
}

RemapStatus ParseSingleFisheyeLens(const uint8_t* block, size_t size, SingleFisheyeLens* lens) {
    if (block == nullptr || lens == nullptr || size != 28) {
        return RemapStatus::BadLens;
    }
    SingleFisheyeLens l;
    // Only bytes 16..27 are read; the first 16 bytes of the block are ignored.
    l.centreX = ReadFloatLE(block + 16);
    l.centreY = ReadFloatLE(block + 20);
    l.radius = ReadFloatLE(block + 24);
    // The `!(radius > 0)` form also rejects NaN.
    if (!std::isfinite(l.centreX) || !std::isfinite(l.centreY) || !std::isfinite(l.radius) ||
        !(l.radius > 0) || std::fabs(l.centreX) > 1e6f || std::fabs(l.centreY) > 1e6f || l.radius > 1e6f) {
        return RemapStatus::BadLens;
    }
    *lens = l;
    return RemapStatus::Ok;
}

RemapStatus ParseDoubleFisheyeLens(const uint8_t* block, size_t size, DoubleFisheyeLens* lens) {
    if (block == nullptr || lens == nullptr || (size != 1652 && size != 1656)) {
        return RemapStatus::BadLens;
    }
    DoubleFisheyeLens l;
    l.fieldOfView = ReadFloatLE(block + 0x0C);
    l.model = ReadInt32LE(block + 0x10);
    l.centre1X = ReadFloatLE(block + 0x14);
    l.centre1Y = ReadFloatLE(block + 0x18);
    l.radius1 = ReadFloatLE(block + 0x1C);
    l.centre2X = ReadFloatLE(block + 0x20);
    l.centre2Y = ReadFloatLE(block + 0x24);
    l.radius2 = ReadFloatLE(block + 0x28);
    l.baseGain = ReadFloatLE(block + 0x2C);
    l.segmentCount = ReadInt32LE(block + 0x30);
    // segmentsA spans 0x34..0x353 (50 × 16 = 800 bytes) and segmentsB 0x354..0x673, ending at byte
    // 1652. The extra 4 bytes of a 1656-byte block are never read.
    for (int i = 0; i < 50; ++i) {
        for (int k = 0; k < 4; ++k) {
            l.segmentsA[i][k] = ReadFloatLE(block + 0x34 + 16 * i + 4 * k);
            l.segmentsB[i][k] = ReadFloatLE(block + 0x354 + 16 * i + 4 * k);
        }
    }
    const float values[] = {l.centre1X, l.centre1Y, l.radius1, l.centre2X, l.centre2Y, l.radius2, l.baseGain};
    for (float v : values) {
        if (!std::isfinite(v) || std::fabs(v) > 1e6f) {
            return RemapStatus::BadLens;
        }
    }
    // `model` is not checked here; the lens functions treat any value other than 0 or 1 as 2.
    if (!(l.fieldOfView > 180.0f && l.fieldOfView < 360.0f) || !(l.radius1 > 0) || !(l.radius2 > 0) ||
        !(l.baseGain > 0) || l.segmentCount < 0 || l.segmentCount > 50) {
        return RemapStatus::BadLens;
    }
    // All 50 segments are read, but only the first segmentCount are checked or used.
    for (int i = 0; i < l.segmentCount; ++i) {
        for (int k = 0; k < 4; ++k) {
            if (!std::isfinite(l.segmentsA[i][k]) || !std::isfinite(l.segmentsB[i][k])) {
                return RemapStatus::BadLens;
            }
        }
    }
    *lens = l;
    return RemapStatus::Ok;
}

namespace {

void PutFloat(std::vector<uint8_t>& out, size_t at, float f) {
    uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

void PutInt(std::vector<uint8_t>& out, size_t at, int32_t i32) {
    const uint32_t v = static_cast<uint32_t>(i32);
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

} // namespace

std::vector<uint8_t> SerializeSingleFisheyeLens(const SingleFisheyeLens& lens) {
    // Zero-filled, so the bytes the parser skips come out as zero. Parsing the result gives back
    // the same values.
    std::vector<uint8_t> out(28, 0);
    PutFloat(out, 16, lens.centreX);
    PutFloat(out, 20, lens.centreY);
    PutFloat(out, 24, lens.radius);
    return out;
}

std::vector<uint8_t> SerializeDoubleFisheyeLens(const DoubleFisheyeLens& lens) {
    std::vector<uint8_t> out(1652, 0);
    PutFloat(out, 0x0C, lens.fieldOfView);
    PutInt(out, 0x10, lens.model);
    PutFloat(out, 0x14, lens.centre1X);
    PutFloat(out, 0x18, lens.centre1Y);
    PutFloat(out, 0x1C, lens.radius1);
    PutFloat(out, 0x20, lens.centre2X);
    PutFloat(out, 0x24, lens.centre2Y);
    PutFloat(out, 0x28, lens.radius2);
    PutFloat(out, 0x2C, lens.baseGain);
    PutInt(out, 0x30, lens.segmentCount);
    for (int i = 0; i < 50; ++i) {
        for (int k = 0; k < 4; ++k) {
            PutFloat(out, 0x34 + 16 * i + 4 * k, lens.segmentsA[i][k]);
            PutFloat(out, 0x354 + 16 * i + 4 * k, lens.segmentsB[i][k]);
        }
    }
    return out;
}

float SingleFisheyeLensRadius(float angle, float scale) {
    static const FloatCurve curve;
    // The 1e8 sentinel lies beyond any lens circle; the negated test also catches NaN.
    if (!(angle >= 0.0f) || angle > curve.angle[50]) {
        return 100000000.0f;
    }
    int d = 0;
    // A linear search finds the last tabulated angle not above `angle`. At exactly the last angle,
    // d = 50 and the window is 46..50.
    while (d + 1 < 51 && curve.angle[d + 1] <= angle) {
        ++d;
    }
    const int s = WindowStart(d, 51);
    return Lagrange5<float>(curve.angle + s, curve.radius + s, angle) * scale;
}

double DoubleFisheyeLensRadius(double angle, int model, double scale) {
    // No upper bound is applied: past the last point, the last window is extrapolated.
    if (angle < 0.0) {
        return 0.0;
    }
    // Model 0 has its own angle table; models 1 and 2 share one, with model 1 using only its first
    // 47 points.
    const double* angles = model == 0 ? detail::kModel0Angle : detail::kModel12Angle;
    const double* radii =
        model == 0 ? detail::kModel0Radius : (model == 1 ? detail::kModel1Radius : detail::kModel2Radius);
    const int count = model == 1 ? 47 : 51;
    int d = 0;
    while (d + 1 < count && angles[d + 1] <= angle) {
        ++d;
    }
    const int s = WindowStart(d, count);
    return Lagrange5<double>(angles + s, radii + s, angle) * scale;
}

} // namespace orbi
