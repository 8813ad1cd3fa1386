#pragma once

#include "render/CGlSurface.h"

#include <memory>

// Headless drawing without any display server, for the command-line tool on machines without X: an
// EGL context on Mesa's surfaceless platform (falling back to EGL's default display with a small
// pbuffer), OpenGL API, compatibility profile, drawing into a framebuffer object (RGBA8 colour,
// 16-bit depth) of the requested size. Nothing of Qt's platform layer is involved. Create, use and
// release on one thread. ReadPixels reads the last drawn frame.
class CGlEglSurface final : public CGlSurface {
public:
    CGlEglSurface(int width, int height);
    ~CGlEglSurface() override;
    CGlEglSurface(const CGlEglSurface&) = delete;
    CGlEglSurface& operator=(const CGlEglSurface&) = delete;

    // True when EGL can make an OpenGL context here at all (a quick probe: display, API, config).
    [[nodiscard]] static bool Available();

    [[nodiscard]] bool CreateContext(const char** error) override;
    void ReleaseContext() override;
    [[nodiscard]] bool HasContext() const override { return context_ != nullptr; }
    [[nodiscard]] bool MakeCurrent() override;
    void DoneCurrent() override;
    void SwapBuffers() override;
    [[nodiscard]] SurfaceSize Size() const override { return {width_, height_}; }
    [[nodiscard]] unsigned FramebufferObject() const override { return fbo_; }

private:
    struct Functions;
    void DestroyFramebuffer();

    int width_;
    int height_;
    void* display_ = nullptr; // EGLDisplay
    void* context_ = nullptr; // EGLContext
    void* pbuffer_ = nullptr; // EGLSurface; null on the surfaceless platform
    unsigned fbo_ = 0;
    unsigned colour_ = 0;
    unsigned depth_ = 0;
    std::unique_ptr<Functions> functions_; // loaded with the context
};
