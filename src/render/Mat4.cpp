/*
 * Column-major 4x4 matrix helpers that build projection, camera and rotation matrices into
 * caller-owned storage. LookAtM builds an orthonormal basis and then calls TranslateM to move the
 * eye to the origin. The Post* functions build a second matrix and multiply it onto the right of
 * m. They copy m first, because MultiplyM needs an output that is not one of its inputs.
 */
#include "render/Mat4.h"

#include "base/Log.h"

#include <cmath>
#include <cstdio>

// Zeroes all sixteen entries, then puts ones on the diagonal at indices 0, 5, 10 and 15.
void IdentityM(Mat4& m) {
    for (float& v : m.m)
        v = 0.0f;
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// The checks only log; the entries below are computed from the arguments regardless.
void FrustumM(Mat4& m, float left, float right, float bottom, float top, float nearZ, float farZ) {
    if (left == right)
        orbi::base::Log::write(orbi::base::LogCategory::kRender, orbi::base::LogLevel::Warning,
                               "FrustumM:left == right");
    if (top == bottom)
        orbi::base::Log::write(orbi::base::LogCategory::kRender, orbi::base::LogLevel::Warning,
                               "FrustumM:top == bottom");
    if (nearZ == farZ)
        orbi::base::Log::write(orbi::base::LogCategory::kRender, orbi::base::LogLevel::Warning,
                               "FrustumM:near == far");
    if (nearZ <= 0.0f)
        orbi::base::Log::write(orbi::base::LogCategory::kRender, orbi::base::LogLevel::Warning,
                               "FrustumM:near <= 0.0f");
    if (farZ <= 0.0f)
        orbi::base::Log::write(orbi::base::LogCategory::kRender, orbi::base::LogLevel::Warning,
                               "FrustumM:far <= 0.0f");

    const float rw = 1.0f / (right - left);
    const float rh = 1.0f / (top - bottom);
    // rd is negative when near < far. For near 1 and far 100, m[10] = 101 / -99 ≈ -1.02 and m[14]
    // = 200 / -99 ≈ -2.02, while m[11] = -1 copies -z into w.
    const float rd = 1.0f / (nearZ - farZ);
    for (float& v : m.m)
        v = 0.0f;
    m[0] = 2.0f * nearZ * rw;
    m[5] = 2.0f * nearZ * rh;
    m[8] = (right + left) * rw;
    m[9] = (top + bottom) * rh;
    m[10] = (farZ + nearZ) * rd;
    m[14] = 2.0f * farZ * nearZ * rd;
    m[11] = -1.0f;
}

void LookAtM(Mat4& m, float eyeX, float eyeY, float eyeZ, float centerX, float centerY, float centerZ,
             float upX, float upY, float upZ) {
    float fx = centerX - eyeX;
    float fy = centerY - eyeY;
    float fz = centerZ - eyeZ;
    // The forward vector f is normalised. s = f × up is normalised too, so up need only be
    // non-parallel to f. u = s × f is already unit length because s and f are orthonormal.
    const float rlf = 1.0f / std::sqrt(fx * fx + fy * fy + fz * fz);
    fx *= rlf;
    fy *= rlf;
    fz *= rlf;

    float sx = fy * upZ - fz * upY;
    float sy = fz * upX - fx * upZ;
    float sz = fx * upY - fy * upX;
    const float rls = 1.0f / std::sqrt(sx * sx + sy * sy + sz * sz);
    sx *= rls;
    sy *= rls;
    sz *= rls;

    const float ux = sy * fz - sz * fy;
    const float uy = sz * fx - sx * fz;
    const float uz = sx * fy - sy * fx;

    // The rows of the rotation are s, u and -f, so in column-major order s fills indices 0, 4 and
    // 8.
    m[0] = sx;
    m[1] = ux;
    m[2] = -fx;
    m[3] = 0.0f;
    m[4] = sy;
    m[5] = uy;
    m[6] = -fy;
    m[7] = 0.0f;
    m[8] = sz;
    m[9] = uz;
    m[10] = -fz;
    m[11] = 0.0f;
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
    // Composes m = R * T(-eye), so points are shifted by the eye before they are rotated.
    TranslateM(m, -eyeX, -eyeY, -eyeZ);
}

// Adds x, y and z times the first three columns to the fourth column. For an identity m and (1, 2,
// 3), indices 12..14 become 1, 2 and 3.
void TranslateM(Mat4& m, float x, float y, float z) {
    for (int i = 0; i < 4; ++i)
        m[12 + i] += m[i] * x + m[4 + i] * y + m[8 + i] * z;
}

// Overwrites the whole matrix, translation included; whatever m held before is lost.
void RotateM(Mat4& m, float angleDeg, float x, float y, float z) {
    m[3] = m[7] = m[11] = 0.0f;
    m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
    const float a = angleDeg * kDegToRadF;
    const float s = std::sin(a);
    const float c = std::cos(a);
    // Exact float comparisons select the axis shortcuts. Rotating 90 degrees about x gives m[6] =
    // 1, but m[5] is only near 0, since the cosine of the rounded angle is not exact.
    if (x == 1.0f && y == 0.0f && z == 0.0f) {
        m[0] = 1.0f;
        m[5] = c;
        m[10] = c;
        m[6] = s;
        m[9] = -s;
        m[1] = m[2] = m[4] = m[8] = 0.0f;
    } else if (x == 0.0f && y == 1.0f && z == 0.0f) {
        m[5] = 1.0f;
        m[0] = c;
        m[10] = c;
        m[8] = s;
        m[2] = -s;
        m[1] = m[4] = m[6] = m[9] = 0.0f;
    } else if (x == 0.0f && y == 0.0f && z == 1.0f) {
        m[10] = 1.0f;
        m[0] = c;
        m[5] = c;
        m[1] = s;
        m[4] = -s;
        m[2] = m[6] = m[8] = m[9] = 0.0f;
    } else {
        const float len = std::sqrt(x * x + y * y + z * z);
        if (len != 1.0f) {
            x /= len;
            y /= len;
            z /= len;
        }
        const float nc = 1.0f - c;
        m[0] = x * x * nc + c;
        m[4] = x * y * nc - z * s;
        m[8] = z * x * nc + y * s;
        m[1] = x * y * nc + z * s;
        m[5] = y * y * nc + c;
        m[9] = y * z * nc - x * s;
        m[2] = z * x * nc - y * s;
        m[6] = y * z * nc + x * s;
        m[10] = z * z * nc + c;
    }
}

// Entry (i, j) is row i of lhs dotted with column j of rhs, indexed as 4 * column + row.
void MultiplyM(Mat4& out, const Mat4& lhs, const Mat4& rhs) {
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            float sum = lhs[i] * rhs[4 * j];
            for (int k = 1; k < 4; ++k)
                sum += lhs[4 * k + i] * rhs[4 * j + k];
            out[4 * j + i] = sum;
        }
    }
}

void PostPerspectiveM(Mat4& m, float fovyDeg, float aspect, float nearZ, float farZ) {
    // With fovy 90 and near 1, top = 1 and the horizontal extent is ±aspect.
    const float top = static_cast<float>(std::tan(fovyDeg * kHalfDegToRad) * nearZ);
    const float bottom = -top;
    Mat4 frustum;
    FrustumM(frustum, bottom * aspect, top * aspect, bottom, top, nearZ, farZ);
    // The copy keeps MultiplyM from reading entries of m that it has already overwritten.
    const Mat4 lhs = m;
    MultiplyM(m, lhs, frustum);
}

void PostLookAtM(Mat4& m, float eyeX, float eyeY, float eyeZ, float centerX, float centerY, float centerZ,
                 float upX, float upY, float upZ) {
    Mat4 look;
    LookAtM(look, eyeX, eyeY, eyeZ, centerX, centerY, centerZ, upX, upY, upZ);
    const Mat4 lhs = m;
    MultiplyM(m, lhs, look);
}
