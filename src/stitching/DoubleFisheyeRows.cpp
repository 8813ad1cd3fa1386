#include "stitching/DoubleFisheyeRows.h"

#include "stitching/FastLensCurve.h"
#include "stitching/LensAngles.h"
#include "stitching/WideVectors.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace orbi::detail {

RemapStatus PrepareDoubleFisheyeRows(const DoubleFisheyeLens& lens, int srcWidth, int srcHeight, int outWidth,
                                     int outHeight, int rotation, DoubleFisheyeRows* s) {
    const RemapStatus st =
        ComputeDoubleFisheyeConstants(lens, srcWidth, srcHeight, outWidth, outHeight, rotation, &s->k);
    if (st != RemapStatus::Ok) {
        return st;
    }
    s->srcWidth = srcWidth;
    s->srcHeight = srcHeight;
    s->halfWidth = srcWidth / 2;
    s->outWidth = outWidth;
    s->outHeight = outHeight;
    s->rotation = rotation;
    s->horizontal = rotation == 0 || rotation == 180;
    s->hi = static_cast<float>(s->halfWidth - 2);
    const int mapW = s->k.mapWidth, mapH = s->k.mapHeight;
    try {
        s->gain.assign(s->k.gain.begin(), s->k.gain.end());
        s->gainRunEnd.resize(s->gain.size());
        for (size_t i = s->gain.size(); i-- > 0;) {
            const bool same = i + 1 < s->gain.size() && s->gain[i + 1] == s->gain[i];
            s->gainRunEnd[i] = same ? s->gainRunEnd[i + 1] : static_cast<int>(i);
        }
        s->colSin.resize(mapW);
        s->colCos.resize(mapW);
    } catch (const std::bad_alloc&) {
        return RemapStatus::NoMemory;
    }
    if (s->horizontal) {
        s->delta = kPi / mapH;
        // Column angles are symmetric about the middle; keeping them exactly symmetric lets every
        // row compute the angle off the axis for one half of its columns only.
        for (int j = 0; j <= mapW / 2; ++j) {
            const double lambda = -mapW * s->delta / 2.0 + j * s->delta;
            s->colSin[j] = detail::AwayFromZero(std::sin(lambda));
            s->colCos[j] = detail::AwayFromZero(std::cos(lambda));
        }
        for (int j = mapW / 2 + 1; j < mapW; ++j) {
            s->colSin[j] = -s->colSin[mapW - j];
            s->colCos[j] = s->colCos[mapW - j];
        }
    } else {
        s->delta = 2.0 * kPi / mapW;
        s->alpha2Start = kPi - (mapW / 2 - mapH) * s->delta;
        try {
            s->lens2Sin.resize(mapW);
            s->lens2Cos.resize(mapW);
        } catch (const std::bad_alloc&) {
            return RemapStatus::NoMemory;
        }
        for (int c = 0; c < mapW; ++c) {
            s->colCos[c] = std::cos(-c * s->delta);
            s->colSin[c] = std::sin(-c * s->delta);
            const double p = -kPi + c * s->delta;
            s->lens2Cos[c] = std::cos(p);
            s->lens2Sin[c] = std::sin(p);
        }
    }
    return RemapStatus::Ok;
}

