#include "stitching/SeamWarp.h"

namespace orbi {

namespace {
constexpr float kPiF = 3.14159265358979323846f;
}

SeamWarp::SeamWarp(const DoubleFisheyeLens& lens) {
    count_ = lens.segmentCount;
    const float e = kPiF / 960.0f;
    const float twoPi = 2.0f * kPiF;
    const float o = count_ > 0 ? static_cast<float>(1920 / count_) * e : 0.0f;
    for (int i = 0; i < count_; ++i) {
        const float ax0 = e * lens.segmentsA[i][0] - kPiF, ay0 = kPiF - e * lens.segmentsA[i][1];
        const float ax1 = e * lens.segmentsA[i][2] - kPiF, ay1 = kPiF - e * lens.segmentsA[i][3];
        const float bx0 = e * lens.segmentsB[i][0] - kPiF, by0 = kPiF - e * lens.segmentsB[i][1];
        const float bx1 = e * lens.segmentsB[i][2] - kPiF, by1 = kPiF - e * lens.segmentsB[i][3];
        float u = bx0, v = bx1, w = ax0;
        if (i == 0) {
            u = o < kPiF - bx0 ? bx0 : bx0 - twoPi;
            v = o < kPiF - bx1 ? bx1 : bx1 - twoPi;
            w = o < kPiF - ax0 ? ax0 : ax0 - twoPi;
            if (!(o < kPiF - w)) {
                w -= twoPi;
            }
        } else if (i == count_ - 1) {
            const float oo = -o;
            u = oo < bx0 ? bx0 : bx0 + twoPi;
            w = ax0 > oo ? ax0 : ax0 + twoPi;
            if (!(oo < w)) {
                w += twoPi;
            }
            v = bx1 > oo ? bx1 : bx1 + twoPi;
        }
        a[i] = SeamLine{ay0, ay1, w, ax1, (ax1 - w) / (ay1 - ay0)};
        b[i] = SeamLine{by0, by1, u, v, (v - u) / (by1 - by0)};
        ratio_[i] = by0 / ay1;
    }
}

void SeamWarp::Apply(double* alphaInOut, double* phiInOut) const {
    const float alpha = static_cast<float>(*alphaInOut);
    const float phi = static_cast<float>(*phiInOut);
    const float twoPi = 2.0f * kPiF;
    int i = count_ - 1;
    float next = a[0].At(alpha);
    for (int k = 0; k + 1 < count_; ++k) {
        const float here = next;
        next = a[k + 1].At(alpha);
        if (here <= phi && phi <= next) {
            i = k;
            break;
        }
    }
    float e0 = a[i].At(alpha);
    const float h = alpha * ratio_[i];
    float g = b[i].At(h);
    float m, l, f;
    if (i < count_ - 1) {
        m = a[i + 1].At(alpha);
        l = alpha * ratio_[i + 1];
        f = b[i + 1].At(l);
    } else {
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
    float p = (phi * (f - g) - f * e0 + m * g) / (m - e0);
    const float na = ((f - p) * h + (p - g) * l) / (f - g);
    if (p >= kPiF) {
        p -= twoPi;
    }
    *alphaInOut = na;
    *phiInOut = p;
}

} // namespace orbi
