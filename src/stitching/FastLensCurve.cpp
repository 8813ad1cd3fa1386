#include "stitching/FastLensCurve.h"

#include "stitching/LensCurves.h"
#include "stitching/RemapGeometry.h"
#include "stitching/WideVectors.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orbi::detail {

namespace {

// The first point of the window of the angle t (>= 0): from d, any index in 0..count-1, to the
// largest point at or below t, and the five points around it that stay inside the table.
template <typename T> int WindowFrom(const T* angle, int count, int d, T t) {
    while (d > 0 && angle[d] > t) {
        --d;
    }
    while (d + 1 < count && angle[d + 1] <= t) {
        ++d;
    }
    return d <= 1 ? 0 : (d > count - 3 ? count - 5 : d - 2);
}

} // namespace

template <typename T>
FastLensCurve<T>::FastLensCurve(const double* angles, const double* radii, int count, T below,
                                bool refuseAbove, T above)
    : count_(count), below_(below), refuseAbove_(refuseAbove), above_(above) {
    angle_.resize(count + 1);
    std::vector<T> radius(count);
    for (int i = 0; i < count; ++i) {
        angle_[i] = static_cast<T>(angles[i]);
        radius[i] = static_cast<T>(radii[i]);
    }
    angle_[count] = std::numeric_limits<T>::infinity();
    step_ = angle_[1] - angle_[0];
    for (int i = 0; i < count; ++i) {
        uniform_ = uniform_ && angle_[0] == 0 && std::fabs(angle_[i] - static_cast<T>(i) * step_) < step_ / 4;
    }
    // How far Evaluate's estimate a * inverseStep_ can be from the window it stands for: the table's
    // angles stray from i * step by at most `stray`, and the estimate carries the rounding of the
    // inverse and of the product (each half an ulp, relative); a fraction of an estimate farther than
    // `margin_` from a whole number then lies on the same side of the table angle as the angle itself.
    // Twice the bound, and never below a few ulps of the largest estimate.
    inverseStep_ = static_cast<T>(1) / step_;
    double stray = 0;
    for (int i = 0; i < count; ++i) {
        stray = std::max(stray, std::fabs(static_cast<double>(angle_[i]) - i * static_cast<double>(step_)));
    }
    const double unit = std::numeric_limits<T>::epsilon();
    margin_ = static_cast<T>(2.0 * (stray / static_cast<double>(step_) + 4.0 * unit * count) + 1e-12);
    windows_.resize(count - 4);
    for (int s = 0; s + 5 <= count; ++s) {
        Window& win = windows_[s];
        for (int i = 0; i < 5; ++i) {
            win.x[i] = angle_[s + i];
            T denom = 1;
            for (int j = 0; j < 5; ++j) {
                if (j != i) {
                    denom *= angle_[s + i] - angle_[s + j];
                }
            }
            win.w[i] = radius[s + i] / denom;
        }
    }
}

template <typename T> T FastLensCurve<T>::operator()(T angle) const {
    if (!(angle >= 0)) {
        return angle < 0 || refuseAbove_ ? below_ : angle; // as the plain functions treat NaN
    }
    if (refuseAbove_ && angle > angle_[count_ - 1]) {
        return above_;
    }
    // d: the largest index with angle[d] <= angle, estimated from the spacing and corrected. The
    // estimate is limited before it becomes an int: a lens can ask for angles far beyond the table.
    const T estimate = angle / step_;
    const int d = estimate < static_cast<T>(count_ - 1) ? static_cast<int>(estimate) : count_ - 1;
    const Window& win = windows_[WindowFrom(angle_.data(), count_, std::clamp(d, 0, count_ - 1), angle)];
    const T d0 = angle - win.x[0], d1 = angle - win.x[1], d2 = angle - win.x[2], d3 = angle - win.x[3],
            d4 = angle - win.x[4];
    const T p01 = d0 * d1, p34 = d3 * d4;
    return win.w[0] * (d1 * d2 * p34) + win.w[1] * (d0 * d2 * p34) + win.w[2] * (p01 * p34) +
           win.w[3] * (p01 * d2 * d4) + win.w[4] * (p01 * d2 * d3);
}

