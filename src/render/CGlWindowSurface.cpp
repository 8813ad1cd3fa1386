#include "render/CGlWindowSurface.h"

#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QWindow>

QSurfaceFormat CGlWindowSurface::WindowFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setAlphaBufferSize(0);
    format.setDepthBufferSize(16);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    // The shaders are GLSL 1.10 with fixed-function names (gl_FragColor, client arrays): a
    // compatibility context of any version runs them.
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    return format;
}

CGlWindowSurface::CGlWindowSurface(const VideoWindowHandle& handle) : handle_(handle) {}

CGlWindowSurface::~CGlWindowSurface() {
    ReleaseContext();
}

bool CGlWindowSurface::CreateContext(const char** error) {
    ReleaseContext();
    if (!handle_.window) {
        *error = "no video window";
        return false;
    }
    // The context must match the configuration the window was created with (EGL refuses to make a
    // context current on a surface of another configuration); the owner gives the window
    // WindowFormat() before creating it.
    QSurfaceFormat format = handle_.window->format();
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(format);
    if (!context->create()) {
        *error = "QOpenGLContext::create failed";
        return false;
    }
    if (!context->makeCurrent(handle_.window)) {
        *error = "QOpenGLContext::makeCurrent on the video window failed";
        return false;
    }
    context_ = std::move(context);
    return true;
}

void CGlWindowSurface::ReleaseContext() {
    if (!context_)
        return;
    if (QOpenGLContext::currentContext() == context_.get())
        context_->doneCurrent();
    context_.reset();
}

bool CGlWindowSurface::MakeCurrent() {
    return context_ && handle_.window && context_->makeCurrent(handle_.window);
}

void CGlWindowSurface::DoneCurrent() {
    if (context_)
        context_->doneCurrent();
}

void CGlWindowSurface::SwapBuffers() {
    if (context_ && handle_.window)
        context_->swapBuffers(handle_.window);
}

SurfaceSize CGlWindowSurface::Size() const {
    if (!handle_.window)
        return {};
    const QSize size = handle_.window->size() * handle_.window->devicePixelRatio();
    return {size.width(), size.height()};
}
