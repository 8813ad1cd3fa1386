#pragma once
// Radial lens curves: 51 samples (theta_k, rho_k), theta from the lens axis in radians, rho the
// image radius in arbitrary units, interpolated with five-point Lagrange polynomials.

#include <array>
#include <cstddef>

namespace orbi {

constexpr std::size_t kLensCurveSamples = 51;
constexpr int kLensCurveCount = 3;

// Sample tables of curve 0, 1, 2 (theta in radians, double precision).
const std::array<double, kLensCurveSamples>& LensCurveTheta(int curve);
const std::array<double, kLensCurveSamples>& LensCurveRho(int curve);

// rho(theta) * scale in double precision. theta < 0 gives 0; angles beyond the last sample are
// extrapolated with the last window. `curve` must be 0, 1 or 2 (anything else returns 0).
[[nodiscard]] double LensCurve(int curve, double theta, double scale);

// The same for curve 0 with every table value and operation in single precision (the
// single-fisheye model).
[[nodiscard]] float LensCurveSingle(float theta, float scale);

} // namespace orbi
