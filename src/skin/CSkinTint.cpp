/*
 * Keeps one process-wide tint (saturation, three colour offsets, brightness) in function-local
 * state, turns it into a 5x5 colour matrix and applies that to images pixel by pixel. Tinted
 * copies are cached by the source image's cacheKey. Every setter empties that cache, so its
 * entries always belong to the current tint. Draw goes through Tinted and then DrawPlain, which
 * picks the cheapest drawImage call for the requested slice.
 */
#include "skin/CSkinTint.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
struct TintState {
    float s = 1.0f, r = 0.0f, g = 0.0f, b = 0.0f, v = 0.0f;
};
TintState& State() {
    static TintState st;
    return st;
}
// Tinted copies per source image (QImage::cacheKey); valid for the current tint only.
QHash<qint64, QImage>& TintCache() {
    static QHash<qint64, QImage> cache;
    return cache;
}
void Changed() {
    TintCache().clear();
}
} // namespace

float CSkinTint::Saturation() {
    return State().s;
}
float CSkinTint::RedOffset() {
    return State().r;
}
float CSkinTint::GreenOffset() {
    return State().g;
}
float CSkinTint::BlueOffset() {
    return State().b;
}
float CSkinTint::Brightness() {
    return State().v;
}

void CSkinTint::Set(float saturation, float red, float green, float blue, float brightness) {
    State() = TintState{saturation, red, green, blue, brightness};
    Changed();
}
void CSkinTint::SetSaturation(float s) {
    State().s = s;
    Changed();
}
void CSkinTint::SetOffsets(float red, float green, float blue) {
    State().r = red;
    State().g = green;
    State().b = blue;
    Changed();
}
void CSkinTint::SetBrightness(float v) {
    State().v = v;
    Changed();
}
void CSkinTint::Reset() {
    Set(1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
}

bool CSkinTint::IsIdentity() {
    const TintState& st = State();
    // Exact float comparison: only the start values that Reset sets count as identity, and any
    // other value, however small, goes through the matrix.
    return st.s == 1.0f && st.r == 0.0f && st.g == 0.0f && st.b == 0.0f && st.v == 0.0f;
}

TintMatrix CSkinTint::BuildMatrix(float s, float red, float green, float blue, float v) {
    // The weights sum to 1. At s = 0 every output colour channel gets the same grey r*0.3086 +
    // g*0.6094 + b*0.0820; at s = 1 they vanish and the upper rows are the identity.
    const float wr = (1.0f - s) * 0.3086f;
    const float wg = (1.0f - s) * 0.6094f;
    const float wb = (1.0f - s) * 0.0820f;
    // Brightness adds equally to the three offsets. The last row is this offset vector run through
    // the saturation rows, so offsets apply before desaturation; with s = 1 and v = 0.1, every
    // colour channel gains 0.1, about 26 of 255.
    const float cr = red + v, cg = green + v, cb = blue + v;
    TintMatrix m{};
    // Rows: what input red, green, blue, alpha and the constant 1 add to each output channel.
    const float rows[5][5] = {
        {s + wr, wr, wr, 0, 0},
        {wg, s + wg, wg, 0, 0},
        {wb, wb, s + wb, 0, 0},
        {0, 0, 0, 1, 0},
        {cr * (s + wr) + cg * wg + cb * wb, cr * wr + cg * (s + wg) + cb * wb,
         cr * wr + cg * wg + cb * (s + wb), 0, 1},
    };
    std::copy(&rows[0][0], &rows[0][0] + 25, &m.m[0][0]);
    return m;
}

TintMatrix CSkinTint::CurrentMatrix() {
    const TintState& st = State();
    return BuildMatrix(st.s, st.r, st.g, st.b, st.v);
}

QImage CSkinTint::Apply(const QImage& src, const TintMatrix& mx) {
    if (src.isNull())
        return QImage();
    QImage out = src.convertToFormat(QImage::Format_ARGB32);
    const auto& m = mx.m;
    // Clamps to 0..1 and then rounds, so 0.5 becomes lround(127.5) = 128.
    auto clamp255 = [](float f) { return static_cast<int>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
    for (int y = 0; y < out.height(); ++y) {
        QRgb* px = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const float in[4] = {qRed(px[x]) / 255.0f, qGreen(px[x]) / 255.0f, qBlue(px[x]) / 255.0f,
                                 qAlpha(px[x]) / 255.0f};
            float o[4];
            // Only the four channel columns are computed; column 4 of the matrix is never read.
            for (int c = 0; c < 4; ++c)
                o[c] = in[0] * m[0][c] + in[1] * m[1][c] + in[2] * m[2][c] + in[3] * m[3][c] + m[4][c];
            px[x] = qRgba(clamp255(o[0]), clamp255(o[1]), clamp255(o[2]), clamp255(o[3]));
        }
    }
    return out;
}

QImage CSkinTint::Tinted(const QImage& src) {
    if (src.isNull() || IsIdentity())
        return src;
    auto& cache = TintCache();
    const qint64 key = src.cacheKey();
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return it.value();
    QImage t = Apply(src, CurrentMatrix());
    // Past 512 entries the whole cache is dropped rather than trimmed entry by entry.
    if (cache.size() > 512)
        cache.clear();
    cache.insert(key, t);
    return t;
}

void CSkinTint::DrawPlain(QPainter& p, const QRect& dst, const QImage& src, const QRect& srcRect) {
    if (src.isNull() || dst.isEmpty())
        return;
    const QRect s = srcRect.intersected(src.rect());
    if (s.isEmpty())
        return;
    // Whole image: scale it directly. Same size: copy the slice unscaled. Otherwise the slice is
    // copied out first.
    if (s == src.rect()) {
        p.drawImage(dst, src);
    } else if (s.size() == dst.size()) {
        p.drawImage(dst.topLeft(), src, s);
    } else {
        // Cut first so that smooth scaling never samples outside the slice.
        p.drawImage(dst, src.copy(s));
    }
}

void CSkinTint::Draw(QPainter& p, const QRect& dst, const QImage& src, const QRect& srcRect) {
    DrawPlain(p, dst, Tinted(src), srcRect);
}

void CSkinTint::Draw(QPainter& p, const QRect& dst, const QImage& src) {
    Draw(p, dst, src, src.rect());
}
