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
    char log[256] = {};
    glGetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
    orbi::base::Log::printf(orbi::base::LogCategory::kRender, orbi::base::LogLevel::Warning, "%s: %s", label,
                            log);
    glDeleteShader(shader);
    return 0;
}
