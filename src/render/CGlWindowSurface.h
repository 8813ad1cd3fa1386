#pragma once

#include "render/CGlSurface.h"
#include "render/VideoWindowHandle.h"

#include <memory>

class QOpenGLContext;
class QSurfaceFormat;

// OpenGL on the video window: a QOpenGLContext made current on the caller's QWindow.
//
// The context is created by CreateContext on the calling thread, which then owns it: for video that
// is libVLC's output thread (threaded GL works with GLX on Xorg and Xvfb), and the context is only
// used and destroyed there. The QWindow itself stays owned by the user-interface thread; this class
// only reads its size. The owner sets WindowFormat() on the window (QWindow::setFormat, before it is
// created) and QSurface::OpenGLSurface as its surface type; the context takes the window's format.
class CGlWindowSurface final : public CGlSurface {
public:
    explicit CGlWindowSurface(const VideoWindowHandle& handle);
    ~CGlWindowSurface() override;
    CGlWindowSurface(const CGlWindowSurface&) = delete;
    CGlWindowSurface& operator=(const CGlWindowSurface&) = delete;

    [[nodiscard]] bool CreateContext(const char** error) override;
    void ReleaseContext() override;
    [[nodiscard]] bool HasContext() const override { return context_ != nullptr; }
    [[nodiscard]] bool MakeCurrent() override;
    void DoneCurrent() override;
    void SwapBuffers() override;
    [[nodiscard]] SurfaceSize Size() const override;

    const VideoWindowHandle& Handle() const { return handle_; }

    // RGBA with 24 colour bits, 16 depth bits, double buffered, desktop OpenGL (compatibility).
    static QSurfaceFormat WindowFormat();

private:
    VideoWindowHandle handle_;
    std::unique_ptr<QOpenGLContext> context_;
};
