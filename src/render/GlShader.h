#pragma once
// Compiling GLSL shaders and linking them into a program on the current context.
//
// Threads: the thread that has the context current.

#include <GL/glew.h>

// Compiles `source` as a shader of `type`; on failure logs "LABEL: compiler message" (the label
// tells the shaders apart in the log), deletes the shader and returns 0. The caller owns a
// shader it gets.
[[nodiscard]] GLuint CompileGlShader(GLenum type, const char* source, const char* label);

// A vertex attribute bound to a fixed location before linking.
struct GlAttributeBinding {
    GLuint location;
    const char* name;
};

// Links the two shaders into a program, with `bindings` set first; on failure logs "LABEL: linker
// message", deletes the program and returns 0. The caller owns the program and still the shaders.
[[nodiscard]] GLuint LinkGlProgram(GLuint vertexShader, GLuint fragmentShader,
                                   const GlAttributeBinding* bindings, int bindingCount, const char* label);
