#pragma once

// The two shader pairs. The blending pair cross-fades the two lenses of a double-fisheye camera over
// |x| <= 0.055 of the model-space x (the cosine of the angle from lens A's axis); the plain pair samples
// one texture coordinate.
namespace shaders {

inline constexpr const char* kPlainVertex = R"(uniform mat4 u_MMatrix;
uniform mat4 u_PMatrix;
attribute vec4 a_Position;
attribute vec2 a_UV;
varying vec2 v_UV;
void main()
{
gl_Position = u_PMatrix * u_MMatrix * a_Position;
v_UV = a_UV;
}
)";

inline constexpr const char* kPlainFragment = R"(varying vec2 v_UV;
uniform sampler2D sTexture;
const float M_PI = 3.14159265358979;
const float M_PI2 = M_PI/2.0;
const float M_2PI = M_PI*2.0;
void main()
{
gl_FragColor = texture2D(sTexture, v_UV);
}
)";

inline constexpr const char* kBlendVertex = R"(uniform mat4 u_MMatrix;
uniform mat4 u_PMatrix;
attribute vec4 a_Position;
attribute vec2 a_UV;
attribute vec2 a_UVB;
varying vec2 v_UV;
varying vec2 v_UVB;
varying float v_pos_x;
void main()
{
gl_Position = u_PMatrix * u_MMatrix * a_Position;
v_pos_x = a_Position.x;
v_UV = a_UV.xy;
v_UVB = a_UVB.xy;
}
)";

inline constexpr const char* kBlendFragment = R"(varying vec2 v_UV;
varying vec2 v_UVB;
varying float v_pos_x;
uniform sampler2D sTexture;
void main()
{
vec4 colA = texture2D(sTexture, v_UV);
vec4 colB = texture2D(sTexture, v_UVB);
colA.a = 1.0;
colB.a = 1.0;
float alpha = 0.5 - (v_pos_x / 0.11);
if (alpha <= 0.0) {
alpha = 0.0;
} else if (alpha >= 1.0) {
alpha = 1.0;
}gl_FragColor = colB * alpha + colA * (1.0 - alpha);
gl_FragColor.a = 0.0;
}
)";

// Fragment shaders for planar Y'CbCr video: the same views as the pair above, sampling Y' from a
// one-channel texture (sTexture) and Cb, Cr together from a two-channel one (sTextureUV: Cb in the
// luminance, Cr in the alpha channel; a software rasteriser pays per texture fetch, so two fetches
// cost less than three), turning them into RGB with the stream's matrix and range. The double-fisheye
// one cross-fades in Y'CbCr before the conversion, which is affine, so the result equals fading the
// two RGB colours.
inline constexpr const char* kYuvPlainFragment = R"(varying vec2 v_UV;
uniform sampler2D sTexture;
uniform sampler2D sTextureUV;
uniform mat3 u_YuvMatrix;
uniform vec3 u_YuvOffset;
void main()
{
vec3 yuv = vec3(texture2D(sTexture, v_UV).r, texture2D(sTextureUV, v_UV).ra);
gl_FragColor = vec4(u_YuvMatrix * (yuv - u_YuvOffset), 1.0);
}
)";

inline constexpr const char* kYuvBlendFragment = R"(varying vec2 v_UV;
varying vec2 v_UVB;
varying float v_pos_x;
uniform sampler2D sTexture;
uniform sampler2D sTextureUV;
uniform mat3 u_YuvMatrix;
uniform vec3 u_YuvOffset;
void main()
{
vec3 yuvA = vec3(texture2D(sTexture, v_UV).r, texture2D(sTextureUV, v_UV).ra);
vec3 yuvB = vec3(texture2D(sTexture, v_UVB).r, texture2D(sTextureUV, v_UVB).ra);
float alpha = clamp(0.5 - (v_pos_x / 0.11), 0.0, 1.0);
gl_FragColor = vec4(u_YuvMatrix * (mix(yuvA, yuvB, alpha) - u_YuvOffset), 0.0);
}
)";

} // namespace shaders
