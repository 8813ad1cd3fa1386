#pragma once
// Fast evaluation of the five-point Lagrange lens functions for the table builders: the window of
// five points is found from the (uniform) angle spacing and the Lagrange weights of every window
// are precomputed, so an evaluation is a handful of multiplications and no division. Agrees with
// SingleFisheyeLensRadius / DoubleFisheyeLensRadius to rounding (tested). Internal; immutable
// after construction, shareable between threads.

#include <vector>

namespace orbi::detail {

template <typename T> class FastLensCurve {
public:
    // count points of (angles, radii); outsideValue is returned for angles below 0 (and, when
    // clampAbove, beyond the last angle).
    FastLensCurve(const double* angles, const double* radii, int count, T below, bool refuseAbove, T above);

    // Normalised radius (scale 1) at `angle`.
    T operator()(T angle) const;
    // operator() for n angles, in vector code where the CPU has it (same results).
    void Evaluate(const T* angles, T* out, int n) const;

    // The five points of one window and their Lagrange weights.
    struct Window {
        T x[5];
        T w[5]; // y_i / prod_{j != i} (x_i - x_j)
    };

private:
    std::vector<T> angle_;        // count + 1: a last +infinity keeps the window search in bounds
    std::vector<Window> windows_; // by first point s = 0 .. count - 5
    int count_;
    T step_;
    T inverseStep_; // 1 / step_, rounded
    T margin_;      // in steps: angles closer than this to a table angle look at the table (Evaluate)
    T below_;
    bool refuseAbove_;
    T above_;
    bool uniform_ = true; // every angle within a quarter step of i * step (Evaluate relies on it)
};

extern template class FastLensCurve<float>;
extern template class FastLensCurve<double>;

// The curves the photo remap uses: model 0 in single precision for the single fisheye (1e8 out of
// range), and models 0, 1 (47 points), 2 in double precision for the double fisheye.
const FastLensCurve<float>& SingleFisheyeCurve();
const FastLensCurve<double>& DoubleFisheyeCurve(int model);

} // namespace orbi::detail
