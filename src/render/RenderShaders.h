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

} // namespace shaders
