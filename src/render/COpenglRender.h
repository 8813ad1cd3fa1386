#pragma once

#include "render/CGlSurface.h"
#include "render/MappedView.h"
#include "render/Mat4.h"
#include "render/ScreenOverlay.h"
#include "render/TexelRegion.h"
#include "render/VideoWindowHandle.h"
#include "render/ViewMode.h"
#include "render/VisibleTriangles.h"
#include "render/VoutFrameBuffer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CShapeModel;
class QImage;

// Reports from the renderer to its owner. Called on the drawing thread (libVLC's output thread for
// video); they must only post (the main window turns them into UM_RENDER_TICK / UM_SCREENSHOT_SAVED)
// and never block on the user-interface thread.
struct RenderCallbacks {
    std::function<void()> renderTick; // after every DrawFrame
    // After a snapshot was taken: the path and whether the file was written.
    std::function<void(const std::string& path, bool written)> screenshotSaved;
    // When set, every drawn frame is read back and handed over before it is presented: width x height
    // pixels of 4 bytes (blue, green, red, alpha), rows from the bottom up, valid during the call.
    std::function<void(const uint8_t* bgra, int width, int height)> frameDrawn;
};

// Where the mesh modes' planar video may be drawn through per-view lookup tables on the CPU
// (MappedView) instead of as the textured mesh. Never; SoftwareGl: on a software rasteriser only
// (GL_RENDERER names llvmpipe, softpipe or swrast), once a view has been drawn twice in a row, the mesh
// drawing every frame of a moving view; Always: on any driver, the tables built at once (to compare
// the two paths).
enum class ViewMapUse { Never, SoftwareGl, Always };

// The OpenGL 2.0 panorama renderer: one source frame (decoded video or a still picture) textured onto
// one of six projection meshes or a flat quad.
//
// Threads: the GL context is created by InitShaders on the calling thread, which then owns it;
// DrawFrame and ReleaseShaders must come from that same thread (libVLC's output thread for video, the
// user-interface thread for pictures). SetupMeshes, SetViewMode and LoadPicture run on the user-
// interface thread while nothing draws. SetDirection, RequestSnapshot and the mesh camera values may be
// touched from the user-interface thread while the drawing thread draws. Destroy the renderer after
// ReleaseShaders has run on the thread that owned the context (libVLC's cleanup callback for video).
class COpenglRender {
public:
    // On a video window (QOpenGLContext on the handle's QWindow).
    explicit COpenglRender(const VideoWindowHandle& window, RenderCallbacks callbacks = {});
    // On any surface (offscreen for tests and the command-line tool).
    explicit COpenglRender(std::unique_ptr<CGlSurface> surface, RenderCallbacks callbacks = {});
    ~COpenglRender();
    COpenglRender(const COpenglRender&) = delete;
    COpenglRender& operator=(const COpenglRender&) = delete;

    // Creates the context on the calling thread and makes it current. False when it cannot.
    [[nodiscard]] bool CreateContext();
    void ReleaseContext();

    // 0: ready (or already initialised); 1: driver older than OpenGL 2 (nothing done); -1: the extension
    // loader failed; -2: a shader failed to compile or the program to link. -3: no context could be
    // created on the surface.
    [[nodiscard]] int InitShaders();
    void ReleaseShaders();

    // Builds the meshes for the source (lens tables of 18,824 floats, may be null for ordinary
    // sources). frameWidth x frameHeight is the file's picture size: the texture shows that much of each
    // frame even when the decoder offers a larger buffer.
    void SetupMeshes(int cameraType, int frameWidth, int frameHeight, const float* lensA, const float* lensB);
    void SetViewMode(int mode);
    void SetDirection(bool on);
    // Turns the sphere the picture is drawn on as the stitcher turns its panorama for the way the
    // camera was held (0, 90, 180, 270; anything else draws it unturned), so that a camera file's
    // live picture shows what its stitch will look like (double-fisheye cameras). Any thread; takes
    // effect at the next frame.
    void SetStitchRotation(int degrees) { stitchRotation_ = degrees; }
    int StitchRotation() const { return stitchRotation_; }

