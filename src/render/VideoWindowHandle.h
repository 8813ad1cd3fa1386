#pragma once

class QWindow;

// The video window as the headless engine holds it: the X11 window id that libVLC draws into for
// non-panoramic sources, and the Qt window the renderer opens its GL context on. The window is
// created, resized and destroyed by its owner on the user-interface thread; it must be created with
// QSurface::OpenGLSurface and outlive every renderer that uses it.
struct VideoWindowHandle {
    unsigned long xid = 0;     // X11 window id (libvlc_media_player_set_xwindow)
    QWindow* window = nullptr; // not owned
};
