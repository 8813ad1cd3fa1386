/*
 * Warps directions (alpha, phi) so that lens 2's seam lines land on lens 1's, segment by segment.
 * The constructor turns each calibrated segment pair from plane coordinates into angle lines,
 * shifts the start azimuths of the first and last segments by 2pi where they sit near the wrap,
 * and stores every line twice: as SeamLine for Apply and field by field in Lines for the chunk
 * kernels. Apply finds the enclosing pair of A lines at alpha and interpolates linearly between
 * that pair and the matching B lines. ApplyAll runs the same single-precision steps over
 * 256-direction chunks through WarpChunk, compiled as plain, AVX2 or AVX-512 code.
 */
#include "stitching/SeamWarp.h"

#include "stitching/WideVectors.h"

namespace orbi {

namespace {
constexpr float kPiF = 3.14159265358979323846f;
}

SeamWarp::SeamWarp(const DoubleFisheyeLens& lens) {
    count_ = lens.segmentCount;
    // One plane unit in radians: the 1920-unit width spans 2pi.
    const float e = kPiF / 960.0f;
    const float twoPi = 2.0f * kPiF;
    // The plane width of one segment in radians, from integer division: count_ 4 gives 480 units,
    // o = pi/2. A zero count gives 0.
    const float o = count_ > 0 ? static_cast<float>(1920 / count_) * e : 0.0f;
    for (int i = 0; i < count_; ++i) {
        // x maps [0, 1920] onto [-pi, pi] and y maps [0, 960] onto [pi, 0], so y becomes the angle
        // off the axis and x the azimuth.
        const float ax0 = e * lens.segmentsA[i][0] - kPiF, ay0 = kPiF - e * lens.segmentsA[i][1];
        const float ax1 = e * lens.segmentsA[i][2] - kPiF, ay1 = kPiF - e * lens.segmentsA[i][3];
        const float bx0 = e * lens.segmentsB[i][0] - kPiF, by0 = kPiF - e * lens.segmentsB[i][1];
        const float bx1 = e * lens.segmentsB[i][2] - kPiF, by1 = kPiF - e * lens.segmentsB[i][3];
        float u = bx0, v = bx1, w = ax0;
        // In the first segment, a start azimuth at or above pi - o is moved down by 2pi. With o =
        // pi/2 and bx0 = 2.8, pi - 2.8 = 0.34 is not above o, so u = 2.8 - 2pi = -3.48.
        if (i == 0) {
            u = o < kPiF - bx0 ? bx0 : bx0 - twoPi;
            v = o < kPiF - bx1 ? bx1 : bx1 - twoPi;
            w = o < kPiF - ax0 ? ax0 : ax0 - twoPi;
            if (!(o < kPiF - w)) {
                w -= twoPi;
            }
        } else if (i == count_ - 1) {
            // In the last segment, a start azimuth at or below -o is moved up by 2pi, so that
            // segment sits past +pi next to segment 0 across the wrap.
            const float oo = -o;
            u = oo < bx0 ? bx0 : bx0 + twoPi;
            w = ax0 > oo ? ax0 : ax0 + twoPi;
            if (!(oo < w)) {
                w += twoPi;
            }
            v = bx1 > oo ? bx1 : bx1 + twoPi;
        }
        // Only the start azimuth carries the wrap shift. The end is used as computed, and the
        // slope is taken from both.
        a[i] = SeamLine{ay0, ay1, w, ax1, (ax1 - w) / (ay1 - ay0)};
        b[i] = SeamLine{by0, by1, u, v, (v - u) / (by1 - by0)};
        // Apply scales alpha by this ratio to get the angle at which lens 2's line is evaluated.
        // With by0 = 1.5 and ay1 = 1.6, alpha 1.0 becomes 0.9375.
        ratio_[i] = by0 / ay1;
        // Each field is kept in its own array, so the vector loops load consecutive segments
        // contiguously.
        linesA_.x0[i] = a[i].x0;
        linesA_.y0[i] = a[i].y0;
        linesA_.slope[i] = a[i].slope;
        linesB_.x0[i] = b[i].x0;
        linesB_.y0[i] = b[i].y0;
        linesB_.slope[i] = b[i].slope;
    }
}

void SeamWarp::Apply(double* alphaInOut, double* phiInOut) const {
    const float alpha = static_cast<float>(*alphaInOut);
    const float phi = static_cast<float>(*phiInOut);
    const float twoPi = 2.0f * kPiF;
    // If no pair of neighbouring A lines encloses phi, the last segment is used, wrapping round to
    // segment 0.
    int i = count_ - 1;
    float next = a[0].At(alpha);
    // Each A line is evaluated once, carried over as next. The first pair with a[k] <= phi <=
    // a[k+1] wins, so a phi exactly on a shared line takes the lower k.
    for (int k = 0; k + 1 < count_; ++k) {
        const float here = next;
        next = a[k + 1].At(alpha);
        if (here <= phi && phi <= next) {
            i = k;
            break;
        }
    }
    float e0 = a[i].At(alpha);
    // Lens 2's line is evaluated at the scaled angle h, not at alpha itself.
    const float h = alpha * ratio_[i];
    float g = b[i].At(h);
    float m, l, f;
    if (i < count_ - 1) {
        m = a[i + 1].At(alpha);
        l = alpha * ratio_[i + 1];
        f = b[i + 1].At(l);
    } else {
        // On the wrap, both sides must lie on the same turn. If phi is below segment 0's A line,
        // the last segment's values are lowered by 2pi; otherwise segment 0's values are raised by
        // 2pi.
        m = a[0].At(alpha);
        l = alpha * ratio_[0];
        f = b[0].At(l);
        if (phi < m) {
            e0 -= twoPi;
            g -= twoPi;
        } else {
            m += twoPi;
            f += twoPi;
        }
    }
    // This maps phi linearly from [e0, m] onto [g, f]: phi = e0 gives g and phi = m gives f. With
    // e0 = 0, m = 1, g = 0.2, f = 1.4 and phi = 0.5, p = 0.8.
    float p = (phi * (f - g) - f * e0 + m * g) / (m - e0);
    // The new alpha interpolates between h and l by where p falls between g and f. Continuing with
    // h = 0.9 and l = 1.1, alpha = (0.6*0.9 + 0.6*1.1) / 1.2 = 1.0.
    const float na = ((f - p) * h + (p - g) * l) / (f - g);
    // Only the upper end is folded back, which brings results raised past pi into [-pi, pi).
    if (p >= kPiF) {
        p -= twoPi;
    }
    *alphaInOut = na;
    *phiInOut = p;
}

namespace {

// The last steps of Apply on one direction, given the enclosing segment's values: e0 and m are
// lens 1's lines at alpha on both sides, g and f lens 2's at its own angles h and l.
inline __attribute__((always_inline)) void WarpFinish(bool last, float f0, float e0, float m, float h,
                                                      float g, float l, float f, float* outAlpha,
                                                      float* outPhi) {
    constexpr float kTwoPi = 2.0f * kPiF;
    // These are masks rather than branches so that the loop vectorises. The arithmetic and its
    // order match Apply, so the bits agree.
    const bool lower = last & (f0 < m);
    const bool raise = last & !(f0 < m);
    e0 = lower ? e0 - kTwoPi : e0;
    g = lower ? g - kTwoPi : g;
    m = raise ? m + kTwoPi : m;
    f = raise ? f + kTwoPi : f;
    const float p = (f0 * (f - g) - f * e0 + m * g) / (m - e0);
    *outAlpha = ((f - p) * h + (p - g) * l) / (f - g);
    *outPhi = p >= kPiF ? p - kTwoPi : p;
}

// One chunk of ApplyAll: Apply's single-precision steps as selects and plain loops that the
// compiler turns into vector code. The segment search runs segment by segment over all directions
// (the first segment whose lines enclose a direction wins, as in Apply). With few segments the search
// also keeps the found segment's line values, computed by the same expressions as Apply's, so no
// per-direction table lookups (gathers) are needed; with many, looking them up is cheaper.
template <typename Lines>
inline __attribute__((always_inline)) void
WarpChunk(const Lines& A, const Lines& B, const float* __restrict ratio, int count,
          const double* __restrict alpha, const double* __restrict phi, double* __restrict alphaOut,
          double* __restrict phiOut, int n) {
    // The arrays hold one chunk, so n must not exceed 256. ApplyAll's static_assert ties this to
    // kChunk.
    float al[256], ph[256], outAlpha[256], outPhi[256];
    int found[256];
    for (int j = 0; j < n; ++j) {
        al[j] = static_cast<float>(alpha[j]);
        ph[j] = static_cast<float>(phi[j]);
        found[j] = 0;
    }
    constexpr int kCarryLimit = 16;
    if (count <= kCarryLimit) {
        // Until a segment encloses the direction: the last segment's values, wrapping to segment 0.
        float e0v[256], mv[256], hv[256], gv[256], lv[256], fv[256];
        // Each direction starts with Apply's fallback values: segment count - 1 wrapping to
        // segment 0.
        const int z = count - 1;
        for (int j = 0; j < n; ++j) {
            const float x = al[j];
            e0v[j] = A.x0[z] + (x - A.y0[z]) * A.slope[z];
            hv[j] = x * ratio[z];
            gv[j] = B.x0[z] + (hv[j] - B.y0[z]) * B.slope[z];
            mv[j] = A.x0[0] + (x - A.y0[0]) * A.slope[0];
            lv[j] = x * ratio[0];
            fv[j] = B.x0[0] + (lv[j] - B.y0[0]) * B.slope[0];
        }
        // Each pair is tested against every direction. A hit requires found == 0, so a later pair
        // that also encloses the direction never overwrites the first.
        for (int k = 0; k + 1 < count; ++k) {
            const float x0 = A.x0[k], y0 = A.y0[k], s0 = A.slope[k];
            const float x1 = A.x0[k + 1], y1 = A.y0[k + 1], s1 = A.slope[k + 1];
            const float bx0 = B.x0[k], by0 = B.y0[k], bs0 = B.slope[k], r0 = ratio[k];
            const float bx1 = B.x0[k + 1], by1 = B.y0[k + 1], bs1 = B.slope[k + 1], r1 = ratio[k + 1];
            for (int j = 0; j < n; ++j) {
                const float x = al[j];
                const float lo = x0 + (x - y0) * s0;
                const float hi = x1 + (x - y1) * s1;
                const int hit = (found[j] == 0) & (lo <= ph[j]) & (ph[j] <= hi);
                const float h = x * r0, l = x * r1;
                const float g = bx0 + (h - by0) * bs0;
                const float f = bx1 + (l - by1) * bs1;
                e0v[j] = hit != 0 ? lo : e0v[j];
                mv[j] = hit != 0 ? hi : mv[j];
                hv[j] = hit != 0 ? h : hv[j];
                gv[j] = hit != 0 ? g : gv[j];
                lv[j] = hit != 0 ? l : lv[j];
                fv[j] = hit != 0 ? f : fv[j];
                found[j] |= hit;
            }
        }
        for (int j = 0; j < n; ++j) {
            // found == 0 marks the wrap case, which needs the 2pi adjustment.
            WarpFinish(found[j] == 0, ph[j], e0v[j], mv[j], hv[j], gv[j], lv[j], fv[j], &outAlpha[j],
                       &outPhi[j]);
        }
    } else {
        // With many segments, only the index is recorded; the line values are computed afterwards
        // by indexed loads.
        int idx[256];
        for (int j = 0; j < n; ++j) {
            idx[j] = count - 1;
        }
        for (int k = 0; k + 1 < count; ++k) {
            const float x0 = A.x0[k], y0 = A.y0[k], s0 = A.slope[k];
            const float x1 = A.x0[k + 1], y1 = A.y0[k + 1], s1 = A.slope[k + 1];
            for (int j = 0; j < n; ++j) {
                const float lo = x0 + (al[j] - y0) * s0;
                const float hi = x1 + (al[j] - y1) * s1;
                const int hit = (found[j] == 0) & (lo <= ph[j]) & (ph[j] <= hi);
                idx[j] = hit != 0 ? k : idx[j];
                found[j] |= hit;
            }
        }
        for (int j = 0; j < n; ++j) {
            const int i = idx[j];
            const bool last = i == count - 1;
            // The next segment, 0 after the last: a mask, so that the loads below index instead of select.
            const int i1 = (i + 1) & -static_cast<int>(!last);
            const float x = al[j];
            const float e0 = A.x0[i] + (x - A.y0[i]) * A.slope[i];
            const float h = x * ratio[i];
            const float g = B.x0[i] + (h - B.y0[i]) * B.slope[i];
            const float m = A.x0[i1] + (x - A.y0[i1]) * A.slope[i1];
            const float l = x * ratio[i1];
            const float f = B.x0[i1] + (l - B.y0[i1]) * B.slope[i1];
            WarpFinish(last, ph[j], e0, m, h, g, l, f, &outAlpha[j], &outPhi[j]);
        }
    }
    // Results are staged in float and written only at the end; the restrict pointers rely on the
    // outputs not overlapping the inputs.
    for (int j = 0; j < n; ++j) {
        alphaOut[j] = outAlpha[j];
        phiOut[j] = outPhi[j];
    }
}

} // namespace

void SeamWarp::ApplyChunkPlain(const double* alpha, const double* phi, double* alphaOut, double* phiOut,
                               int n) const {
    WarpChunk(linesA_, linesB_, ratio_, count_, alpha, phi, alphaOut, phiOut, n);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same chunk compiled for AVX2 (no fused multiply-add, so the bits stay those of Apply).
__attribute__((target("avx2"))) void SeamWarp::ApplyChunkAvx2(const double* alpha, const double* phi,
                                                              double* alphaOut, double* phiOut, int n) const {
    WarpChunk(linesA_, linesB_, ratio_, count_, alpha, phi, alphaOut, phiOut, n);
}
#else
// Without the x86 GCC-style target attribute, this forwards to the plain kernel.
void SeamWarp::ApplyChunkAvx2(const double* alpha, const double* phi, double* alphaOut, double* phiOut,
                              int n) const {
    ApplyChunkPlain(alpha, phi, alphaOut, phiOut, n);
}
#endif

#ifdef ORBI_WIDE_VECTORS
ORBI_TARGET_AVX512 void SeamWarp::ApplyChunkAvx512(const double* alpha, const double* phi, double* alphaOut,
                                                   double* phiOut, int n) const {
    WarpChunk(linesA_, linesB_, ratio_, count_, alpha, phi, alphaOut, phiOut, n);
}
#else
void SeamWarp::ApplyChunkAvx512(const double* alpha, const double* phi, double* alphaOut, double* phiOut,
                                int n) const {
    // This falls back to the AVX2 entry, which may itself forward to the plain kernel.
    ApplyChunkAvx2(alpha, phi, alphaOut, phiOut, n);
}
#endif

void SeamWarp::ApplyAll(const double* alpha, const double* phi, double* alphaOut, double* phiOut,
                        int n) const {
    // With no segments, ApplyAll returns without writing alphaOut or phiOut.
    if (count_ <= 0) {
        return;
    }
    static_assert(kChunk == 256, "WarpChunk's arrays hold one chunk");
    // The CPU checks run once per call, not once per chunk.
    const bool vector = RemapVectorKernels(), wide = detail::WideVectorKernels();
    for (int at = 0; at < n; at += kChunk) {
        // The last chunk may be short: n = 600 runs as 256, 256 and 88.
        const int m = n - at < kChunk ? n - at : kChunk;
        if (wide) {
            ApplyChunkAvx512(alpha + at, phi + at, alphaOut + at, phiOut + at, m);
        } else if (vector) {
            ApplyChunkAvx2(alpha + at, phi + at, alphaOut + at, phiOut + at, m);
        } else {
            ApplyChunkPlain(alpha + at, phi + at, alphaOut + at, phiOut + at, m);
        }
    }
}

} // namespace orbi