    // -1 null path, -2 cannot be decoded ("load file[...] failed."), -3 no memory, 0 loaded.
    [[nodiscard]] int LoadPicture(const char* path);

    // Draws one frame. pixels: the RV32 buffer of texWidth x texHeight (video), ignored for a picture.
    void DrawFrame(const uint8_t* pixels);
    // Video display path: takes the buffer's size and draws its pixels (packed RGB or planar, as the
    // frame says; the layout must be the one announced with SetVideoChroma before InitShaders).
    void DrawFrame(const VoutFrameBuffer& frame);
    // Readies the drawing of a new output's frames without showing anything: a software rasteriser
    // compiles each shader the first time it draws with it (about 0.1 s at this size), the picture's
    // textures are defined at their first upload, and a still view's lookup tables are built on its
    // first frames; done on the first pictures, all of that made them late and lost. Draws `frame`
    // (laid out as DrawFrame takes it; its samples may be anything) through the mesh and, where they
    // are used, the tables of the current view, into the back buffer only: no swap, no render tick,
    // no overlay, no frame handed out. Drawing thread, after InitShaders.
    void WarmUp(const VoutFrameBuffer& frame);
    // Layout of the video frames of the next output; InitShaders builds the matching program. Call
    // on the drawing thread before InitShaders; ReleaseShaders returns it to Rv32 (pictures).
    void SetVideoChroma(FrameChroma chroma);
    FrameChroma ProgramChroma() const { return programChroma_; }

    // A window's renderer draws a frame only when it differs from the last drawn one: another
    // picture, view, window size, overlay or a pending snapshot. Invalidate makes the next frame draw
    // whatever it shows (the window lost its content: exposed again). Any thread.
    void Invalidate();
    // Frames drawn and shown so far (those left out as unchanged not counted). Any thread.
    uint64_t DrawnFrames() const { return drawnFrames_.load(std::memory_order_relaxed); }

    // Takes a JPEG (or the path extension's format) of the next drawn frame, then reports it.
    void RequestSnapshot(const std::string& path);

    // Texture size of the next frames (the buffer offered by the video output), pixels.
    void SetFrameSize(int width, int height);
    // The picture's own size within the frames (a stream's, once known), without rebuilding the
    // meshes; 0 shows the whole buffer. Any thread; takes effect at the next drawn frame.
    void SetContentSize(int width, int height);
    // What is laid over every drawn frame in screen space (subtitles); empty: nothing. Any thread;
    // the source is called on the drawing thread.
    void SetOverlaySource(ScreenOverlaySource source);
    void SetSourceIsVideo(bool video) { sourceIsVideo_ = video; }
    // Drawing thread, or before InitShaders. Never unless set.
    void SetViewMapUse(ViewMapUse use) { viewMapUse_ = use; }
    // Whether the last drawn frame's picture came through the lookup tables (drawing thread).
    bool LastDrawMapped() const { return lastDrawMapped_; }
    // Whether a GL_RENDERER string names a software rasteriser.
    static bool IsSoftwareRenderer(const char* renderer);
    void ResetAppliedMode() { appliedMode_ = -1; }

    int GlMajor() const { return glMajor_; }
    bool Initialized() const { return initialized_; }
    int AppliedMode() const { return appliedMode_; }
    int RequestedMode() const { return requestedMode_; }
    bool Direction() const { return direction_; }
    float DefaultFov() const { return defaultFov_; }
    int CameraType() const { return cameraType_; }
    CShapeModel* Current() const { return current_; }
    CShapeModel* Model(int mode) const;
    const Mat4& ViewMatrix() const { return viewMatrix_; }
    const Mat4& ProjMatrix() const { return projMatrix_; }
    CGlSurface& Surface() { return *surface_; }

