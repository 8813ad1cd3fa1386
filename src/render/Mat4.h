#pragma once

// 4x4 single-precision matrices laid out as the shader uniforms expect them: column-major,
// element (row r, column c) at index c * 4 + r, translation in 12..14. Handed to glUniformMatrix4fv
// untransposed. Angles are degrees. No state, no allocation; every operation writes into a
// caller-owned matrix.
struct Mat4 {
    float m[16] = {};

    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }
    const float* Data() const { return m; }
};

// Degrees to radians for rotations (pi/180 rounded to float).
inline constexpr float kDegToRadF = 0.017453292f;
// Degrees to radians of the half field of view of a perspective (pi/360, double).
inline constexpr double kHalfDegToRad = 0.008726646259971648;

void IdentityM(Mat4& m);
// Perspective frustum. Each bad argument (left == right, top == bottom, near == far, near <= 0,
// far <= 0) writes its message to standard output, but the matrix is computed all the same.
void FrustumM(Mat4& m, float left, float right, float bottom, float top, float nearZ, float farZ);
// Camera at eye looking at center; up need not be unit length nor orthogonal.
void LookAtM(Mat4& m, float eyeX, float eyeY, float eyeZ, float centerX, float centerY, float centerZ,
             float upX, float upY, float upZ);
// m := m * T(x, y, z)
void TranslateM(Mat4& m, float x, float y, float z);
// m := rotation by angleDeg about (x, y, z); the unit axes take exact shortcuts, any other axis is
// normalised (a zero axis is not allowed).
void RotateM(Mat4& m, float angleDeg, float x, float y, float z);
// out := lhs * rhs; out must not alias lhs or rhs.
void MultiplyM(Mat4& out, const Mat4& lhs, const Mat4& rhs);
// m := m * Frustum(perspective of fovyDeg, aspect, near, far)
void PostPerspectiveM(Mat4& m, float fovyDeg, float aspect, float nearZ, float farZ);
// m := m * LookAtM(eye, center, up)
void PostLookAtM(Mat4& m, float eyeX, float eyeY, float eyeZ, float centerX, float centerY, float centerZ,
                 float upX, float upY, float upZ);
