/*
 * Draws headlessly through Qt. A QOffscreenSurface gives the context something to be current on,
 * and a framebuffer object of the requested size takes the place of a window's default
 * framebuffer. CreateContext makes the surface (only once, then reuses it), the context, and the
 * framebuffer with its colour and depth renderbuffers, and leaves the context current with that
 * framebuffer bound. MakeCurrent rebinds the framebuffer every time. ReleaseContext deletes the GL
 * objects while the context can still be made current, then drops the context, so the surface
 * outlives each context.
 */
#include "render/CGlOffscreenSurface.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>

namespace {
constexpr unsigned kGlFramebuffer = 0x8D40;
constexpr unsigned kGlRenderbuffer = 0x8D41;
constexpr unsigned kGlRgba8 = 0x8058;
constexpr unsigned kGlDepth16 = 0x81A5;
constexpr unsigned kGlColourAttachment0 = 0x8CE0;
constexpr unsigned kGlDepthAttachment = 0x8D00;
constexpr unsigned kGlFramebufferComplete = 0x8CD5;

// Desktop OpenGL in the compatibility profile. Buffer sizes stay at Qt's defaults because drawing
// goes to the framebuffer object, not to the surface.
QSurfaceFormat OffscreenFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    return format;
}
} // namespace

// Non-positive sizes become 1, so renderbuffer storage is never asked for zero pixels; for example
// (0, 480) gives 1 x 480.
CGlOffscreenSurface::CGlOffscreenSurface(int width, int height)
    : width_(width > 0 ? width : 1), height_(height > 0 ? height : 1) {}

CGlOffscreenSurface::~CGlOffscreenSurface() {
    ReleaseContext();
}

bool CGlOffscreenSurface::CreateContext(const char** error) {
    // A repeated call first tears down the previous context and its framebuffer, so old contexts
    // do not pile up.
    ReleaseContext();
    if (!surface_) {
        surface_ = std::make_unique<QOffscreenSurface>();
        surface_->setFormat(OffscreenFormat());
        surface_->create();
    }
    if (!surface_->isValid()) {
        *error = "QOffscreenSurface::create failed";
        return false;
    }
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(OffscreenFormat());
    if (!context->create()) {
        *error = "QOpenGLContext::create failed";
        return false;
    }
    if (!context->makeCurrent(surface_.get())) {
        *error = "QOpenGLContext::makeCurrent on the offscreen surface failed";
        return false;
    }
    QOpenGLFunctions* f = context->functions();
    f->glGenFramebuffers(1, &fbo_);
    f->glGenRenderbuffers(1, &colour_);
    f->glGenRenderbuffers(1, &depth_);
    f->glBindRenderbuffer(kGlRenderbuffer, colour_);
    f->glRenderbufferStorage(kGlRenderbuffer, kGlRgba8, width_, height_);
    f->glBindRenderbuffer(kGlRenderbuffer, depth_);
    f->glRenderbufferStorage(kGlRenderbuffer, kGlDepth16, width_, height_);
    f->glBindFramebuffer(kGlFramebuffer, fbo_);
    f->glFramebufferRenderbuffer(kGlFramebuffer, kGlColourAttachment0, kGlRenderbuffer, colour_);
    f->glFramebufferRenderbuffer(kGlFramebuffer, kGlDepthAttachment, kGlRenderbuffer, depth_);
    // Stored before the completeness check because ReleaseContext only acts when context_ is set;
    // this lets it delete the framebuffer and renderbuffers just made.
    context_ = std::move(context);
    if (f->glCheckFramebufferStatus(kGlFramebuffer) != kGlFramebufferComplete) {
        *error = "the offscreen framebuffer is incomplete";
        ReleaseContext();
        return false;
    }
    f->glViewport(0, 0, width_, height_);
    return true;
}

void CGlOffscreenSurface::DestroyFramebuffer() {
    // Deleting GL names needs their context current. When it cannot be made current, the names are
    // left as they are.
    if (!context_ || !surface_ || !context_->makeCurrent(surface_.get()))
        return;
    QOpenGLFunctions* f = context_->functions();
    f->glBindFramebuffer(kGlFramebuffer, 0);
    if (fbo_)
        f->glDeleteFramebuffers(1, &fbo_);
    if (colour_)
        f->glDeleteRenderbuffers(1, &colour_);
    if (depth_)
        f->glDeleteRenderbuffers(1, &depth_);
    fbo_ = colour_ = depth_ = 0;
}

void CGlOffscreenSurface::ReleaseContext() {
    if (!context_)
        return;
    DestroyFramebuffer();
    context_->doneCurrent();
    context_.reset();
}

bool CGlOffscreenSurface::MakeCurrent() {
    if (!context_ || !context_->makeCurrent(surface_.get()))
        return false;
    // Rebinding fbo_ on each make-current makes drawing land in the framebuffer object of the
    // constructor's size.
    context_->functions()->glBindFramebuffer(kGlFramebuffer, fbo_);
    return true;
}

void CGlOffscreenSurface::DoneCurrent() {
    if (context_)
        context_->doneCurrent();
}

void CGlOffscreenSurface::SwapBuffers() {
    // Nothing is presented offscreen; the flush only submits the queued commands.
    if (context_)
        context_->functions()->glFlush();
}