    // Major version from a GL version string: the decimal value of its first character only
    // (null or empty gives 0).
    static int GlMajorFromVersion(const char* version);
    // Every how many grid lines the sphere and cap meshes are drawn in a w x h view (1 or 2) on a
    // software rasteriser, where the renderer thins them (see SetThinMeshOnSoftwareGl).
    static int MeshStepFor(int w, int h);
    // Whether the sphere and cap meshes are thinned (MeshStepFor) on a software rasteriser: on for a
    // video window, off for other surfaces (offscreen views are drawn once, at full accuracy).
    // Hardware GL always draws the whole mesh. Before drawing.
    void SetThinMeshOnSoftwareGl(bool on) { thinMeshOnSoftwareGl_ = on; }
    bool MeshThinned() const { return drawIndices_ != nullptr && drawIndices_ == coarseIndices_.data(); }

    // Camera distance of the planet sphere.
    static constexpr float kPlanetEyeDoubleFisheye = -1.0f;
    static constexpr float kPlanetEyeEquirect = -0.88f;

private:
    struct GlNames;

    void Construct();
    void ApplyViewMode();
    void UpdateCamera();
    void BindMesh(CShapeModel& mesh, bool withLensB);
    // warmUp: the drawing WarmUp does instead of showing a frame.
    void Draw(const uint8_t* pixels, const VoutFrameBuffer* planar, bool warmUp = false);
    void Upload(const uint8_t* pixels);
    void UploadPlanes(const VoutFrameBuffer& frame);
    // The part of the texture the picture fills: the decoder may offer more lines or columns than
    // the file has (e.g. 962 for 960), and the meshes' coordinates are made for the file's size.
    void PictureSize(int* width, int* height) const;
    void ApplyColour(const VoutFrameBuffer& frame);
    // Draws the planar frame through the lookup tables when they are used for this view and ready,
    // then puts the mesh program's state back. False: the mesh is to be drawn.
    // atOnce: builds missing tables now.
    bool DrawMapped(const VoutFrameBuffer& frame, int w, int h, bool atOnce);
    // What the lookup tables would draw this frame; false where they are not used for it.
    bool MappedViewOf(MappedView::View& v, int w, int h) const;
    // Points the program's vertex arrays at bound_ again.
    void RebindArrays();
    void SetModeViewport(int w, int h);
    void MatchMeshDensity(int w, int h);
    void SetViewport(int x, int y, int width, int height);
    // Narrows the mode's triangle list to the triangles that can reach the window (visibleIndices_)
    // and marks the texels they sample (region_).
    void SelectVisible(int w, int h);
    void TakeSnapshot(QImage shot);
    // Reads the drawn frame (w x h, BGRA, bottom row first) into `into`.
    void ReadBack(uint8_t* into, int w, int h);
    void UploadMatrices();
    void DrawOverlay(int w, int h);
    // True when this frame would show exactly what the window shows already (see Invalidate);
    // records it as drawn otherwise.
    bool Unchanged(const uint8_t* pixels, const VoutFrameBuffer* planar, int w, int h);

    std::unique_ptr<CGlSurface> surface_;
    RenderCallbacks callbacks_;

    int cameraType_ = 0;
    bool fisheye_ = false;
    std::array<std::unique_ptr<CShapeModel>, kModeMeshCount> models_;
    std::atomic<CShapeModel*> current_{nullptr}; // read by the UI thread (interaction)
    std::atomic<bool> direction_{false};
    std::atomic<int> stitchRotation_{0};

    std::mutex snapshotMutex_;
    std::string snapshotPath_;
    std::atomic<bool> snapshotRequested_{false};

    std::mutex overlayMutex_;
    ScreenOverlaySource overlaySource_;
    ScreenOverlay overlay_; // drawing thread only

