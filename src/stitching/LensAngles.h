#pragma once
// Turns a panorama direction, given as a polar angle theta and a column angle lambda around an
// axis at right angles to the lens, into the angle alpha off the lens axis and the direction phi
// around it, the way both lens layouts with a horizontal axis compute it. Internal.

#include <cmath>

namespace orbi::detail {

constexpr double kPi = 3.14159265358979323846;

// Tiny magnitudes are pushed away from zero so the divisions below stay finite; an exact zero
// stays zero.
inline double AwayFromZero(double v) {
    if (v != 0.0 && std::fabs(v) < 0.0001) {
        return v < 0 ? -0.0001 : 0.0001;
    }
    return v;
}

// sinTheta must already be pushed away from zero (zero becomes +0.0001); sinLambda/cosLambda are
// the column's values after AwayFromZero. phi comes out in [-pi, pi).
inline void AxisAngles(double sinTheta, double cosTheta, double sinLambda, double cosLambda, double* alpha,
                       double* phi) {
    const double b = sinTheta * sinLambda;
    *alpha = std::acos(sinTheta * cosLambda);
    const double m = std::sqrt(cosTheta * cosTheta + b * b);
    double p = std::asin(cosTheta / m);
    if (b < 0) {
        p = kPi - p;
    } else if (b > 0 && cosTheta < 0) {
        p += 2.0 * kPi;
    }
    if (p >= kPi) {
        p -= 2.0 * kPi;
    }
    *phi = p;
}

inline double ClampedSinTheta(double theta) {
    const double s = std::sin(theta);
    return s == 0.0 ? 0.0001 : AwayFromZero(s);
}

} // namespace orbi::detail
