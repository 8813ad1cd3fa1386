#pragma once
// Compiling one GLSL shader on the current context.
//
// Threads: the thread that has the context current.

#include <GL/glew.h>

// Compiles `source` as a shader of `type`; on failure logs "LABEL: compiler message" (the label
// tells the shaders apart in the log), deletes the shader and returns 0. The caller owns a
// shader it gets.
[[nodiscard]] GLuint CompileGlShader(GLenum type, const char* source, const char* label);