namespace {

// The loops of Evaluate, written with selects instead of branches so that the compiler turns them
// into vector code; the plain, AVX2 and AVX-512 builds run this same source and give the same bits.
// A first pass finds each angle's window. Its point d (the largest with angle[d] <= a) is the whole
// part of a / step unless a lies within `margin` steps of a table angle: the constructor bounds how
// far the table's angles stray from the uniform grid and adds the rounding of the estimate, so
// outside that margin the estimate is exact and needs no look at the table (table lookups per
// lane compile to gathers, which are slow). The rare angles inside the margin are redone one by one
// with the comparisons of operator(). Neighbouring angles of a table row mostly share their
// window, so the polynomial then runs over each run of one window with its points and weights in
// registers, instead of fetching ten values per angle.
template <typename T, typename Window>
inline __attribute__((always_inline)) void
EvaluateLoop(const T* __restrict angle, const Window* __restrict windows, int count, T inverseStep, T margin,
             bool refuseAbove, T belowValue, T aboveValue, const T* __restrict angles, T* __restrict out,
             int n) {
    const T last = angle[count - 1];
    const T top = static_cast<T>(count - 1);
    constexpr int kChunk = 512;
    int window[kChunk];
    int near[kChunk];
    for (int at = 0; at < n; at += kChunk) {
        const int m = n - at < kChunk ? n - at : kChunk;
        const T* in = angles + at;
        T* result = out + at;
        for (int j = 0; j < m; ++j) {
            const T a = in[j];
            const bool below = !(a >= 0);
            const bool above = refuseAbove & (a > last);
            const T t = below | above ? T(0) : a;
            const T estimate = t * inverseStep;
            const T clamped = estimate < top ? estimate : top;
            // Whole and fractional parts in floating point (one conversion to an integer, below).
            const T whole = std::trunc(clamped);
            const T frac = estimate - whole;             // exact: estimate and whole are close
            const T gap = whole < top ? 1 - frac : frac; // past the last angle only the floor counts
            const bool close = (frac < margin) | (gap < margin);
            T first = whole - 2;
            first = first < 0 ? T(0) : first;
            first = first > top - 4 ? top - 4 : first;
            window[j] = below | above ? -1 : static_cast<int>(first); // -1: no polynomial
            near[j] = close & !(below | above) ? 1 : 0;
        }
        int anyNear = 0;
        for (int j = 0; j < m; ++j) {
            anyNear |= near[j];
        }
        if (anyNear != 0) {
            for (int j = 0; j < m; ++j) {
                if (near[j] == 0) {
                    continue;
                }
                const T t = in[j];
                window[j] = WindowFrom(angle, count,
                                       static_cast<int>(t * inverseStep < top ? t * inverseStep : top), t);
            }
        }
        for (int j = 0; j < m;) {
            const int s = window[j];
            // The run of window s: sixteen entries compared at a time while they all match.
            int k = j + 1;
            for (; k + 16 <= m; k += 16) {
                int differ = 0;
                for (int i = 0; i < 16; ++i) {
                    differ |= window[k + i] ^ s;
                }
                if (differ != 0) {
                    break;
                }
            }
            while (k < m && window[k] == s) {
                ++k;
            }
            if (s < 0) {
                for (int i = j; i < k; ++i) {
                    const T a = in[i];
                    const T outside = (a < 0) | refuseAbove ? belowValue : a;
                    result[i] = !(a >= 0) ? outside : aboveValue;
                }
            } else {
                const Window win = windows[s];
                for (int i = j; i < k; ++i) {
                    const T a = in[i];
                    const T d0 = a - win.x[0], d1 = a - win.x[1], d2 = a - win.x[2], d3 = a - win.x[3],
                            d4 = a - win.x[4];
                    const T p01 = d0 * d1, p34 = d3 * d4;
                    result[i] = win.w[0] * (d1 * d2 * p34) + win.w[1] * (d0 * d2 * p34) +
                                win.w[2] * (p01 * p34) + win.w[3] * (p01 * d2 * d4) +
                                win.w[4] * (p01 * d2 * d3);
                }
            }
            j = k;
        }
    }
}

// The loop for each type, plain and for AVX2 (no fused multiply-add there, so the bits are the same).
template <typename T>
void EvaluatePlain(const T* angle, const typename FastLensCurve<T>::Window* windows, int count, T inverseStep,
                   T margin, bool refuseAbove, T belowValue, T aboveValue, const T* angles, T* __restrict out,
                   int n) {
    EvaluateLoop(angle, windows, count, inverseStep, margin, refuseAbove, belowValue, aboveValue, angles, out,
                 n);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void EvaluateAvx2(const double* angle,
                                                  const FastLensCurve<double>::Window* windows, int count,
                                                  double inverseStep, double margin, bool refuseAbove,
                                                  double belowValue, double aboveValue, const double* angles,
                                                  double* __restrict out, int n) {
    EvaluateLoop(angle, windows, count, inverseStep, margin, refuseAbove, belowValue, aboveValue, angles, out,
                 n);
}

__attribute__((target("avx2"))) void EvaluateAvx2(const float* angle,
                                                  const FastLensCurve<float>::Window* windows, int count,
                                                  float inverseStep, float margin, bool refuseAbove,
                                                  float belowValue, float aboveValue, const float* angles,
                                                  float* __restrict out, int n) {
    EvaluateLoop(angle, windows, count, inverseStep, margin, refuseAbove, belowValue, aboveValue, angles, out,
                 n);
}

ORBI_TARGET_AVX512 void EvaluateAvx512(const double* angle, const FastLensCurve<double>::Window* windows,
                                       int count, double inverseStep, double margin, bool refuseAbove,
                                       double belowValue, double aboveValue, const double* angles,
                                       double* __restrict out, int n) {
    EvaluateLoop(angle, windows, count, inverseStep, margin, refuseAbove, belowValue, aboveValue, angles, out,
                 n);
}

ORBI_TARGET_AVX512 void EvaluateAvx512(const float* angle, const FastLensCurve<float>::Window* windows,
                                       int count, float inverseStep, float margin, bool refuseAbove,
                                       float belowValue, float aboveValue, const float* angles,
                                       float* __restrict out, int n) {
    EvaluateLoop(angle, windows, count, inverseStep, margin, refuseAbove, belowValue, aboveValue, angles, out,
                 n);
}
#endif

} // namespace

template <typename T> void FastLensCurve<T>::Evaluate(const T* angles, T* out, int n) const {
    if (!uniform_) {
        for (int j = 0; j < n; ++j) {
            out[j] = (*this)(angles[j]);
        }
        return;
    }
#if defined(__x86_64__) && defined(__GNUC__)
    if (WideVectorKernels()) {
        EvaluateAvx512(angle_.data(), windows_.data(), count_, inverseStep_, margin_, refuseAbove_, below_,
                       above_, angles, out, n);
        return;
    }
    if (RemapVectorKernels()) {
        EvaluateAvx2(angle_.data(), windows_.data(), count_, inverseStep_, margin_, refuseAbove_, below_,
                     above_, angles, out, n);
        return;
    }
#endif
    EvaluatePlain<T>(angle_.data(), windows_.data(), count_, inverseStep_, margin_, refuseAbove_, below_,
                     above_, angles, out, n);
}

template class FastLensCurve<float>;
template class FastLensCurve<double>;

// The curves are built once and never destroyed: a table builder that a stopped job left to finish
// on its own may still read them while the process exits and runs the destructors of statics.
const FastLensCurve<float>& SingleFisheyeCurve() {
    static const FastLensCurve<float>* const curve =
        new FastLensCurve<float>(kModel0Angle, kModel0Radius, 51, 100000000.0f, true, 100000000.0f);
    return *curve;
}

const FastLensCurve<double>& DoubleFisheyeCurve(int model) {
    static const FastLensCurve<double>* const m0 =
        new FastLensCurve<double>(kModel0Angle, kModel0Radius, 51, 0.0, false, 0.0);
    static const FastLensCurve<double>* const m1 =
        new FastLensCurve<double>(kModel12Angle, kModel1Radius, 47, 0.0, false, 0.0);
    static const FastLensCurve<double>* const m2 =
        new FastLensCurve<double>(kModel12Angle, kModel2Radius, 51, 0.0, false, 0.0);
    return model == 0 ? *m0 : (model == 1 ? *m1 : *m2);
}

} // namespace orbi::detail
