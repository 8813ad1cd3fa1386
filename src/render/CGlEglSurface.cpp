/*
 * Provides an offscreen OpenGL context through EGL that renders into a framebuffer object.
 * CreateContext() opens a display, using the surfaceless platform when the client extensions offer
 * it. It binds desktop OpenGL, picks an 8-bit RGB config and creates a context, plus a 16x16
 * pbuffer when not surfaceless. It then loads the framebuffer functions and attaches colour and
 * depth renderbuffers of the requested size. Every failure path calls ReleaseContext(), which
 * undoes what was created, so the object ends up either ready or empty. MakeCurrent() rebinds that
 * framebuffer each time.
 */
#include "render/CGlEglSurface.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <cstring>
#include <memory>
#include <type_traits>

namespace {

// Matches whole names in a space-separated list: in "EGL_foo_bar EGL_foo", searching for "EGL_foo"
// skips the first hit because '_' follows it, and accepts the second.
bool HasExtension(const char* list, const char* name) {
    if (!list)
        return false;
    const size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0'))
            return true;
    }
    return false;
}

// Mesa's surfaceless platform when offered (no display server, no device node needed beyond the
// render node or the software rasteriser), else EGL's default display. Initialised; null on failure.
EGLDisplay OpenDisplay(bool& surfaceless) {
    surfaceless = false;
    // Querying EGL_NO_DISPLAY lists client extensions, where platforms are named. Where that query
    // is unsupported the result is null, which HasExtension treats as no match.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    EGLDisplay display = EGL_NO_DISPLAY;
    if (HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay) {
            // The surfaceless platform offers no window or pbuffer surface, so drawing can only
            // reach the framebuffer object.
            display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            surfaceless = display != EGL_NO_DISPLAY;
        }
    }
    // The default display is used when surfaceless is not offered or could not be obtained.
    if (display == EGL_NO_DISPLAY)
        display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY)
        return EGL_NO_DISPLAY;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor))
        return EGL_NO_DISPLAY;
    return display;
}

bool ChooseConfig(EGLDisplay display, bool surfaceless, EGLConfig& config) {
    // Surface type 0 on the surfaceless platform asks for no surface kind; otherwise pbuffers must
    // be possible. EGL_OPENGL_BIT requests desktop GL, not GLES.
    const EGLint attributes[] = {EGL_SURFACE_TYPE,
                                 surfaceless ? 0 : EGL_PBUFFER_BIT,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_BIT,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_NONE};
    EGLint count = 0;
    // Only the first matching config is taken; count 0 means no match.
    return eglChooseConfig(display, attributes, &config, 1, &count) && count > 0;
}
} // namespace

// The framebuffer-object entry points (OpenGL 3.0 / ARB_framebuffer_object), looked up through EGL.
struct CGlEglSurface::Functions {
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;

