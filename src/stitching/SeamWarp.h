#pragma once
// Seam warp of lens 2 of a double-fisheye camera: the calibration stores N segment pairs (A on
// lens 1, B on lens 2) in a 1920x960 plane; between two neighbouring A lines the direction around
// lens 2's axis is stretched linearly so that lens 2's seam lines B land on lens 1's lines A.
// Single precision throughout. Angles in radians: alpha off the lens axis, phi around it in
// [-pi, pi). Immutable after construction; any thread may call Apply and ApplyAll.

#include "stitching/RemapGeometry.h"

namespace orbi {

class SeamWarp {
public:
    explicit SeamWarp(const DoubleFisheyeLens& lens);

    int Count() const { return count_; }
    // Replaces (alpha, phi) by the warped angles. Only meaningful when count() > 0.
    void Apply(double* alphaInOut, double* phiInOut) const;
    // Apply on n directions (alpha[k], phi[k]) at once, with the same results, in vector code where
    // the CPU has it; the warped angles go to alphaOut and phiOut, which must not overlap the input.
    void ApplyAll(const double* alpha, const double* phi, double* alphaOut, double* phiOut, int n) const;

private:
    static constexpr int kChunk = 256;
    void ApplyChunkPlain(const double* alpha, const double* phi, double* alphaOut, double* phiOut,
                         int n) const;
    void ApplyChunkAvx2(const double* alpha, const double* phi, double* alphaOut, double* phiOut,
                        int n) const;
    void ApplyChunkAvx512(const double* alpha, const double* phi, double* alphaOut, double* phiOut,
                          int n) const;

    // A seam segment as a line "azimuth as a function of angle".
    struct SeamLine {
        float y0, y1, x0, x1; // x0 is the start azimuth after the wrap adjustments
        float slope;          // (x1 - x0) / (y1 - y0), so evaluating needs no division
        float At(float y) const { return x0 + (y - y0) * slope; }
    };
    float ratio_[50] = {}; // by0_i / ay1_i: lens 2's angle scale per segment
    int count_ = 0;
    SeamLine a[50];
    SeamLine b[50];
    // The same lines field by field, for ApplyAll's vector loads.
    struct Lines {
        float x0[50] = {}, y0[50] = {}, slope[50] = {};
    };
    Lines linesA_, linesB_;
};

} // namespace orbi
