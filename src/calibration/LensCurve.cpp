/*
 * Evaluates three sampled lens curves that map an angle from the lens axis to an image radius.
 * Each curve has 51 fixed rho samples in kRho. The matching theta samples are built once on first
 * use, evenly spaced by kStepDegrees and converted to radians. LensCurve interpolates a
 * double-precision curve with a five-point Lagrange polynomial over the window nearest theta and
 * multiplies by scale. LensCurveSingle runs the same template on a float copy of curve 0, so every
 * operation there stays in single precision.
 */
#include "calibration/LensCurve.h"

namespace orbi {

namespace {

constexpr double kPi = 3.14159265358979323846;

constexpr std::array<std::array<double, kLensCurveSamples>, kLensCurveCount> kRho = {{
    {0,         0.03674272, 0.073468,  0.1101584, 0.1467966, 0.1833652, 0.2198468, 0.2562244, 0.2924809,
     0.328599,  0.3645621,  0.4003531, 0.4359555, 0.4713525, 0.5065277, 0.5414646, 0.5761467, 0.6105578,
     0.6446813, 0.6785009,  0.7119999, 0.7451615, 0.7779689, 0.8104046, 0.8424509, 0.8740894, 0.9053012,
     0.9360666, 0.9663648,  0.9961741, 1.025471,  1.054233,  1.082432,  1.110041,  1.137032,  1.163374,
     1.189033,  1.213977,   1.238168,  1.261572,  1.28415,   1.305867,  1.326685,  1.346571,  1.365492,
     1.383422,  1.400337,   1.416221,  1.431063,  1.444861,  1.457619},
    {0,         0.04060486, 0.08119892, 0.1217712, 0.1623103, 0.2028045, 0.243241,  0.2836064, 0.3238863,
     0.3640652, 0.4041263,  0.4440515,  0.4838216, 0.5234157, 0.5628116, 0.6019856, 0.6409124, 0.6795652,
     0.7179155, 0.7559331,  0.7935861,  0.8308408, 0.8676618, 0.9040115, 0.9398507, 0.9751379, 1.00983,
     1.043881,  1.077243,   1.109868,   1.141703,  1.172694,  1.202786,  1.231923,  1.260045,  1.287096,
     1.313016,  1.337749,   1.361243,   1.383448,  1.404324,  1.423837,  1.441962,  1.458688,  1.474015,
     1.487955,  1.500536,   1.511795,   1.521782,  1.530559,  1.538193},
    {0,         0.03888353, 0.07774381, 0.1165576, 0.1553017, 0.1939532, 0.2324892, 0.2708868, 0.3091236,
     0.3471773, 0.3850258,  0.4226473,  0.4600202, 0.4971231, 0.5339349, 0.5704345, 0.6066011, 0.6424138,
     0.6778518, 0.7128941,  0.7475195,  0.7817061, 0.8154319, 0.8486738, 0.8814077, 0.9136083, 0.9452489,
     0.9763008, 1.006733,   1.036513,   1.065605,  1.093971,  1.121568,  1.148352,  1.174277,  1.199292,
     1.223346,  1.246386,   1.268362,   1.289224,  1.308925,  1.327426,  1.344696,  1.360713,  1.375467,
     1.388959,  1.401205,   1.412234,   1.422084,  1.430807,  1.438461},
}};

// Degrees between samples of each curve.
constexpr double kStepDegrees[kLensCurveCount] = {1.9, 2.2, 2.2};

// Sample k of curve c lies at k * step degrees: curve 0 spans 0 to 95 degrees (50 * 1.9), and
// curves 1 and 2 span 0 to 110 degrees (50 * 2.2).
std::array<std::array<double, kLensCurveSamples>, kLensCurveCount> MakeTheta() {
    std::array<std::array<double, kLensCurveSamples>, kLensCurveCount> theta{};
    for (int c = 0; c < kLensCurveCount; ++c) {
        for (std::size_t k = 0; k < kLensCurveSamples; ++k)
            theta[c][k] = static_cast<double>(k) * kStepDegrees[c] * kPi / 180.0;
    }
    return theta;
}

const std::array<std::array<double, kLensCurveSamples>, kLensCurveCount>& Theta() {
    // A function-local static is built on the first call; C++11 makes that initialisation
    // thread-safe.
    static const auto theta = MakeTheta();
    return theta;
}

// First sample index above theta (51 when none), then the five-sample window around it.
template <typename T> T Lagrange(const T* thetas, const T* rhos, T theta) {
    // d stops at the first sample strictly greater than theta, so a theta equal to a sample moves
    // past it. A NaN theta runs d to 51.
    std::size_t d = 0;
    while (d < kLensCurveSamples && !(theta < thetas[d]))
        ++d;
    // The window starts two samples below d and is clamped to 0..46, so all five samples exist.
    // Example: a theta between samples 9 and 10 gives d = 10 and window 8..12. Any theta past the
    // last sample gives d = 51 and window 46..50, which extrapolates.
    std::size_t s = 0;
    if (d <= 1)
        s = 0;
    else if (d > 48)
        s = 46;
    else
        s = d - 2;
    T rho = 0;
    // Sums rho_i times the Lagrange basis of sample i, which is 1 at thetas[i] and 0 at the other
    // four window samples, so the result passes exactly through every window sample.
    for (std::size_t i = s; i < s + 5; ++i) {
        T term = rhos[i];
        for (std::size_t j = s; j < s + 5; ++j) {
            if (j != i)
                term *= (theta - thetas[j]) / (thetas[i] - thetas[j]);
        }
        rho += term;
    }
    return rho;
}

struct SingleCurve {
    std::array<float, kLensCurveSamples> theta{};
    std::array<float, kLensCurveSamples> rho{};
};

// A float copy of curve 0 is converted once from the double tables, so single-precision calls
// never convert per call.
const SingleCurve& Curve0Single() {
    static const SingleCurve curve = [] {
        SingleCurve c;
        for (std::size_t k = 0; k < kLensCurveSamples; ++k) {
            c.theta[k] = static_cast<float>(Theta()[0][k]);
            c.rho[k] = static_cast<float>(kRho[0][k]);
        }
        return c;
    }();
    return curve;
}

} // namespace

const std::array<double, kLensCurveSamples>& LensCurveTheta(int curve) {
    // Curve numbers out of range fall back to curve 0 instead of indexing past the table.
    return Theta()[curve >= 0 && curve < kLensCurveCount ? curve : 0];
}

const std::array<double, kLensCurveSamples>& LensCurveRho(int curve) {
    return kRho[curve >= 0 && curve < kLensCurveCount ? curve : 0];
}

double LensCurve(int curve, double theta, double scale) {
    if (curve < 0 || curve >= kLensCurveCount)
        return 0.0;
    // Negative angles return 0 before interpolation is tried.
    if (theta < 0)
        return 0.0;
    return Lagrange(Theta()[curve].data(), kRho[curve].data(), theta) * scale;
}

float LensCurveSingle(float theta, float scale) {
    if (theta < 0)
        return 0.0f;
    const SingleCurve& c = Curve0Single();
    return Lagrange(c.theta.data(), c.rho.data(), theta) * scale;
}

} // namespace orbi
