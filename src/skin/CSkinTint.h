#pragma once
// The process-wide tint: saturation s, red/green/blue offsets and brightness v, turned into a 5x5
// colour matrix (row vector [r, g, b, a, 1] times the matrix, channels 0..1) that painters apply to
// skin images. Start values (s = 1, offsets 0, v = 0) give the identity.
//
// Tinted images are cached per source image and tint value; a tint change empties the cache.
// UI thread only.
#include <QImage>
#include <QRect>

class QPainter;

struct TintMatrix {
    float m[5][5];
};

class CSkinTint {
public:
    // Current values (read afresh by painters at every paint).
    static float Saturation();
    static float RedOffset();
    static float GreenOffset();
    static float BlueOffset();
    static float Brightness();
    static void Set(float saturation, float red, float green, float blue, float brightness);
    static void SetSaturation(float s);
    static void SetOffsets(float red, float green, float blue);
    static void SetBrightness(float v);
    static void Reset();
    static bool IsIdentity();

    // The matrix for the given values, and for the current tint.
    static TintMatrix BuildMatrix(float s, float red, float green, float blue, float v);
    static TintMatrix CurrentMatrix();
    // Applies a matrix to every pixel (straight alpha, results clamped to 0..255, rounded).
    static QImage Apply(const QImage& src, const TintMatrix& matrix);
    // The image through the current tint (the image itself when the tint is the identity); cached.
    static QImage Tinted(const QImage& src);

    // Draws src (or its part srcRect) into dst through the current tint. A null image draws nothing.
    // Slices are cut out before scaling so that neighbouring pixels never bleed in.
    static void Draw(QPainter& p, const QRect& dst, const QImage& src, const QRect& srcRect);
    static void Draw(QPainter& p, const QRect& dst, const QImage& src);
    // Same without tint (for the controls that draw plain).
    static void DrawPlain(QPainter& p, const QRect& dst, const QImage& src, const QRect& srcRect);
};