    std::vector<uint8_t> picturePixels_; // BGR rows top first, each padded to 4 bytes
    std::vector<uint8_t> readBack_;      // the frame handed to frameDrawn
    int pictureStride_ = 0;

    std::unique_ptr<GlNames> gl_;

    std::atomic<int> appliedMode_{-1}; // changed by the drawing thread, read by the UI thread
    std::atomic<int> requestedMode_{kModeFlat};
    int texWidth_ = 1;
    int texHeight_ = 1;
    // The picture's size from SetupMeshes or SetContentSize, 0 when unknown; written by the UI thread,
    // read by the drawing thread.
    std::atomic<int> contentWidth_{0};
    std::atomic<int> contentHeight_{0};
    int definedWidth_ = 0; // size of the texture storage defined last
    int definedHeight_ = 0;
    Mat4 viewMatrix_;
    Mat4 projMatrix_;
    float defaultFov_ = 90.0f;
    const uint16_t* drawIndices_ = nullptr;
    int drawIndexCount_ = 0;
    // The applied sphere or cap mesh's triangle list thinned to the viewport (MatchMeshDensity).
    std::vector<uint16_t> coarseIndices_;
    const CShapeModel* coarseMesh_ = nullptr;
    int coarseStep_ = 1;
    int coarseSourceCount_ = 0;
    // What the draw's vertex arrays point at (ApplyViewMode), for choosing triangles and texels.
    struct BoundArrays {
        const float* positions = nullptr;
        const float* uvA = nullptr;
        const float* uvB = nullptr; // only while the second lens's coordinates are bound
        int vertices = 0;
    } bound_;
    std::array<int, 4> viewport_{}; // x, y, width, height of the last glViewport
    VisibleTriangles visible_;
    TexelRegion region_;
    const uint16_t* visibleIndices_ = nullptr; // what this draw sends: drawIndices_ less hidden triangles
    int visibleCount_ = 0;
    bool sourceIsVideo_ = true;
    bool initialized_ = false;
    bool needFullUpload_ = true;
    int glMajor_ = 0;
    FrameChroma videoChroma_ = FrameChroma::Rv32;   // announced for the next InitShaders
    FrameChroma programChroma_ = FrameChroma::Rv32; // what the linked program samples
    YuvColour appliedColour_;
    bool colourApplied_ = false;
    std::vector<uint8_t> chromaPairs_; // planar video: Cb, Cr interleaved; sized once per texture size
    std::atomic<bool> chromaMismatchReported_{false};
    ViewMapUse viewMapUse_ = ViewMapUse::Never;
    bool softwareGl_ = false; // the context's GL_RENDERER (InitShaders)
    bool thinMeshOnSoftwareGl_ = false;
    bool skipUnchanged_ = false;
    // What the last drawn frame showed (drawing thread).
    struct DrawnState {
        int mode = -1;
        bool direction = false;
        int width = 0, height = 0;
        std::array<int, 4> viewport{};
        float view[16] = {};
        float proj[16] = {};
        int pictureWidth = 0, pictureHeight = 0;
        uint64_t overlay = 0;
        uint64_t picture = 0;
        bool operator==(const DrawnState& o) const {
            return mode == o.mode && direction == o.direction && width == o.width && height == o.height &&
                   viewport == o.viewport && std::memcmp(view, o.view, sizeof view) == 0 &&
                   std::memcmp(proj, o.proj, sizeof proj) == 0 && pictureWidth == o.pictureWidth &&
                   pictureHeight == o.pictureHeight && overlay == o.overlay && picture == o.picture;
        }
    };
    std::optional<DrawnState> drawn_;
    std::atomic<bool> invalidated_{false};
    std::atomic<uint64_t> drawnFrames_{0};
    std::atomic<uint64_t> overlayGeneration_{0};
    uint64_t pictureGeneration_ = 0;
    bool lastDrawMapped_ = false;
    MappedView mapped_;
};