namespace {

#define ORBI_ROW_PASS inline __attribute__((always_inline))

// The passes below are plain loops over one table row, written so that the compiler turns them
// into vector code (selects instead of branches, no calls); the scalar build runs the same source,
// so both give the same bits.

// A table coordinate clamped into 0..hi (NaN to 0).
ORBI_ROW_PASS float ClampCoordSelect(double v, float hi) {
    const double c = v > hi ? static_cast<double>(hi) : v;
    return v >= 0.0 ? static_cast<float>(c) : 0.0f;
}

// The output column nearest to phi, whose gain applies: trunc((phi + pi) / delta + 0.5) clamped to
// 0..last.
ORBI_ROW_PASS int GainIndex(double phi, double delta, int last) {
    double g = std::trunc((phi + kPi) / delta + 0.5);
    const bool finite = g >= 0.0 && g <= 1.0e300; // negatives, infinities and NaN take the first
    g = g > last ? static_cast<double>(last) : g;
    return finite ? static_cast<int>(g) : 0;
}

// Columns half + 1 .. n - 1 of `to` from columns n - half - 1 .. 1 of `from` (back to front, times
// sign). The two runs never overlap, also within one array; saying so lets the loop become vector code.
ORBI_ROW_PASS void Mirror(int n, int half, const double* from, double* to, double sign) {
    const int count = n - half - 1;
    const double* __restrict source = from + 1;
    double* __restrict target = to + half + 1;
    for (int k = 0; k < count; ++k) {
        target[k] = sign * source[count - 1 - k];
    }
}

// Direction around the lens axis of every column of a horizontal-layout row: phi = atan2(cos theta,
// b) in [-pi, pi) with b = sin theta * sin lambda, and its cosine and sine b/m and cos(theta)/m.
// Column mapW - j has exactly the negated sin lambda of column j (1 <= j < half), so exactly the
// negated b and cosine, the same sine, and an angle that differs only in how the signs place the
// same first-quadrant angle: the work is done for columns 0..half, and the mirrored angles are
// kept in mirrorPhi (by j) and copied into place after.
ORBI_ROW_PASS void DirectionPass(int n, int half, double sn, double cs, const double* __restrict colSin,
                                 double* __restrict phi, double* __restrict cosPhi, double* __restrict sinPhi,
                                 double* __restrict mirrorPhi) {
    for (int j = 0; j <= half; ++j) {
        const double b = sn * colSin[j];
        const double m = std::sqrt(cs * cs + b * b);
        const double a = detail::FirstQuadrantAtan(std::fabs(b), std::fabs(cs));
        const double p = detail::FromFirstQuadrant(a, cs, b);
        const double q = detail::FromFirstQuadrant(a, cs, -b);
        phi[j] = p >= kPi ? p - 2.0 * kPi : p;
        mirrorPhi[j] = q >= kPi ? q - 2.0 * kPi : q;
        cosPhi[j] = b / m;
        sinPhi[j] = cs / m;
    }
    Mirror(n, half, mirrorPhi, phi, 1.0);
    Mirror(n, half, cosPhi, cosPhi, -1.0);
    Mirror(n, half, sinPhi, sinPhi, 1.0);
    if (cs == 0.0) { // only then can (cos theta, b) be (0, 0)
        for (int j = 0; j < n; ++j) {
            const double p = detail::FastAtan2(cs, sn * colSin[j]);
            phi[j] = p >= kPi ? p - 2.0 * kPi : p;
        }
    }
}

ORBI_ROW_PASS void SinCosPass(int n, const double* angle, double* cosOut, double* sinOut) {
    for (int j = 0; j < n; ++j) {
        detail::SinCosSelect(angle[j], &sinOut[j], &cosOut[j]);
    }
}

// Table entries of a horizontal-layout row: radius[j] * scale * gain at phi[j], around the centre.
// The gain curve is flat over most of the circle, and a row's directions change slowly: a run of
// columns whose gains all lie in one flat stretch multiplies by that one value instead of fetching
// each column's (per-lane fetches compile to slow gathers); the products are the same.
ORBI_ROW_PASS void StorePass(int n, const double* radius, double scale, const double* phi,
                             const double* cosPhi, const double* sinPhi, const double* gain,
                             const int* gainRunEnd, double delta, int last, double cx, double cy, float hi,
                             float* out) {
    constexpr int kRun = 64;
    for (int at = 0; at < n; at += kRun) {
        const int m = n - at < kRun ? n - at : kRun;
        int index[kRun];
        int lo = last, top = 0;
        for (int j = 0; j < m; ++j) {
            index[j] = GainIndex(phi[at + j], delta, last);
            lo = index[j] < lo ? index[j] : lo;
            top = index[j] > top ? index[j] : top;
        }
        const double* r = radius + at;
        const double* c = cosPhi + at;
        const double* s = sinPhi + at;
        float* o = out + 2 * at;
        if (gainRunEnd[lo] >= top) {
            const double g = gain[lo];
            for (int j = 0; j < m; ++j) {
                const double rho = r[j] * scale * g;
                o[2 * j] = ClampCoordSelect(cx + rho * c[j], hi);
                o[2 * j + 1] = ClampCoordSelect(cy + rho * s[j], hi);
            }
        } else {
            for (int j = 0; j < m; ++j) {
                const double rho = r[j] * scale * gain[index[j]];
                o[2 * j] = ClampCoordSelect(cx + rho * c[j], hi);
                o[2 * j + 1] = ClampCoordSelect(cy + rho * s[j], hi);
            }
        }
    }
}

// Table entries of a vertical-layout row: the gain is that of the column.
ORBI_ROW_PASS void StoreColumnsPass(int n, const double* radius, double scale, const double* cosPhi,
                                    const double* sinPhi, const double* gain, double cx, double cy, float hi,
                                    float* out) {
    for (int j = 0; j < n; ++j) {
        const double rho = radius[j] * scale * gain[j];
        out[2 * j] = ClampCoordSelect(cx + rho * cosPhi[j], hi);
        out[2 * j + 1] = ClampCoordSelect(cy + rho * sinPhi[j], hi);
    }
}

// Per-row work arrays of the builder, one entry per map column, carved out of one buffer that each
// thread keeps: a photo's table is built in many small bands, and allocating (and first touching)
// fresh arrays for every band cost more than the band's arithmetic.
struct RowWork {
    double *alpha, *radius, *phi, *cosPhi, *sinPhi, *warpAlpha, *warpRadius, *warpPhi, *cos2, *sin2;
    explicit RowWork(int n) {
        constexpr int kArrays = 10;
        thread_local std::vector<double> buffer;
        // Arrays a whole number of pages plus one cache line apart: at equal offsets modulo a page,
        // stores to one array stall loads from another (4K aliasing).
        const size_t stride = ((static_cast<size_t>(n) + 511) & ~size_t{511}) + 8;
        const size_t need = kArrays * stride;
        if (buffer.size() < need) {
            buffer.resize(need);
        }
        double* at = buffer.data();
        for (double** a :
             {&alpha, &radius, &phi, &cosPhi, &sinPhi, &warpAlpha, &warpRadius, &warpPhi, &cos2, &sin2}) {
            *a = at;
            at += stride;
        }
    }
};

// Rows [r0, r1) of both tables in their unreversed order, row r0 first.
ORBI_ROW_PASS void BuildDoubleRowsBody(const DoubleFisheyeRows& s, int r0, int r1, float* l1, float* l2) {
    const DoubleFisheyeConstants& k = s.k;
    const int mapW = k.mapWidth, mapH = k.mapHeight;
    const detail::FastLensCurve<double>& curve = detail::DoubleFisheyeCurve(k.model);
    const double* gain = s.gain.data();
    const int* gainRunEnd = s.gainRunEnd.data();
    const double delta = s.delta;
    const float hi = s.hi;
    const double c1x = k.centreX[0], c1y = k.centreY[0], c2x = k.centreX[1], c2y = k.centreY[1];
    const double scale1 = k.scale[0], scale2 = k.scale[1];
    const bool warped = s.warp.Count() > 0;
    const int last = 2 * mapH - 1;
    RowWork w(mapW);
    if (s.horizontal) {
        const int half = mapW / 2;
        for (int r = r0; r < r1; ++r) {
            const double theta = kPi - r * delta;
            const double sn = detail::ClampedSinTheta(theta);
            const double cs = std::cos(theta);
            // The angle off the axis is symmetric about the middle column.
            for (int j = 0; j <= half; ++j) {
                w.alpha[j] = AcosSelect(sn * s.colCos[j]);
            }
            curve.Evaluate(w.alpha, w.radius, half + 1);
            Mirror(mapW, half, w.alpha, w.alpha, 1.0);
            Mirror(mapW, half, w.radius, w.radius, 1.0);
            // warpPhi is free until the warp below: it holds the mirrored angles meanwhile.
            DirectionPass(mapW, half, sn, cs, s.colSin.data(), w.phi, w.cosPhi, w.sinPhi, w.warpPhi);
            float* row1 = l1 + 2 * static_cast<size_t>(r - r0) * mapW;
            float* row2 = l2 + 2 * static_cast<size_t>(r - r0) * mapW;
            StorePass(mapW, w.radius, scale1, w.phi, w.cosPhi, w.sinPhi, gain, gainRunEnd, delta, last, c1x,
                      c1y, hi, row1);
            if (!warped) {
                StorePass(mapW, w.radius, scale2, w.phi, w.cosPhi, w.sinPhi, gain, gainRunEnd, delta, last,
                          c2x, c2y, hi, row2);
                continue;
            }
            s.warp.ApplyAll(w.alpha, w.phi, w.warpAlpha, w.warpPhi, mapW);
            curve.Evaluate(w.warpAlpha, w.warpRadius, mapW);
            SinCosPass(mapW, w.warpPhi, w.cos2, w.sin2);
            StorePass(mapW, w.warpRadius, scale2, w.warpPhi, w.cos2, w.sin2, gain, gainRunEnd, delta, last,
                      c2x, c2y, hi, row2);
        }
        return;
    }
    for (int r = r0; r < r1; ++r) {
        const double alpha1 = r * delta;
        const double alpha2 = s.alpha2Start - r * delta;
        const double radius1 = curve(alpha1) * scale1;
        const double radius2 = curve(alpha2) * scale2;
        float* row1 = l1 + 2 * static_cast<size_t>(r - r0) * mapW;
        float* row2 = l2 + 2 * static_cast<size_t>(r - r0) * mapW;
        for (int c = 0; c < mapW; ++c) {
            const double rho = radius1 * gain[c];
            row1[2 * c] = ClampCoordSelect(c1x + rho * s.colCos[c], hi);
            row1[2 * c + 1] = ClampCoordSelect(c1y + rho * s.colSin[c], hi);
        }
        if (!warped) {
            for (int c = 0; c < mapW; ++c) {
                const double rho = radius2 * gain[c];
                row2[2 * c] = ClampCoordSelect(c2x + rho * s.lens2Cos[c], hi);
                row2[2 * c + 1] = ClampCoordSelect(c2y + rho * s.lens2Sin[c], hi);
            }
            continue;
        }
        for (int c = 0; c < mapW; ++c) {
            w.alpha[c] = alpha2;
            w.phi[c] = -kPi + c * delta;
        }
        s.warp.ApplyAll(w.alpha, w.phi, w.warpAlpha, w.warpPhi, mapW);
        curve.Evaluate(w.warpAlpha, w.warpRadius, mapW);
        SinCosPass(mapW, w.warpPhi, w.cos2, w.sin2);
        StoreColumnsPass(mapW, w.warpRadius, scale2, w.cos2, w.sin2, gain, c2x, c2y, hi, row2);
    }
}

void BuildDoubleRowsPlain(const DoubleFisheyeRows& s, int r0, int r1, float* l1, float* l2) {
    BuildDoubleRowsBody(s, r0, r1, l1, l2);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same passes compiled for AVX2 (without fused multiply-add, so the bits stay those above).
__attribute__((target("avx2"))) void BuildDoubleRowsAvx2(const DoubleFisheyeRows& s, int r0, int r1,
                                                         float* l1, float* l2) {
    BuildDoubleRowsBody(s, r0, r1, l1, l2);
}
#endif

} // namespace

#ifdef ORBI_WIDE_VECTORS
ORBI_TARGET_AVX512 void BuildDoubleRowsAvx512(const DoubleFisheyeRows& s, int r0, int r1, float* l1,
                                              float* l2) {
    BuildDoubleRowsBody(s, r0, r1, l1, l2);
}
#endif

void BuildDoubleFisheyeRows(const DoubleFisheyeRows& s, int r0, int r1, float* l1, float* l2) {
#ifdef ORBI_WIDE_VECTORS
    if (WideVectorKernels()) {
        BuildDoubleRowsAvx512(s, r0, r1, l1, l2);
        return;
    }
#endif
#if defined(__x86_64__) && defined(__GNUC__)
    if (RemapVectorKernels()) {
        BuildDoubleRowsAvx2(s, r0, r1, l1, l2);
        return;
    }
#endif
    BuildDoubleRowsPlain(s, r0, r1, l1, l2);
}

void ReverseTablePairs(float* t, size_t n) {
    for (size_t k = 0; k < n / 2; ++k) {
        std::swap(t[2 * k], t[2 * (n - 1 - k)]);
        std::swap(t[2 * k + 1], t[2 * (n - 1 - k) + 1]);
    }
}

void BuildDoubleFisheyeBand(const DoubleFisheyeRows& s, int band, float* l1, float* l2) {
    const int mapH = s.k.mapHeight, mapW = s.k.mapWidth;
    const int r0 = band * kDoubleFisheyeBandRows, r1 = std::min(mapH, r0 + kDoubleFisheyeBandRows);
    if (TablesReversed(s.rotation)) {
        // Rows [r0, r1) of a reversed table are the unreversed rows [mapH - r1, mapH - r0) back to
        // front.
        BuildDoubleFisheyeRows(s, mapH - r1, mapH - r0, l1, l2);
        ReverseTablePairs(l1, static_cast<size_t>(r1 - r0) * mapW);
        ReverseTablePairs(l2, static_cast<size_t>(r1 - r0) * mapW);
    } else {
        BuildDoubleFisheyeRows(s, r0, r1, l1, l2);
    }
}

} // namespace orbi::detail
