#include "stitching/FastLensCurve.h"

#include "stitching/LensCurves.h"

#include <algorithm>

namespace orbi::detail {

template <typename T>
FastLensCurve<T>::FastLensCurve(const double* angles, const double* radii, int count, T below,
                                bool refuseAbove, T above)
    : count_(count), below_(below), refuseAbove_(refuseAbove), above_(above) {
    angle_.resize(count);
    std::vector<T> radius(count);
    for (int i = 0; i < count; ++i) {
        angle_[i] = static_cast<T>(angles[i]);
        radius[i] = static_cast<T>(radii[i]);
    }
    step_ = angle_[1] - angle_[0];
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
    int d = estimate < static_cast<T>(count_ - 1) ? static_cast<int>(estimate) : count_ - 1;
    d = std::clamp(d, 0, count_ - 1);
    while (d > 0 && angle_[d] > angle) {
        --d;
    }
    while (d + 1 < count_ && angle_[d + 1] <= angle) {
        ++d;
    }
    const int s = d <= 1 ? 0 : (d > count_ - 3 ? count_ - 5 : d - 2);
    const Window& win = windows_[s];
    const T d0 = angle - win.x[0], d1 = angle - win.x[1], d2 = angle - win.x[2], d3 = angle - win.x[3],
            d4 = angle - win.x[4];
    const T p01 = d0 * d1, p34 = d3 * d4;
    return win.w[0] * (d1 * d2 * p34) + win.w[1] * (d0 * d2 * p34) + win.w[2] * (p01 * p34) +
           win.w[3] * (p01 * d2 * d4) + win.w[4] * (p01 * d2 * d3);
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
