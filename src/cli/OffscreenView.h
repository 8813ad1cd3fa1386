#pragma once
// The player's renderer drawing off screen for the command-line tool: what a source offers (camera
// type, lens tables, the view modes that fit it), the OpenGL environment the tool can draw in, and
// one renderer on an offscreen framebuffer with a chosen view. `render` (one picture) and `reframe`
// (every frame of a video) draw through this same path, so that a frame of one is the picture of the
// other. Use on the GUI thread, after a QGuiApplication exists.

#include "render/COpenglRender.h"

#include <memory>
#include <string>

class OffscreenView {
public:
    // A source to draw: its picture size, and for camera files the lens tables of 18,824 floats.
    struct Source {
        bool photo = false;
        int cameraType = 0; // 0: ordinary picture or video
        int width = 0;
        int height = 0;
        std::unique_ptr<float[]> lensA;
        std::unique_ptr<float[]> lensB;
    };
    // A view on top of a mode's own starting camera: only the values that are set change it.
    struct View {
        bool haveYaw = false, havePitch = false, haveFov = false;
        double yaw = 0, pitch = 0, fov = 0; // degrees
        bool direction = false;
        // The eye at the sphere's centre instead of outside it: a plain perspective picture with
        // straight lines, as a flat camera would have taken it (the sphere and half-ball meshes).
        bool inside = false;
    };

    // "inside": the sphere (half ball for one-lens cameras) seen from its centre; the commands turn it
    // into a mesh mode and View::inside with ResolveInside.
    static constexpr int kModeInside = 7;
    // "0".."6" or a mode name (any case: sphere, tile, planet, halfball, indome, layer, flat, inside);
    // -1 otherwise.
    static int ParseMode(const std::string& text);
    // For kModeInside: sets view.inside and returns the mesh mode that holds the picture; any other
    // mode is returned as it is.
    static int ResolveInside(int mode, const Source& source, View& view);
    // Reads the camera type and lens tables of `path` (width, height and photo set); an ordinary file
    // keeps camera type 0. False (the reason printed as "orbivanta COMMAND: ...") when a camera file's
    // calibration cannot be used.
    [[nodiscard]] static bool ReadCalibration(const char* command, const std::string& path, Source& source);
    // The player's first view of the source: half ball for one lens, little planet for two lenses
    // and panoramas, flat otherwise.
    static int PlayerMode(const Source& source);
    // True when the player offers `mode` for the source; otherwise prints which modes it offers.
    [[nodiscard]] static bool ModeFits(const char* command, int mode, const Source& source);
    // Prepares the process for drawing before the QGuiApplication is made: with an X display through
    // it (GLX), without one through EGL where the driver allows it (Mesa's surfaceless platform).
    // Returns -1 when drawing can go ahead, else prints why not ("needs a display") and returns the
    // exit status.
    [[nodiscard]] static int PrepareEnvironment(const char* command);

    // A renderer of width x height pixels; callbacks as the renderer's.
    OffscreenView(int width, int height, RenderCallbacks callbacks);
    // Creates the context and shaders for video frames of `chroma` (or a picture) and selects the mode.
    // Returns -1 when ready, else prints why not and returns the exit status.
    [[nodiscard]] int Start(const char* command, const Source& source, int mode, FrameChroma chroma);
    // Sets the view on the mode's camera; the first call after a mode is applied also turns on the
    // direction mode when asked. Takes effect at the next drawn frame.
    void SetView(const View& view);

    // Each mode keeps its field of view within its own limits. When `fov` lies outside those of the
    // started mode, prints "orbivanta COMMAND: WHAT N is outside ..., drawn at M" and returns false.
    bool NoteFovOutsideLimits(const char* command, const char* what, double fov) const;
    // The mode as the commands name it in their output: "inside", or its number and name.
    static std::string ModeText(int mode, const View& view);

    COpenglRender& Renderer() { return *renderer_; }

private:
    std::unique_ptr<COpenglRender> renderer_;
    int mode_ = -1;
    bool directionApplied_ = false;
};
