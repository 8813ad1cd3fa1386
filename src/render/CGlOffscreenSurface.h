#pragma once

#include "render/CGlSurface.h"

#include <memory>

class QOffscreenSurface;
class QOpenGLContext;

// Headless drawing for tests, benchmarks and the command-line tool: a QOffscreenSurface to make
// the context current on, and a framebuffer object (RGBA8 colour, 16-bit depth) of the requested
// size that stands in for the window's default framebuffer. Create, use and release on the GUI
// thread (QOffscreenSurface must be created there). ReadPixels reads the last drawn frame.
class CGlOffscreenSurface final : public CGlSurface {
public:
    CGlOffscreenSurface(int width, int height);
    ~CGlOffscreenSurface() override;
    CGlOffscreenSurface(const CGlOffscreenSurface&) = delete;
    CGlOffscreenSurface& operator=(const CGlOffscreenSurface&) = delete;

    [[nodiscard]] bool CreateContext(const char** error) override;
    void ReleaseContext() override;
    [[nodiscard]] bool HasContext() const override { return context_ != nullptr; }
    [[nodiscard]] bool MakeCurrent() override;
    void DoneCurrent() override;
    void SwapBuffers() override;
    [[nodiscard]] SurfaceSize Size() const override { return {width_, height_}; }
    [[nodiscard]] unsigned FramebufferObject() const override { return fbo_; }

private:
    void DestroyFramebuffer();

    int width_;
    int height_;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    unsigned fbo_ = 0;
    unsigned colour_ = 0;
    unsigned depth_ = 0;
};
