#pragma once
// Turns a panorama direction, given as a polar angle theta and a column angle lambda around an
// axis at right angles to the lens, into the angle alpha off the lens axis and the direction phi
// around it, the way both lens layouts with a horizontal axis compute it. Internal.

#include <cmath>
#include <cstdint>
#include <cstring>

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

// atan(t) / t as a series in t^2 = t - t^3/3 + t^5/5 - ... up to t^23, divided by t (|t| <= 0.4143:
// error below 1e-10). Shared by both forms below, so they compute the same bits.
inline double AtanSeries(double t2) {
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
    return p * t2 + 1.0;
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
    const double p = AtanSeries(t2);
    double a = base + t * p;
    if (swap) {
        a = kPi / 2 - a;
    }
    if (x < 0) {
        a = kPi - a;
    }
    return y < 0 ? -a : a;
}

// FastAtan2 without branches, for loops the compiler turns into vector code: the same operations
// on the same values, so the results are the same bits, except that (0, 0) gives 0 (callers that can
// meet it check for it and use FastAtan2 there).
// The first part of FastAtan2Select: the angle of (|x|, |y|) in [0, pi/2], before the signs of x and
// y place it. FastAtan2Select(y, x) is FromFirstQuadrant(FirstQuadrantAtan(|x|, |y|), y, x).
inline double FirstQuadrantAtan(double ax, double ay) {
    const bool swap = ay > ax;
    const double num = swap ? ax : ay;
    double den = swap ? ay : ax;
    den = den == 0.0 ? 1.0 : den;
    double t = num / den;
    constexpr double kTanPi8 = 0.41421356237309503;
    const bool reduce = t > kTanPi8;
    const double reduced = (t - 1.0) / (t + 1.0);
    t = reduce ? reduced : t;
    const double base = reduce ? kPi / 4 : 0.0;
    const double t2 = t * t;
    const double p = AtanSeries(t2);
    const double a = base + t * p;
    return swap ? kPi / 2 - a : a;
}

inline double FromFirstQuadrant(double a, double y, double x) {
    a = x < 0 ? kPi - a : a;
    return y < 0 ? -a : a;
}

inline double FastAtan2Select(double y, double x) {
    return FromFirstQuadrant(FirstQuadrantAtan(std::fabs(x), std::fabs(y)), y, x);
}

// Sine and cosine of an angle of moderate size (|v| up to a few thousand radians) to within an
// ulp or two, without branches: reduction by pi/2 in two parts and the classic minimax
// polynomials on [-pi/4, pi/4]. The table builders evaluate it in loops the compiler vectorises;
// NaN gives NaN.
inline void SinCosSelect(double v, double* sinOut, double* cosOut) {
    constexpr double kTwoOverPi = 6.36619772367581382433e-01;
    constexpr double kPio2Hi = 1.57079632673412561417e+00; // first 33 bits of pi/2
    constexpr double kPio2Lo = 6.07710050650619224932e-11; // pi/2 - kPio2Hi
    constexpr double kRound = 6755399441055744.0;          // 1.5 * 2^52: adding it rounds to an integer
    const double k = (v * kTwoOverPi + kRound) - kRound;
    const double r = (v - k * kPio2Hi) - k * kPio2Lo;
    const double z = r * r;
    const double s =
        r + r * z *
                (-1.66666666666666324348e-01 +
                 z * (8.33333333332248946124e-03 +
                      z * (-1.98412698298579493134e-04 +
                           z * (2.75573137070700676789e-06 +
                                z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)))));
    const double c =
        1.0 - 0.5 * z +
        z * z *
            (4.16666666666666019037e-02 +
             z * (-1.38888888888741095749e-03 +
                  z * (2.48015872894767294178e-05 +
                       z * (-2.75573143513906633035e-07 +
                            z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
    // Quadrant k mod 4, kept in doubles so that the selects stay in vector registers.
    const double q = k - 4.0 * std::floor(k * 0.25);
    const bool odd = q == 1.0 || q == 3.0;
    const double sq = odd ? c : s;
    const double cq = odd ? s : c;
    *sinOut = q >= 2.0 ? -sq : sq;
    *cosOut = q == 1.0 || q == 2.0 ? -cq : cq;
}

// acos(x) for x in [-1, 1] without branches, for loops the compiler turns into vector code: the
// classic rational approximation (within an ulp of the C library's, which it matches exactly at
// -1, 0 and 1).
inline double AcosSelect(double x) {
    constexpr double kPiHi = 3.14159265358979311600e+00;
    constexpr double kPio2Hi = 1.57079632679489655800e+00, kPio2Lo = 6.12323399573676603587e-17;
    const double ax = std::fabs(x);
    const bool small = ax < 0.5;
    const double z = small ? x * x : (1.0 - ax) * 0.5;
    const double p =
        z * (1.66666666666666657415e-01 +
             z * (-3.25565818622400915405e-01 +
                  z * (2.01212532134862925881e-01 +
                       z * (-4.00555345006794114027e-02 +
                            z * (7.91534994289814532176e-04 + z * 3.47933107596021167570e-05)))));
    const double q = 1.0 + z * (-2.40339491173441421878e+00 +
                                z * (2.02094576023350569471e+00 +
                                     z * (-6.88283971605453293030e-01 + z * 7.70381505559019352791e-02)));
    const double r = p / q;
    const double nearZero = kPio2Hi - (x - (kPio2Lo - x * r));
    const double s = std::sqrt(z);
    const double nearMinusOne = kPiHi - 2.0 * (s + (r * s - kPio2Lo));
    // s with its low 32 bits cleared, and the correction that keeps its square exact.
    uint64_t bits;
    std::memcpy(&bits, &s, sizeof bits);
    bits &= 0xffffffff00000000ull;
    double high;
    std::memcpy(&high, &bits, sizeof high);
    const double c = (z - high * high) / (s == 0.0 ? 1.0 : s + high);
    const double nearOne = 2.0 * (high + (r * s + c));
    return small ? nearZero : (x < 0 ? nearMinusOne : nearOne);
}

inline double ClampedSinTheta(double theta) {
    const double s = std::sin(theta);
    return s == 0.0 ? 0.0001 : AwayFromZero(s);
}

} // namespace orbi::detail
