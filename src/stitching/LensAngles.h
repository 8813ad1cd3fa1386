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

// atan2(y, x) in (-pi, pi] to about 1e-9 rad: an odd polynomial after reducing the argument to
// |t| <= tan(pi/8). Used where the angle only picks a sample of a smooth curve.
inline double FastAtan2(double y, double x) {
    const double ax = std::fabs(x), ay = std::fabs(y);
    if (ax == 0.0 && ay == 0.0) {
        return std::atan2(y, x);
    }
    const bool swap = ay > ax;
    double t = swap ? ax / ay : ay / ax; // 0..1
    double base = 0.0;
    constexpr double kTanPi8 = 0.41421356237309503;
    if (t > kTanPi8) {
        t = (t - 1.0) / (t + 1.0);
        base = kPi / 4;
    }
    const double t2 = t * t;
    // atan(t) = t - t^3/3 + t^5/5 - ... up to t^23 (|t| <= 0.4143: error below 1e-10).
    double p = -1.0 / 23;
    p = p * t2 + 1.0 / 21;
    p = p * t2 - 1.0 / 19;
    p = p * t2 + 1.0 / 17;
    p = p * t2 - 1.0 / 15;
    p = p * t2 + 1.0 / 13;
    p = p * t2 - 1.0 / 11;
    p = p * t2 + 1.0 / 9;
    p = p * t2 - 1.0 / 7;
    p = p * t2 + 1.0 / 5;
    p = p * t2 - 1.0 / 3;
    p = p * t2 + 1.0;
    double a = base + t * p;
    if (swap) {
        a = kPi / 2 - a;
    }
    if (x < 0) {
        a = kPi - a;
    }
    return y < 0 ? -a : a;
}

inline double ClampedSinTheta(double theta) {
    const double s = std::sin(theta);
    return s == 0.0 ? 0.0001 : AwayFromZero(s);
}

} // namespace orbi::detail
