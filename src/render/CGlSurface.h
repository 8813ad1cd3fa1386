#pragma once

// A place the renderer draws into, with the OpenGL context that draws there.
//
// Threads: CreateContext creates the context on the calling thread and makes it current there;
// MakeCurrent, DoneCurrent, SwapBuffers, FramebufferObject and ReleaseContext must then come from that
// same thread (for video: libVLC's output thread; for pictures, tests and the CLI: the GUI thread).
// Size may be read from any thread. A QGuiApplication must exist before CreateContext.
struct SurfaceSize {
    int width = 0; // device pixels
    int height = 0;
};

class CGlSurface {
public:
    virtual ~CGlSurface() = default;

    // Creates the context (and whatever the surface needs to draw) and makes it current on the
    // calling thread. On failure returns false with a message in *error; nothing is left current.
    [[nodiscard]] virtual bool CreateContext(const char** error) = 0;
    // Makes nothing current and destroys the context; safe when none exists.
    virtual void ReleaseContext() = 0;
    [[nodiscard]] virtual bool HasContext() const = 0;
    [[nodiscard]] virtual bool MakeCurrent() = 0;
    virtual void DoneCurrent() = 0;
    // Presents the frame (window) or flushes (offscreen).
    virtual void SwapBuffers() = 0;
    // The drawable's size in device pixels (the window's outer rectangle, or the offscreen size).
    [[nodiscard]] virtual SurfaceSize Size() const = 0;
    // The framebuffer object that stands for the default framebuffer (0 for a window).
    [[nodiscard]] virtual unsigned FramebufferObject() const { return 0; }
};