    bool Load() {
        auto load = [](auto& f, const char* name) {
            // The cast targets the type of the member being filled, so each pointer keeps its own
            // signature.
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(eglGetProcAddress(name));
            return f != nullptr;
        };
        // && stops at the first missing name; CreateContext then discards the whole set.
        return load(genFramebuffers, "glGenFramebuffers") && load(genRenderbuffers, "glGenRenderbuffers") &&
               load(bindRenderbuffer, "glBindRenderbuffer") &&
               load(renderbufferStorage, "glRenderbufferStorage") &&
               load(bindFramebuffer, "glBindFramebuffer") &&
               load(framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
               load(checkFramebufferStatus, "glCheckFramebufferStatus") &&
               load(deleteFramebuffers, "glDeleteFramebuffers") &&
               load(deleteRenderbuffers, "glDeleteRenderbuffers");
    }
};

// Non-positive sizes become 1 so that the renderbuffer storage and the viewport get a usable size.
CGlEglSurface::CGlEglSurface(int width, int height)
    : width_(width > 0 ? width : 1), height_(height > 0 ? height : 1) {}

CGlEglSurface::~CGlEglSurface() {
    ReleaseContext();
}

// Runs the same display and config steps as CreateContext without creating a context, then
// terminates the display again.
bool CGlEglSurface::Available() {
    bool surfaceless = false;
    EGLDisplay display = OpenDisplay(surfaceless);
    if (display == EGL_NO_DISPLAY)
        return false;
    EGLConfig config = nullptr;
    const bool ok = eglBindAPI(EGL_OPENGL_API) && ChooseConfig(display, surfaceless, config);
    eglTerminate(display);
    return ok;
}

bool CGlEglSurface::CreateContext(const char** error) {
    // Dropping any earlier context first means CreateContext can be called again.
    ReleaseContext();
    bool surfaceless = false;
    EGLDisplay display = OpenDisplay(surfaceless);
    if (display == EGL_NO_DISPLAY) {
        *error = "EGL: no display can be initialised";
        return false;
    }
    // display_ is stored before the later steps so that ReleaseContext() on their failure
    // terminates it.
    display_ = display;
    EGLConfig config = nullptr;
    if (!eglBindAPI(EGL_OPENGL_API) || !ChooseConfig(display, surfaceless, config)) {
        *error = "EGL: no OpenGL configuration";
        ReleaseContext();
        return false;
    }
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) {
        *error = "EGL: eglCreateContext failed";
        ReleaseContext();
        return false;
    }
    context_ = context;
    if (!surfaceless) {
        // The pbuffer only lets the context become current; drawing goes to the framebuffer
        // object, which is sized separately.
        const EGLint size[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
        EGLSurface pbuffer = eglCreatePbufferSurface(display, config, size);
        if (pbuffer == EGL_NO_SURFACE) {
            *error = "EGL: eglCreatePbufferSurface failed";
            ReleaseContext();
            return false;
        }
        pbuffer_ = pbuffer;
    }
    if (!eglMakeCurrent(display, pbuffer_ ? pbuffer_ : EGL_NO_SURFACE, pbuffer_ ? pbuffer_ : EGL_NO_SURFACE,
                        context)) {
        *error = "EGL: eglMakeCurrent failed";
        ReleaseContext();
        return false;
    }
    // functions_ is set only once every function has loaded; DestroyFramebuffer and MakeCurrent
    // take it as the sign that the GL calls exist.
    auto loaded = std::make_unique<Functions>();
    if (!loaded->Load()) {
        *error = "EGL: the driver has no framebuffer objects";
        ReleaseContext();
        return false;
    }
    functions_ = std::move(loaded);
    Functions& f = *functions_;
    // fbo_ is left bound, so drawing goes to the width_ x height_ renderbuffers.
    f.genFramebuffers(1, &fbo_);
    f.genRenderbuffers(1, &colour_);
    f.genRenderbuffers(1, &depth_);
    f.bindRenderbuffer(GL_RENDERBUFFER, colour_);
    f.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
    f.bindRenderbuffer(GL_RENDERBUFFER, depth_);
    f.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width_, height_);
    f.bindFramebuffer(GL_FRAMEBUFFER, fbo_);
    f.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    f.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    if (f.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        *error = "the offscreen framebuffer is incomplete";
        ReleaseContext();
        return false;
    }
    // The viewport matches the renderbuffers, not the 16x16 pbuffer.
    glViewport(0, 0, width_, height_);
    return true;
}

void CGlEglSurface::DestroyFramebuffer() {
    if (!functions_)
        return;
    Functions& f = *functions_;
    // Unbinding first returns drawing to the default framebuffer before the objects are deleted.
    f.bindFramebuffer(GL_FRAMEBUFFER, 0);
    if (fbo_)
        f.deleteFramebuffers(1, &fbo_);
    if (colour_)
        f.deleteRenderbuffers(1, &colour_);
    if (depth_)
        f.deleteRenderbuffers(1, &depth_);
    fbo_ = colour_ = depth_ = 0;
}

void CGlEglSurface::ReleaseContext() {
    if (!display_)
        return;
    // GL objects can only be deleted with the context current, so when MakeCurrent fails their
    // deletion is skipped.
    if (context_ && MakeCurrent())
        DestroyFramebuffer();
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (pbuffer_)
        eglDestroySurface(display_, pbuffer_);
    if (context_)
        eglDestroyContext(display_, context_);
    eglTerminate(display_);
    // With every handle cleared, a second call returns at once.
    display_ = context_ = pbuffer_ = nullptr;
    fbo_ = colour_ = depth_ = 0;
    functions_.reset();
}

bool CGlEglSurface::MakeCurrent() {
    if (!context_ || !eglMakeCurrent(display_, pbuffer_ ? pbuffer_ : EGL_NO_SURFACE,
                                     pbuffer_ ? pbuffer_ : EGL_NO_SURFACE, context_))
        return false;
    // Rebinding fbo_ means drawing after MakeCurrent goes to it, whatever framebuffer was bound
    // before.
    if (functions_)
        functions_->bindFramebuffer(GL_FRAMEBUFFER, fbo_);
    return true;
}

void CGlEglSurface::DoneCurrent() {
    if (display_)
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void CGlEglSurface::SwapBuffers() {
    // Nothing is presented offscreen; the flush only submits the queued commands.
    if (context_)
        glFlush();
}
