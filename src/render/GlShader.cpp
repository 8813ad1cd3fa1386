/*
 * Compiles a shader and links a program on the current context; each helper returns the GL name on
 * success, and on failure logs the driver's message under the caller's label, deletes what it
 * created and returns 0.
 */
#include "render/GlShader.h"

#include "base/Log.h"

GLuint CompileGlShader(GLenum type, const char* source, const char* label) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE)
        return shader;
    // The driver's message is cut to 255 characters; the buffer starts zeroed, so it stays
    // terminated.
    char log[256] = {};
    glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
    orbi::base::Log::printf(orbi::base::LogCategory::kRender, orbi::base::LogLevel::Warning, "%s: %s", label,
                            log);
    glDeleteShader(shader);
    return 0;
}

GLuint LinkGlProgram(GLuint vertexShader, GLuint fragmentShader, const GlAttributeBinding* bindings,
                     int bindingCount, const char* label) {
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    // Attribute locations are fixed when the program links, so the bindings must come before
    // glLinkProgram.
    for (int i = 0; i < bindingCount; ++i)
        glBindAttribLocation(program, bindings[i].location, bindings[i].name);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE)
        return program;
    char log[256] = {};
    glGetProgramInfoLog(program, sizeof log - 1, nullptr, log);
    orbi::base::Log::printf(orbi::base::LogCategory::kRender, orbi::base::LogLevel::Warning, "%s: %s", label,
                            log);
    // Only the program is deleted on failure; the caller still owns both shaders and deletes them.
    glDeleteProgram(program);
    return 0;
}
