#pragma once

// The two shader pairs. The blending pair cross-fades the two lenses of a double-fisheye camera over
// |x| <= 0.055 of the model-space x (the cosine of the angle from lens A's axis); the plain pair samples
// one texture coordinate.
namespace shaders {

inline constexpr const char* kPlainVertex =
    "uniform mat4 u_MMatrix;\nuniform mat4 u_PMatrix;\nattribute vec4 a_Position;\nattribute vec2 a_UV;\n"
    "varying vec2 v_UV;\nvoid main()\n{\ngl_Position = u_PMatrix * u_MMatrix * a_Position;\nv_UV = "
    "a_UV;\n}\n";

inline constexpr const char* kPlainFragment =
    "varying vec2 v_UV;\nuniform sampler2D sTexture;\nconst float M_PI = 3.14159265358979;\n"
    "const float M_PI2 = M_PI/2.0;\nconst float M_2PI = M_PI*2.0;\nvoid main()\n{\n"
    "gl_FragColor = texture2D(sTexture, v_UV);\n}\n";

inline constexpr const char* kBlendVertex =
    "uniform mat4 u_MMatrix;\nuniform mat4 u_PMatrix;\nattribute vec4 a_Position;\nattribute vec2 a_UV;\n"
    "attribute vec2 a_UVB;\nvarying vec2 v_UV;\nvarying vec2 v_UVB;\nvarying float v_pos_x;\nvoid main()\n{\n"
    "gl_Position = u_PMatrix * u_MMatrix * a_Position;\nv_pos_x = a_Position.x;\nv_UV = a_UV.xy;\n"
    "v_UVB = a_UVB.xy;\n}\n";

inline constexpr const char* kBlendFragment =
    "varying vec2 v_UV;\nvarying vec2 v_UVB;\nvarying float v_pos_x;\nuniform sampler2D sTexture;\n"
    "void main()\n{\nvec4 colA = texture2D(sTexture, v_UV);\nvec4 colB = texture2D(sTexture, v_UVB);\n"
    "colA.a = 1.0;\ncolB.a = 1.0;\nfloat alpha = 0.5 - (v_pos_x / 0.11);\nif (alpha <= 0.0) {\n"
    "alpha = 0.0;\n} else if (alpha >= 1.0) {\nalpha = 1.0;\n}gl_FragColor = colB * alpha + colA * (1.0 - "
    "alpha);\ngl_FragColor.a = 0.0;\n}\n";

// Fragment shaders for planar Y'CbCr video: the same views as the pair above, sampling three planes
// (sTexture: Y', sTextureU: Cb, sTextureV: Cr, each a one-channel texture) and turning them into RGB
// with the stream's matrix and range. The double-fisheye one cross-fades in Y'CbCr before the
// conversion, which is affine, so the result equals fading the two RGB colours.
inline constexpr const char* kYuvPlainFragment =
    "varying vec2 v_UV;\nuniform sampler2D sTexture;\nuniform sampler2D sTextureU;\n"
    "uniform sampler2D sTextureV;\nuniform mat3 u_YuvMatrix;\nuniform vec3 u_YuvOffset;\nvoid main()\n{\n"
    "vec3 yuv = vec3(texture2D(sTexture, v_UV).r, texture2D(sTextureU, v_UV).r, texture2D(sTextureV, "
    "v_UV).r);\ngl_FragColor = vec4(u_YuvMatrix * (yuv - u_YuvOffset), 1.0);\n}\n";

inline constexpr const char* kYuvBlendFragment =
    "varying vec2 v_UV;\nvarying vec2 v_UVB;\nvarying float v_pos_x;\nuniform sampler2D sTexture;\n"
    "uniform sampler2D sTextureU;\nuniform sampler2D sTextureV;\nuniform mat3 u_YuvMatrix;\n"
    "uniform vec3 u_YuvOffset;\nvoid main()\n{\n"
    "vec3 yuvA = vec3(texture2D(sTexture, v_UV).r, texture2D(sTextureU, v_UV).r, texture2D(sTextureV, "
    "v_UV).r);\n"
    "vec3 yuvB = vec3(texture2D(sTexture, v_UVB).r, texture2D(sTextureU, v_UVB).r, texture2D(sTextureV, "
    "v_UVB).r);\n"
    "float alpha = clamp(0.5 - (v_pos_x / 0.11), 0.0, 1.0);\n"
    "gl_FragColor = vec4(u_YuvMatrix * (mix(yuvA, yuvB, alpha) - u_YuvOffset), 0.0);\n}\n";

} // namespace shaders
