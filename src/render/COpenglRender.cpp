/*
 * Renders 360-degree video frames and still pictures with OpenGL onto a CGlSurface, through one of
 * six lens-mapped meshes or a flat quad. Construction reads the GL version and builds the meshes.
 * InitShaders, on the drawing thread, makes the context current, loads GLEW and compiles one
 * program chosen by camera type and frame layout; SetupMeshes fills the meshes from lens tables.
 * Each Draw then applies the requested mode and camera, may skip a frame identical to the last,
 * keeps only the triangles that reach the window, uploads just the texels they sample, draws, adds
 * the overlay, reads back when asked and swaps.
 */
#include <GL/glew.h>

#include "render/COpenglRender.h"

#include "base/Log.h"

#include "render/CBallModel.h"
#include "render/CGlWindowSurface.h"
#include "render/CHalfBallModel.h"
#include "render/CIndomeModel.h"
#include "render/CLayerModel.h"
#include "render/ChromaPairs.h"
#include "render/GlShader.h"
#include "render/MeshRaster.h"
#include "render/RenderShaders.h"
#include "render/ViewInteraction.h"

#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The stitcher's rotation of a double-fisheye panorama as a turn of the lens meshes' sphere, found by
// drawing camera photos against their stitches: 180 turns the panorama about the first lens's axis;
// 90 and 270 stand the lens axes upright, with the second (90) or first (270) lens on top.
bool StitchTurn(int degrees, Mat4& turn) {
    // Only 90, 180 and 270 have a turn. Any other value, including 0, returns false and the view
    // is left unturned.
    float aboutX = 0, aboutY = 0, aboutZ = 0;
    switch (degrees) {
    case 90:
        aboutY = 270;
        aboutZ = 270;
        break;
    case 180:
        aboutX = 180;
        break;
    case 270:
        aboutY = 270;
        aboutZ = 90;
        break;
    default:
        return false;
    }
    // turn = rx x ry x rz in MultiplyM's argument order. An axis given 0 degrees adds no rotation,
    // so 180 reduces to a half turn about x alone.
    Mat4 rx, ry, rz, xy;
    RotateM(rx, aboutX, 1, 0, 0);
    RotateM(ry, aboutY, 0, 1, 0);
    RotateM(rz, aboutZ, 0, 0, 1);
    MultiplyM(xy, rx, ry);
    MultiplyM(turn, xy, rz);
    return true;
}

// The 2D quad: mirrored in both axes by the fixed camera, so the picture shows upright.
const float kQuadPositions[] = {-1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 0.0f, -1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f};
// Both texture axes run opposite to the positions: vertex (-1, -1) samples (1, 1) and vertex (1,
// 1) samples (0, 0).
const float kQuadUv[] = {1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f};
// Two triangles, (0, 1, 2) and (1, 3, 2), cover the quad.
const uint16_t kQuadIndices[] = {0, 1, 2, 1, 3, 2};

struct FovLimits {
    float minFov, maxFov, defaultFov;
};

// fov is set to the default as well, so each SetupMeshes call resets the zoom of the meshes it
// touches. For example, {60, 134, 122} lets the half-ball zoom between 60 and 134 and start at
// 122.
void SetLimits(CShapeModel& mesh, FovLimits l) {
    mesh.minFov = l.minFov;
    mesh.maxFov = l.maxFov;
    mesh.defaultFov = l.defaultFov;
    mesh.fov = l.defaultFov;
}

} // namespace

// GL object names; 0 means none. Deleted by Release while the context is current.
struct COpenglRender::GlNames {
    GLuint vertexShader = 0;
    GLuint fragmentShader = 0;
    GLuint program = 0;
    GLuint texture = 0;
    // A location of -1 means the program has no such input, since the second-lens and YUV inputs
    // exist only in some programs. Attribute code checks for a non-negative location, and GL
    // ignores uniform calls made with -1.
    GLint locPosition = -1;
    GLint locUV = -1;
    GLint locUVB = -1;
    GLint locMMatrix = -1;
    GLint locPMatrix = -1;
    // Planar video: the interleaved Cb/Cr texture (Y' is `texture`) and the conversion uniforms.
    GLuint chromaTexture = 0;
    GLint locYuvMatrix = -1;
    GLint locYuvOffset = -1;

    void Release() {
        // Shaders are detached before the program is deleted. All names are then zeroed, so a
        // second Release does nothing.
        if (program) {
            if (vertexShader)
                glDetachShader(program, vertexShader);
            if (fragmentShader)
                glDetachShader(program, fragmentShader);
            glDeleteProgram(program);
        }
        if (vertexShader)
            glDeleteShader(vertexShader);
        if (fragmentShader)
            glDeleteShader(fragmentShader);
        if (texture)
            glDeleteTextures(1, &texture);
        if (chromaTexture)
            glDeleteTextures(1, &chromaTexture);
        *this = GlNames();
    }
};

COpenglRender::COpenglRender(const VideoWindowHandle& window, RenderCallbacks callbacks)
    : surface_(std::make_unique<CGlWindowSurface>(window)), callbacks_(std::move(callbacks)) {
    // These two settings are made only by this constructor; the surface constructor leaves them at
    // their declared values.
    thinMeshOnSoftwareGl_ = true; // a window is redrawn for every frame: set-up time matters
    skipUnchanged_ = true;        // and kept on screen by its window system between draws
    Construct();
}

COpenglRender::COpenglRender(std::unique_ptr<CGlSurface> surface, RenderCallbacks callbacks)
    : surface_(std::move(surface)), callbacks_(std::move(callbacks)) {
    Construct();
}

void COpenglRender::Construct() {
    gl_ = std::make_unique<GlNames>();
    IdentityM(viewMatrix_);
    IdentityM(projMatrix_);
    // A short-lived context is made only to read GL_VERSION, because glMajor_ gates both
    // InitShaders and Draw. When no context can be made, glMajor_ is left unset by this step.
    if (CreateContext()) {
        glMajor_ = GlMajorFromVersion(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
        ReleaseContext();
    }
    const SurfaceSize size = surface_->Size();
    // All meshes are sized from the surface's dimensions as they are at construction time.
    const float d = view::Diagonal(size.width, size.height);
    auto tile = std::make_unique<CBallModel>(d);
    tile->pitchLimit = true;
    auto planet = std::make_unique<CBallModel>(d);
    planet->planet = true;
    // The planet view starts 90 degrees lower in pitch than the plain sphere.
    planet->pitch = planet->pitch - 90.0f;
    models_[kModeSphere] = std::make_unique<CBallModel>(d);
    models_[kModeTile] = std::move(tile);
    models_[kModePlanet] = std::move(planet);
    models_[kModeHalfball] = std::make_unique<CHalfBallModel>(d);
    models_[kModeIndome] = std::make_unique<CIndomeModel>(d);
    models_[kModeLayer] = std::make_unique<CLayerModel>(d);
}

COpenglRender::~COpenglRender() {
    if (initialized_)
        ReleaseShaders();
    ReleaseContext();
}

// Only the first character is read. "4.6 ..." gives 4, while a string that begins with a letter,
// such as "OpenGL ES ...", gives 0 and so fails InitShaders' version check.
int COpenglRender::GlMajorFromVersion(const char* version) {
    if (!version || !version[0])
        return 0;
    const char c = version[0];
    return (c >= '0' && c <= '9') ? c - '0' : 0;
}

bool COpenglRender::CreateContext() {
    const char* error = "";
    if (!surface_->CreateContext(&error)) {
        orbi::base::Log::printf(orbi::base::LogCategory::kRender, orbi::base::LogLevel::Warning,
                                "cannot create the GL context: %s", error);
        return false;
    }
    return true;
}

void COpenglRender::ReleaseContext() {
    // initialized_ falls with the context, so Draw does nothing until InitShaders succeeds again.
    surface_->ReleaseContext();
    initialized_ = false;
}

CShapeModel* COpenglRender::Model(int mode) const {
    // Modes outside [0, kModeMeshCount) give null.
    return (mode >= 0 && mode < kModeMeshCount) ? models_[mode].get() : nullptr;
}

// Returns 0 when ready or already ready, 1 when GL is older than version 2, -3 without a context,
// -1 when GLEW fails, and -2 when a shader fails to compile or link. On success the context stays
// current on the calling thread, which must then do all the drawing.
int COpenglRender::InitShaders() {
    if (initialized_)
        return 0;
    if (glMajor_ < 2)
        return 1;
    // The new texture has no storage yet, so the next upload must define it whole.
    needFullUpload_ = true;
    if (!CreateContext())
        return -3;
    orbi::base::Log::printf(orbi::base::LogCategory::kRender, orbi::base::LogLevel::Info, "using GL %s",
                            reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    // Set before glewInit so that GLEW looks up entry points even when the extension string does
    // not list them.
    glewExperimental = GL_TRUE;
    const GLenum glewStatus = glewInit();
    // An EGL-backed context has no GLX display; the GL entry points are loaded all the same.
    if (glewStatus != GLEW_OK && glewStatus != GLEW_ERROR_NO_GLX_DISPLAY) {
        orbi::base::Log::printf(orbi::base::LogCategory::kRender, orbi::base::LogLevel::Warning, "GLEW: %s",
                                reinterpret_cast<const char*>(glewGetErrorString(glewStatus)));
        ReleaseContext();
        return -1;
    }
    orbi::base::Log::printf(orbi::base::LogCategory::kRender, orbi::base::LogLevel::Info, "using GLEW %s",
                            reinterpret_cast<const char*>(glewGetString(GLEW_VERSION)));

    softwareGl_ = IsSoftwareRenderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

    // The program is fixed here. Cross-fading is used only for double-fisheye, and the YUV
    // fragments only when I420 was announced before this call. programChroma_ records the choice,
    // and DrawFrame refuses frames of any other layout.
    const bool blend = cameraType_ == kCameraDoubleFisheye && fisheye_;
    const bool planar = videoChroma_ == FrameChroma::I420;
    gl_->vertexShader = CompileGlShader(
        GL_VERTEX_SHADER, blend ? shaders::kBlendVertex : shaders::kPlainVertex, "InitShader[Vertex]");
    if (!gl_->vertexShader) {
        ReleaseShaders();
        return -2;
    }
    const char* fragment = blend ? shaders::kBlendFragment : shaders::kPlainFragment;
    if (planar)
        fragment = blend ? shaders::kYuvBlendFragment : shaders::kYuvPlainFragment;
    gl_->fragmentShader = CompileGlShader(GL_FRAGMENT_SHADER, fragment, "InitShader[Fragment]");
    if (!gl_->fragmentShader) {
        ReleaseShaders();
        return -2;
    }
    gl_->program = LinkGlProgram(gl_->vertexShader, gl_->fragmentShader, nullptr, 0, "InitShaders[Program]");
    if (!gl_->program) {
        ReleaseShaders();
        return -2;
    }
    gl_->locPosition = glGetAttribLocation(gl_->program, "a_Position");
    gl_->locUV = glGetAttribLocation(gl_->program, "a_UV");
    gl_->locUVB = glGetAttribLocation(gl_->program, "a_UVB");
    gl_->locMMatrix = glGetUniformLocation(gl_->program, "u_MMatrix");
    gl_->locPMatrix = glGetUniformLocation(gl_->program, "u_PMatrix");

    gl_->locYuvMatrix = glGetUniformLocation(gl_->program, "u_YuvMatrix");
    gl_->locYuvOffset = glGetUniformLocation(gl_->program, "u_YuvOffset");

    glGenTextures(1, &gl_->texture);
    glBindTexture(GL_TEXTURE_2D, gl_->texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // The sampler units are set once with the program in use. colourApplied_ is cleared so the
    // first planar draw loads the conversion uniforms.
    if (planar) {
        // Texture unit 1 keeps the chroma texture bound for the life of the program.
        glGenTextures(1, &gl_->chromaTexture);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, gl_->chromaTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glActiveTexture(GL_TEXTURE0);
        glUseProgram(gl_->program);
        glUniform1i(glGetUniformLocation(gl_->program, "sTexture"), 0);
        glUniform1i(glGetUniformLocation(gl_->program, "sTextureUV"), 1);
        colourApplied_ = false;
    }
    programChroma_ = videoChroma_;
    // Zero sizes make the first upload a full definition whatever the picture size is.
    definedWidth_ = definedHeight_ = 0;
    initialized_ = true;
    return 0;
}

void COpenglRender::ReleaseShaders() {
    drawn_.reset(); // the next context starts with nothing shown
    // GL objects can only be deleted while a context exists. Without one, mapped_ and the names
    // are only forgotten.
    mapped_.ReleaseGl(surface_->HasContext());
    if (surface_->HasContext())
        gl_->Release();
    else
        *gl_ = GlNames();
    ReleaseContext();
    // -1 makes the next Draw bind the requested mode again on the new program.
    appliedMode_ = -1;
    // The next output (or a picture) starts from the packed RGB layout unless it says otherwise.
    videoChroma_ = FrameChroma::Rv32;
}

void COpenglRender::SetupMeshes(int cameraType, int frameWidth, int frameHeight, const float* lensA,
                                const float* lensB) {
    coarseMesh_ = nullptr; // rebuilt from the new grids at the next frame
    mapped_.Invalidate();
    cameraType_ = cameraType;
    fisheye_ = cameraType == kCameraSingleFisheye || cameraType == kCameraDoubleFisheye;
    contentWidth_ = frameWidth > 0 ? frameWidth : 0;
    contentHeight_ = frameHeight > 0 ? frameHeight : 0;
    // Every model is given the same fixed table length and reads up to that many floats.
    const int count = CShapeModel::kLensTableFloats;
    // Single fisheye feeds the cap modes and the layer, and double fisheye feeds the three sphere
    // modes. Any other camera counts as equirectangular only when the width is exactly twice the
    // height: 3840 x 1920 qualifies, 3840 x 2160 does not. For any other size no mesh is rebuilt.
    if (cameraType == kCameraSingleFisheye) {
        // A missing table returns after cameraType_ and the content size have already changed, so
        // the meshes keep their old grids.
        if (!lensA)
            return;
        models_[kModeHalfball]->Build(lensA, count, frameWidth, frameHeight, lensB);
        SetLimits(*models_[kModeHalfball], {60, 134, 122});
        models_[kModeIndome]->Build(lensA, count, frameWidth, frameHeight, lensB);
        SetLimits(*models_[kModeIndome], {60, 70, 65});
        models_[kModeLayer]->Build(lensA, count, frameWidth, frameHeight, lensB);
        SetLimits(*models_[kModeLayer], {60, 90, 85});
    } else if (cameraType == kCameraDoubleFisheye) {
        if (!lensA || !lensB)
            return;
        for (int m = kModeSphere; m <= kModePlanet; ++m)
            models_[m]->Build(lensA, count, frameWidth, frameHeight, lensB);
        SetLimits(*models_[kModeSphere], {70, 136, 136});
        SetLimits(*models_[kModeTile], {90, 90, 90});
        SetLimits(*models_[kModePlanet], {100, 160, 160});
        models_[kModePlanet]->SetEyeDistance(kPlanetEyeDoubleFisheye);
    } else if (frameHeight > 0 && frameWidth == 2 * frameHeight) {
        for (int m = kModeSphere; m <= kModePlanet; ++m)
            models_[m]->Build(nullptr, 0, frameWidth, frameHeight, nullptr);
        SetLimits(*models_[kModeSphere], {65, 126, 126});
        SetLimits(*models_[kModeTile], {80, 80, 80});
        SetLimits(*models_[kModePlanet], {100, 160, 160});
        models_[kModePlanet]->SetEyeDistance(kPlanetEyeEquirect);
    }
}

void COpenglRender::SetViewMode(int mode) {
    requestedMode_ = mode;
    // Before any mode has been applied, current_ is set at once so the model is reachable before
    // the first draw. Otherwise the switch waits for ApplyViewMode in the next Draw.
    if (appliedMode_ == -1 && mode >= 0 && mode < kModeMeshCount)
        current_ = models_[mode].get();
}

void COpenglRender::SetDirection(bool on) {
    direction_ = on;
    // The sphere models and the cap move by half a turn of pitch, added when turning on and taken
    // away when turning off. The dome is set to its reset pitch directly.
    for (int m = kModeSphere; m <= kModePlanet; ++m) {
        auto& ball = static_cast<CBallModel&>(*models_[m]);
        ball.upsideDown = on;
        ball.pitch = ball.pitch + (on ? 180.0f : -180.0f);
    }
    auto& half = static_cast<CHalfBallModel&>(*models_[kModeHalfball]);
    half.upsideDown = on;
    half.pitch = half.pitch + (on ? 180.0f : -180.0f);
    auto& dome = static_cast<CIndomeModel&>(*models_[kModeIndome]);
    dome.upsideDown = on;
    dome.pitch = on ? 180.0f : 0.0f;
}

void COpenglRender::SetContentSize(int width, int height) {
    contentWidth_ = width > 0 ? width : 0;
    contentHeight_ = height > 0 ? height : 0;
}

void COpenglRender::SetFrameSize(int width, int height) {
    // Zero or negative values become 1, so a 0 x 0 frame gives a 1 x 1 texture size.
    texWidth_ = width > 0 ? width : 1;
    texHeight_ = height > 0 ? height : 1;
}

int COpenglRender::LoadPicture(const char* path) {
    if (!path)
        return -1;
    QImage image;
    if (!image.load(QString::fromUtf8(path)) || image.isNull()) {
        orbi::base::Log::printf(orbi::base::LogCategory::kRender, orbi::base::LogLevel::Warning,
                                "load file[%s] failed", path);
        return -2;
    }
    // BGR888 matches the GL_BGR format that Upload hands to GL.
    image = image.convertToFormat(QImage::Format_BGR888);
    if (image.isNull())
        return -3; // the conversion could not allocate its pixels
    const int width = image.width();
    const int height = image.height();
    // Rows are padded to a multiple of 4 bytes, matching the unpack alignment of 4 that Upload
    // uses. Width 5 gives 15 bytes of pixels and a 16-byte stride.
    const int stride = (width * 3 + 3) & ~3;
    try {
        std::vector<uint8_t> pixels(static_cast<size_t>(stride) * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y)
            std::copy_n(image.constScanLine(y), static_cast<size_t>(width) * 3,
                        pixels.data() + static_cast<size_t>(y) * stride);
        picturePixels_ = std::move(pixels);
        // A new generation tells Unchanged the picture differs, even when the view is otherwise
        // the same.
        ++pictureGeneration_;
    } catch (const std::bad_alloc&) {
        return -3;
    }
    pictureStride_ = stride;
    texWidth_ = width;
    texHeight_ = height;
    // From here on, Upload takes picturePixels_ and ignores the pointer it is given.
    sourceIsVideo_ = false;
    return 0;
}

void COpenglRender::RequestSnapshot(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(snapshotMutex_);
        // The path is stored before the flag is raised, so a drawing thread that sees the flag
        // reads this path in TakeSnapshot.
        snapshotPath_ = path;
    }
    snapshotRequested_ = true;
}

void COpenglRender::DrawFrame(const VoutFrameBuffer& frame) {
    // The size is taken even when the frame is then refused.
    SetFrameSize(static_cast<int>(frame.width), static_cast<int>(frame.height));
    if (frame.chroma != programChroma_) {
        // Only possible when the frame layout was not announced before InitShaders: draw nothing
        // rather than show the planes as colours.
        if (!chromaMismatchReported_.exchange(true))
            orbi::base::Log::write(orbi::base::LogCategory::kRender, orbi::base::LogLevel::Warning,
                                   "the frame's layout does not match the shaders; frames are not drawn");
        return;
    }
    // Only I420 frames pass their planes on; packed frames need only the pixel pointer.
    Draw(frame.pixels.get(), frame.chroma == FrameChroma::I420 ? &frame : nullptr);
}

void COpenglRender::WarmUp(const VoutFrameBuffer& frame) {
    // A warm-up skips renderTick, the unchanged test and the frame count, builds the mapping
    // tables for a mapped view, and ends with glFinish instead of a swap.
    if (frame.chroma != programChroma_ || !frame.pixels)
        return;
    SetFrameSize(static_cast<int>(frame.width), static_cast<int>(frame.height));
    Draw(frame.pixels.get(), frame.chroma == FrameChroma::I420 ? &frame : nullptr, true);
}

void COpenglRender::SetVideoChroma(FrameChroma chroma) {
    // Takes effect at the next InitShaders; ReleaseShaders sets it back to Rv32.
    videoChroma_ = chroma;
}

void COpenglRender::PictureSize(int* width, int* height) const {
    *width = texWidth_;
    *height = texHeight_;
    // The content size clips padded textures. A 1920 x 1088 texture with 1920 x 1080 content gives
    // 1920 x 1080, so the padding rows are not uploaded.
    const int contentWidth = contentWidth_.load();
    const int contentHeight = contentHeight_.load();
    if (contentWidth > 0 && contentHeight > 0) {
        *width = std::min(*width, contentWidth);
        *height = std::min(*height, contentHeight);
    }
}

void COpenglRender::UploadPlanes(const VoutFrameBuffer& frame) {
    if (!frame.pixels)
        return;
    int width = 0;
    int height = 0;
    PictureSize(&width, &height);
    // The texture is defined whole when forced or when the visible size changes; otherwise only
    // the rectangles this view samples are replaced.
    const bool define = needFullUpload_ || width != definedWidth_ || height != definedHeight_;
    needFullUpload_ = false;
    definedWidth_ = width;
    definedHeight_ = height;
    // Chroma is half the luma size, rounded up: 1921 x 1081 luma gives 961 x 541 chroma texels.
    const int cw = (width + 1) / 2;
    const int ch = (height + 1) / 2;
    const FramePlane& luma = frame.planes[0];
    const uint32_t chromaPitch = frame.planes[1].pitch;
    // Alignment 1 is needed because plane rows and the packed pairs need not be multiples of 4
    // bytes. It is set back to 4 at the end.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (define) {
        // Defined once per size, whole, then only replaced: the storage is never re-allocated per
        // frame. Cb and Cr go interleaved into one two-channel texture: one fetch per pixel instead
        // of two.
        const size_t pairsBytes = static_cast<size_t>(cw) * static_cast<size_t>(ch) * 2;
        if (chromaPairs_.size() < pairsBytes)
            chromaPairs_.resize(pairsBytes);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, gl_->texture);
        // The row length is the luma pitch in one-byte pixels, so GL skips the padding at the end
        // of each plane row.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(luma.pitch));
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE8, width, height, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                     frame.Plane(0));
        InterleaveChroma(frame.Plane(1), frame.Plane(2), chromaPitch, cw, ch, chromaPairs_.data());
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, gl_->chromaTexture);
        // The interleaved pairs are packed tightly, at cw x 2 bytes per row.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE8_ALPHA8, cw, ch, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE,
                     chromaPairs_.data());
    } else {
        // Only the texels this draw can sample: the rest of the texture keeps older pictures, which
        // no triangle of this view reaches.
        for (const TexelRegion::Rect& r : region_.Rects()) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, gl_->texture);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(luma.pitch));
            glTexSubImage2D(GL_TEXTURE_2D, 0, r.x, r.y, r.width, r.height, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                            frame.Plane(0) + static_cast<size_t>(r.y) * luma.pitch +
                                static_cast<size_t>(r.x));
            // The chroma texels under the same rectangle, rounded outwards.
            const int cx = r.x / 2;
            const int cy = r.y / 2;
            // Example: r.x = 5 with width 4 covers luma columns 5..8, giving cx = 2 and cx1 = (5 +
            // 4 + 1) / 2 = 5, so chroma texels 2..4.
            const int cx1 = std::min(cw, (r.x + r.width + 1) / 2);
            const int cy1 = std::min(ch, (r.y + r.height + 1) / 2);
            // A rectangle with nothing left inside the chroma texture after clamping is skipped.
            if (cx1 <= cx || cy1 <= cy)
                continue;
            const int rw = cx1 - cx;
            const int rh = cy1 - cy;
            const size_t pairsBytes = static_cast<size_t>(rw) * static_cast<size_t>(rh) * 2;
            if (chromaPairs_.size() < pairsBytes)
                chromaPairs_.resize(pairsBytes);
            // Cb and Cr are addressed with one shared pitch, so the same offset serves both
            // planes.
            const size_t at = static_cast<size_t>(cy) * chromaPitch + static_cast<size_t>(cx);
            InterleaveChroma(frame.Plane(1) + at, frame.Plane(2) + at, chromaPitch, rw, rh,
                             chromaPairs_.data());
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, gl_->chromaTexture);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            glTexSubImage2D(GL_TEXTURE_2D, 0, cx, cy, rw, rh, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE,
                            chromaPairs_.data());
        }
    }
    // Leaves no row length, texture unit 0 active with the luma texture bound, and alignment 4 for
    // whatever runs next.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, gl_->texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void COpenglRender::ApplyColour(const VoutFrameBuffer& frame) {
    // The uniforms need the program in use, which Draw sets beforehand. They are reloaded only
    // when the frame's colour description changes.
    if (colourApplied_ && frame.colour == appliedColour_)
        return;
    const YuvToRgb map = YuvToRgb::For(frame.colour);
    glUniformMatrix3fv(gl_->locYuvMatrix, 1, GL_FALSE, map.matrix.data());
    glUniform3fv(gl_->locYuvOffset, 1, map.offset.data());
    appliedColour_ = frame.colour;
    colourApplied_ = true;
}

void COpenglRender::Upload(const uint8_t* pixels) {
    const bool video = sourceIsVideo_;
    // Video comes from the caller and pictures from LoadPicture's copy, so a null pointer still
    // draws a loaded picture.
    const uint8_t* data = video ? pixels : picturePixels_.data();
    if (!data || (!video && picturePixels_.empty()))
        return;
    int width = 0;
    int height = 0;
    PictureSize(&width, &height);
    // Video uses 4 bytes per pixel (BGRA) and pictures 3 (BGR, with rows padded to 4 bytes).
    const GLenum format = video ? GL_BGRA : GL_BGR;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // When the visible width is narrower than the texture, rows stay texWidth_ pixels apart. With
    // alignment 4 this also fits the picture stride: width 5 gives 15 bytes, padded to 16.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, width == texWidth_ ? 0 : texWidth_);
    if (needFullUpload_ || width != definedWidth_ || height != definedHeight_) {
        needFullUpload_ = false;
        definedWidth_ = width;
        definedHeight_ = height;
        // Pictures get GL_RGB storage and video gets GL_RGBA8.
        glTexImage2D(GL_TEXTURE_2D, 0, video ? GL_RGBA8 : GL_RGB, width, height, 0, format, GL_UNSIGNED_BYTE,
                     data);
    } else if (video) {
        // Only the texels this draw can sample (see UploadPlanes).
        glPixelStorei(GL_UNPACK_ROW_LENGTH, texWidth_);
        const size_t pitch = static_cast<size_t>(texWidth_) * VoutFrameBuffer::kBytesPerPixel;
        for (const TexelRegion::Rect& r : region_.Rects())
            glTexSubImage2D(GL_TEXTURE_2D, 0, r.x, r.y, r.width, r.height, format, GL_UNSIGNED_BYTE,
                            data + static_cast<size_t>(r.y) * pitch +
                                static_cast<size_t>(r.x) * VoutFrameBuffer::kBytesPerPixel);
    } else {
        // A picture is always replaced whole.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, data);
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

namespace {

// A fingerprint of a picture's samples: every other row of its first plane. A paused video's output
// hands the same picture over again several times a second.
uint64_t Fingerprint(const uint8_t* data, size_t rowBytes, size_t pitch, int rows) {
    // Only even rows are read. Each row is read 8 bytes at a time through memcpy, so no alignment
    // is needed, then byte by byte for the rest: a 10-byte row gives one word and two single
    // bytes.
    uint64_t hash = 1469598103934665603ull;
    for (int y = 0; y < rows; y += 2) {
        const uint8_t* row = data + static_cast<size_t>(y) * pitch;
        size_t x = 0;
        for (; x + 8 <= rowBytes; x += 8) {
            uint64_t word;
            std::memcpy(&word, row + x, 8);
            hash = (hash ^ word) * 1099511628211ull;
        }
        for (; x < rowBytes; ++x)
            hash = (hash ^ row[x]) * 1099511628211ull;
    }
    return hash;
}

} // namespace

void COpenglRender::Invalidate() {
    // Read by the next Unchanged that finds the state matching, which then draws anyway.
    invalidated_ = true;
}

bool COpenglRender::Unchanged(const uint8_t* pixels, const VoutFrameBuffer* planar, int w, int h) {
    // Frames are skipped only when skipUnchanged_ is set, as the window constructor does.
    if (!skipUnchanged_)
        return false;
    // The state holds everything that shapes the output: mode, direction, window and viewport,
    // both matrices, visible picture size, overlay generation and the picture itself.
    DrawnState now;
    now.mode = appliedMode_;
    now.direction = direction_;
    now.width = w;
    now.height = h;
    now.viewport = viewport_;
    std::memcpy(now.view, viewMatrix_.Data(), sizeof now.view);
    std::memcpy(now.proj, projMatrix_.Data(), sizeof now.proj);
    PictureSize(&now.pictureWidth, &now.pictureHeight);
    now.overlay = overlayGeneration_.load();
    if (planar && planar->pixels) {
        // Planar frames hash their first plane, 4 bytes per pixel for Rv32 and one luma byte per
        // pixel otherwise.
        now.picture = Fingerprint(planar->Plane(0),
                                  planar->chroma == FrameChroma::Rv32 ? static_cast<size_t>(planar->width) * 4
                                                                      : planar->width,
                                  planar->Pitch(), static_cast<int>(planar->height));
    } else if (sourceIsVideo_ && pixels) {
        now.picture = Fingerprint(pixels, static_cast<size_t>(texWidth_) * 4,
                                  static_cast<size_t>(texWidth_) * 4, texHeight_);
    } else {
        // Still pictures use the load counter instead of hashing their pixels.
        now.picture = pictureGeneration_;
    }
    // Something to show that differs, a snapshot or a frame to hand out, or a window that lost its
    // content: draw.
    const bool same = drawn_.has_value() && *drawn_ == now && !invalidated_.exchange(false) &&
                      !snapshotRequested_.load() && !callbacks_.frameDrawn && overlay_.Empty();
    // The && chain short-circuits, so invalidated_ is cleared only when the state already matches.
    // An invalidation that arrives with a changed frame stays set and causes one extra draw later.
    // drawn_ is stored either way, so the next frame is compared with this one.
    drawn_ = now;
    return same;
}

void COpenglRender::DrawFrame(const uint8_t* pixels) {
    if (programChroma_ != FrameChroma::Rv32)
        return; // a bare pixel pointer is packed RGB; the planar program cannot show it
    Draw(pixels, nullptr);
}

void COpenglRender::Draw(const uint8_t* pixels, const VoutFrameBuffer* planar, bool warmUp) {
    // Nothing is drawn until InitShaders has succeeded.
    if (glMajor_ < 2 || !initialized_)
        return;
    const SurfaceSize size = surface_->Size();
    const int w = size.width;
    const int h = size.height;

    glEnable(GL_TEXTURE_2D);

    // The view first: it decides which triangles are drawn and so which texels the picture needs.
    glUseProgram(gl_->program);
    // Mode, camera and viewport are settled before the unchanged test because all three are part
    // of what it compares.
    ApplyViewMode();
    if (appliedMode_ >= 0 && appliedMode_ < kModeMeshCount)
        UpdateCamera();
    // renderTick runs on every real call, including calls that the unchanged test then skips.
    if (callbacks_.renderTick && !warmUp)
        callbacks_.renderTick();
    SetModeViewport(w, h);
    if (!warmUp && Unchanged(pixels, planar, w, h))
        return; // the window still shows this very picture and view
    if (!warmUp)
        drawnFrames_.fetch_add(1, std::memory_order_relaxed);
    MatchMeshDensity(w, h);
    // A still view the lookup tables were built for needs neither the triangles that reach the
    // window nor the texels they sample: those are worked out when the mesh draws.
    MappedView::View still;
    // When the mapping tables already fit this still view, the visible-triangle selection is put
    // off because the mapped draw may not need it. If mapping then fails, SelectVisible runs
    // before the upload.
    const bool reuse = !warmUp && planar && MappedViewOf(still, w, h) && mapped_.Ready(still, *planar);
    if (!reuse)
        SelectVisible(w, h);

    glBindTexture(GL_TEXTURE_2D, gl_->texture);
    // A successful mapped draw replaces the upload, the clear and the mesh draw entirely.
    lastDrawMapped_ = !warmUp && planar && DrawMapped(*planar, w, h, viewMapUse_ == ViewMapUse::Always);
    if (!lastDrawMapped_) {
        if (reuse)
            SelectVisible(w, h);
        if (planar)
            UploadPlanes(*planar);
        else
            Upload(pixels);
        if (planar)
            ApplyColour(*planar);
        // Only colour: no view tests depth, so clearing the depth buffer would be a wasted pass over
        // it. A mapped picture covers the whole window and needs no clearing.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        if (visibleIndices_ && visibleCount_ > 0)
            glDrawElements(GL_TRIANGLES, visibleCount_, GL_UNSIGNED_SHORT, visibleIndices_);
    }
    if (warmUp) {
        // Then the tables of this view (when it is one they are used for), as its first frame will
        // find them; the mesh has set up the triangles and texels they are built from.
        if (planar)
            (void)DrawMapped(*planar, w, h, true);
        glBindTexture(GL_TEXTURE_2D, 0);
        glFinish();
        return;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    DrawOverlay(w, h);
    // Read back before the swap: the back buffer's content is undefined once presented.
    const bool snapshot = snapshotRequested_.exchange(false);
    QImage shot;
    // The snapshot image is filled from the framebuffer before the swap.
    if (snapshot && w > 0 && h > 0) {
        shot = QImage(w, h, QImage::Format_RGB32);
        if (!shot.isNull())
            ReadBack(shot.bits(), w, h);
    }
    // readBack_ is reused and overwritten by the next draw.
    if (callbacks_.frameDrawn && w > 0 && h > 0) {
        readBack_.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        ReadBack(readBack_.data(), w, h);
        callbacks_.frameDrawn(readBack_.data(), w, h);
    }
    surface_->SwapBuffers();
    // The file is written after the swap, so saving does not come between readback and presenting.
    if (snapshot)
        TakeSnapshot(std::move(shot));
    glFinish();
}

bool COpenglRender::IsSoftwareRenderer(const char* renderer) {
    if (!renderer)
        return false;
    const std::string name(renderer);
    // A substring match: any renderer string that contains "llvmpipe" counts as software.
    for (const char* software : {"llvmpipe", "softpipe", "swrast"}) {
        if (name.find(software) != std::string::npos)
            return true;
    }
    return false;
}

bool COpenglRender::MappedViewOf(MappedView::View& v, int w, int h) const {
    const int mode = appliedMode_;
    // viewMapUse_ decides whether mapping is used always or only with software GL. Only the sphere
    // modes through the dome qualify.
    const bool use =
        viewMapUse_ == ViewMapUse::Always || (viewMapUse_ == ViewMapUse::SoftwareGl && softwareGl_);
    // The layer's ring moves its texture coordinates every frame; the flat view is one quad already.
    CShapeModel* mesh = current_;
    if (!use || mode < kModeSphere || mode > kModeIndome || !mesh || !bound_.positions)
        return false;
    v.blend = cameraType_ == kCameraDoubleFisheye && fisheye_;
    if (v.blend && !bound_.uvB)
        return false; // the cross-fading program would read the second lens at (0, 0): left to it
    v.mesh = mesh;
    v.drawIndices = drawIndices_;
    v.drawIndexCount = drawIndexCount_;
    v.visibleIndices = visibleIndices_;
    v.visibleCount = visibleCount_;
    v.view = viewMatrix_;
    v.proj = projMatrix_;
    v.viewport = {viewport_[0], viewport_[1], viewport_[2], viewport_[3]};
    v.windowWidth = w;
    v.windowHeight = h;
    PictureSize(&v.pictureWidth, &v.pictureHeight);
    return true;
}

bool COpenglRender::DrawMapped(const VoutFrameBuffer& frame, int w, int h, bool atOnce) {
    MappedView::View v;
    if (!MappedViewOf(v, w, h) || !visibleIndices_ || visibleCount_ <= 0)
        return false;
    // mapped_.Draw may change the program, arrays, textures and viewport, so the mesh program's
    // state is restored afterwards.
    if (!mapped_.Draw(v, frame, atOnce))
        return false;
    // The mesh program's state, for the next frame and the overlay.
    glUseProgram(gl_->program);
    RebindArrays();
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, gl_->chromaTexture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, gl_->texture);
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    return true;
}

void COpenglRender::RebindArrays() {
    // Rebinds the attribute arrays recorded in bound_, using the same constant (0, 0) that
    // BindMesh gives when there is no second lens.
    if (gl_->locPosition >= 0) {
        glEnableVertexAttribArray(gl_->locPosition);
        glVertexAttribPointer(gl_->locPosition, 3, GL_FLOAT, GL_FALSE, 0, bound_.positions);
    }
    if (gl_->locUV >= 0) {
        glEnableVertexAttribArray(gl_->locUV);
        glVertexAttribPointer(gl_->locUV, 2, GL_FLOAT, GL_FALSE, 0, bound_.uvA);
    }
    if (gl_->locUVB >= 0) {
        if (bound_.uvB) {
            glEnableVertexAttribArray(gl_->locUVB);
            glVertexAttribPointer(gl_->locUVB, 2, GL_FLOAT, GL_FALSE, 0, bound_.uvB);
        } else {
            glDisableVertexAttribArray(gl_->locUVB);
            glVertexAttrib2f(gl_->locUVB, 0.0f, 0.0f);
        }
    }
}

void COpenglRender::SelectVisible(int w, int h) {
    int width = 0;
    int height = 0;
    PictureSize(&width, &height);
    // Starts from the full index list and an empty texel region.
    region_.Reset(width, height);
    visibleIndices_ = drawIndices_;
    visibleCount_ = drawIndexCount_;
    const bool mesh = appliedMode_ >= kModeSphere && appliedMode_ < kModeMeshCount && bound_.positions &&
                      drawIndices_ && drawIndexCount_ > 0 && viewport_[2] > 0 && viewport_[3] > 0 && w > 0 &&
                      h > 0;
    // The flat quad, and any mode whose arrays are missing, mark the whole texture.
    if (!mesh || !bound_.uvA) {
        region_.MarkAll();
        return;
    }
    // The window's part of the viewport, a pixel wider on each side than the window.
    const float sx = 2.0f / static_cast<float>(viewport_[2]);
    const float sy = 2.0f / static_cast<float>(viewport_[3]);
    NdcRect window;
    // Example: a viewport at x = -100, 1000 wide, in an 800-wide window gives x0 = 99 x 0.002 - 1
    // = -0.802 and x1 = 901 x 0.002 - 1 = 0.802.
    window.x0 = std::max(-1.0f, (-1.0f - static_cast<float>(viewport_[0])) * sx - 1.0f);
    window.x1 = std::min(1.0f, (static_cast<float>(w + 1 - viewport_[0])) * sx - 1.0f);
    window.y0 = std::max(-1.0f, (-1.0f - static_cast<float>(viewport_[1])) * sy - 1.0f);
    window.y1 = std::min(1.0f, (static_cast<float>(h + 1 - viewport_[1])) * sy - 1.0f);
    Mat4 clip;
    // clip = projection x view, the transform each kept triangle is tested with.
    MultiplyM(clip, projMatrix_, viewMatrix_);
    visible_.Select(bound_.positions, bound_.vertices, drawIndices_, drawIndexCount_, clip, window);
    const std::vector<uint16_t>& kept = visible_.Indices();
    visibleIndices_ = kept.data();
    visibleCount_ = static_cast<int>(kept.size());
    // Only the texels under the kept triangles' first-lens coordinates are marked for upload.
    region_.MarkTriangles(bound_.uvA, bound_.vertices, visibleIndices_, visibleCount_);
    if (cameraType_ == kCameraDoubleFisheye && fisheye_) {
        // The cross-fading program samples the second lens too; without its coordinates it reads (0, 0).
        static const float kOrigin[2] = {0.0f, 0.0f};
        static const uint16_t kOriginTriangle[3] = {0, 0, 0};
        if (bound_.uvB)
            region_.MarkTriangles(bound_.uvB, bound_.vertices, visibleIndices_, visibleCount_);
        else
            region_.MarkTriangles(kOrigin, 1, kOriginTriangle, 3);
    }
}

void COpenglRender::SetOverlaySource(ScreenOverlaySource source) {
    // A new generation makes Unchanged draw again.
    std::lock_guard<std::mutex> lock(overlayMutex_);
    overlaySource_ = std::move(source);
    ++overlayGeneration_;
}

void COpenglRender::DrawOverlay(int w, int h) {
    {
        std::lock_guard<std::mutex> lock(overlayMutex_);
        if (!overlaySource_) {
            return;
        }
        // Called under the lock on every draw, filling overlay_ for this window size.
        overlaySource_(w, h, overlay_);
    }
    if (overlay_.Empty() || w <= 0 || h <= 0) {
        return;
    }
    // Window coordinates, independent of the mode's viewport; rows go down from the top edge of
    // the overlay. Pixels outside the window are clipped by GL.
    glUseProgram(0);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // ONE and ONE_MINUS_SRC_ALPHA blend colour that already has alpha multiplied in.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // GL counts window rows up from the bottom. Starting at h - y and zooming by -1 puts overlay
    // row 0 at row y from the top; for example, y = 10 in an 800-high window starts at 790.
    glWindowPos2i(overlay_.x, h - overlay_.y);
    glPixelZoom(1.0f, -1.0f);
    glDrawPixels(overlay_.width, overlay_.height, GL_RGBA, GL_UNSIGNED_BYTE, overlay_.rgba.data());
    glPixelZoom(1.0f, 1.0f);
    glDisable(GL_BLEND);
}

void COpenglRender::SetModeViewport(int w, int h) {
    switch (appliedMode_.load()) {
    case kModeSphere:
    case kModeTile:
    case kModePlanet:
    case kModeHalfball:
    case kModeIndome:
    case kModeLayer: {
        // Each mesh mode gets its rectangle from MeshRaster, which also takes the direction into
        // account.
        const RasterViewport v = MeshRaster::ModeViewport(appliedMode_, w, h, direction_);
        SetViewport(v.x, v.y, v.width, v.height);
        break;
    }
    default: {
        // The flat view shows the whole picture, its aspect kept, letter-boxed in the window.
        int pw = 0;
        int ph = 0;
        PictureSize(&pw, &ph);
        const RasterViewport v = MeshRaster::FlatViewport(pw, ph, w, h);
        SetViewport(v.x, v.y, v.width, v.height);
        break;
    }
    }
}

void COpenglRender::SetViewport(int x, int y, int width, int height) {
    glViewport(x, y, width, height);
    // Recorded because SelectVisible, MappedViewOf and Unchanged need the viewport after it has
    // been set.
    viewport_ = {x, y, width, height};
}

int COpenglRender::MeshStepFor(int w, int h) {
    return MeshRaster::MeshStepFor(w, h);
}

void COpenglRender::MatchMeshDensity(int w, int h) {
    const int mode = appliedMode_;
    CShapeModel* mesh = current_;
    // Spheres and caps (their grids are smooth); the layer's ring keeps every column.
    if (mode < kModeSphere || mode > kModeIndome || !mesh || mesh->indexCount <= 0)
        return;
    // Only a software rasteriser drawing into a window pays enough per triangle to trade accuracy
    // for it; hardware GL and single offscreen views draw every grid line.
    const int step = thinMeshOnSoftwareGl_ && softwareGl_ ? MeshStepFor(w, h) : 1;
    // A step of 1 draws the mesh's own full index list.
    if (step == 1) {
        drawIndices_ = mesh->indices.data();
        drawIndexCount_ = mesh->indexCount;
        return;
    }
    // The coarse list is rebuilt only when the mesh, the step or its index count changes.
    // SetupMeshes clears coarseMesh_, so new grids rebuild it as well.
    if (mesh != coarseMesh_ || step != coarseStep_ || mesh->indexCount != coarseSourceCount_) {
        CShapeModel::GridIndices(mesh->GridRows(), mesh->cols, step, coarseIndices_);
        coarseMesh_ = mesh;
        coarseStep_ = step;
        coarseSourceCount_ = mesh->indexCount;
    }
    drawIndices_ = coarseIndices_.data();
    drawIndexCount_ = static_cast<int>(coarseIndices_.size());
}

void COpenglRender::BindMesh(CShapeModel& mesh, bool withLensB) {
    current_ = &mesh;
    // bound_ records the arrays for RebindArrays, SelectVisible and MappedViewOf.
    bound_ = {mesh.positions.data(), mesh.uvA.data(), nullptr, mesh.VertexCount()};
    if (gl_->locUV >= 0) {
        glEnableVertexAttribArray(gl_->locUV);
        glVertexAttribPointer(gl_->locUV, 2, GL_FLOAT, GL_FALSE, 0, mesh.uvA.data());
    }
    if (gl_->locUVB >= 0) {
        if (withLensB && cameraType_ == kCameraDoubleFisheye && fisheye_ && !mesh.uvB.empty()) {
            glEnableVertexAttribArray(gl_->locUVB);
            glVertexAttribPointer(gl_->locUVB, 2, GL_FLOAT, GL_FALSE, 0, mesh.uvB.data());
            bound_.uvB = mesh.uvB.data();
        } else {
            // Never leave an array enabled that points at another mesh's smaller buffer.
            glDisableVertexAttribArray(gl_->locUVB);
            glVertexAttrib2f(gl_->locUVB, 0.0f, 0.0f);
        }
    }
    if (gl_->locPosition >= 0) {
        glEnableVertexAttribArray(gl_->locPosition);
        glVertexAttribPointer(gl_->locPosition, 3, GL_FLOAT, GL_FALSE, 0, mesh.positions.data());
    }
    drawIndices_ = mesh.indices.data();
    drawIndexCount_ = mesh.indexCount;
}

void COpenglRender::UploadMatrices() {
    glUniformMatrix4fv(gl_->locMMatrix, 1, GL_FALSE, viewMatrix_.Data());
    glUniformMatrix4fv(gl_->locPMatrix, 1, GL_FALSE, projMatrix_.Data());
}

void COpenglRender::ApplyViewMode() {
    const int mode = requestedMode_;
    // Runs only on a change, so a mode is rebound only when it is entered again.
    if (mode == appliedMode_)
        return;
    switch (mode) {
    case kModeSphere:
    case kModeTile:
    case kModePlanet:
        BindMesh(*models_[mode], true);
        break;
    case kModeHalfball:
    case kModeLayer:
        BindMesh(*models_[mode], false);
        break;
    case kModeIndome: {
        // Entering the dome always resets its pitch to match the current direction.
        BindMesh(*models_[mode], false);
        auto& dome = static_cast<CIndomeModel&>(*models_[mode]);
        dome.upsideDown = direction_.load();
        dome.pitch = direction_ ? 180.0f : 0.0f;
        break;
    }
    case kModeFlat:
        if (gl_->locUV >= 0) {
            glEnableVertexAttribArray(gl_->locUV);
            glVertexAttribPointer(gl_->locUV, 2, GL_FLOAT, GL_FALSE, 0, kQuadUv);
        }
        if (gl_->locUVB >= 0) {
            // A two-lens camera's program cross-fades to the second lens left of the quad's middle:
            // both lenses sample the same point of the frame, so the whole frame shows as it is.
            glEnableVertexAttribArray(gl_->locUVB);
            glVertexAttribPointer(gl_->locUVB, 2, GL_FLOAT, GL_FALSE, 0, kQuadUv);
        }
        if (gl_->locPosition >= 0) {
            glEnableVertexAttribArray(gl_->locPosition);
            glVertexAttribPointer(gl_->locPosition, 3, GL_FLOAT, GL_FALSE, 0, kQuadPositions);
        }
        // A fixed camera at z = -1 looks at the origin through a square 90-degree frustum, and the
        // quad lies in the plane z = 0.
        IdentityM(projMatrix_);
        PostPerspectiveM(projMatrix_, 90.0f, 1.0f, 0.1f, 100.0f);
        IdentityM(viewMatrix_);
        PostLookAtM(viewMatrix_, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
        UploadMatrices();
        drawIndices_ = kQuadIndices;
        drawIndexCount_ = 6;
        bound_ = {kQuadPositions, kQuadUv, gl_->locUVB >= 0 ? kQuadUv : nullptr, 4};
        break;
    // For an unknown mode nothing is bound, but appliedMode_ still takes the value, so the mode is
    // not tried again.
    default:
        break;
    }
    appliedMode_ = mode;
}

void COpenglRender::UpdateCamera() {
    CShapeModel* mesh = current_;
    if (!mesh)
        return;
    const bool direction = direction_;
    // Update may rotate the layer's coordinates (CLayerModel::Update does so on a direction
    // change), so uvDirty is checked after it.
    mesh->Update(direction);
    if (appliedMode_ == kModeLayer) {
        auto* layer = static_cast<CLayerModel*>(mesh);
        if (layer->uvDirty) {
            if (gl_->locUV >= 0)
                glVertexAttribPointer(gl_->locUV, 2, GL_FLOAT, GL_FALSE, 0, layer->uvA.data());
            bound_.uvA = layer->uvA.data();
            layer->uvDirty = false;
        }
    }
    MeshRaster::CameraMatrices(*mesh, appliedMode_ == kModePlanet, direction, viewMatrix_, projMatrix_);
    Mat4 turn;
    // The stitch turn is multiplied on the right of the view, for double-fisheye cameras only.
    if (cameraType_ == kCameraDoubleFisheye && StitchTurn(stitchRotation_, turn)) {
        const Mat4 view = viewMatrix_;
        MultiplyM(viewMatrix_, view, turn);
    }
    UploadMatrices();
}

void COpenglRender::ReadBack(uint8_t* into, int w, int h) {
    // Rows come back bottom-up from the lower-left corner. At 4 bytes per pixel with alignment 4,
    // they are packed w x 4 bytes apart.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, into);
}

void COpenglRender::TakeSnapshot(QImage shot) {
    std::string path;
    {
        std::lock_guard<std::mutex> lock(snapshotMutex_);
        path = snapshotPath_;
    }
    bool ok = false;
    if (!shot.isNull()) {
        // The framebuffer's rows run bottom-up.
        const QImage upright = shot.mirrored(false, true);
        const QString name = QString::fromUtf8(path.c_str());
        // The format comes from the lowercased suffix: "shot.PNG" gives "png". A name with no
        // suffix gives an empty format, and ok stays false.
        const QByteArray format = QFileInfo(name).suffix().toLower().toLatin1();
        // Written to a temporary beside the target and renamed: no half-written file is left behind.
        QSaveFile file(name);
        // flush() before commit(): commit() does not report the last buffered write failing (a
        // full disk), and would put an empty or cut-off picture in place.
        ok = !format.isEmpty() && file.open(QIODevice::WriteOnly) &&
             upright.save(&file, format.constData()) && file.flush() && file.commit();
        if (!ok)
            orbi::base::Log::printf(orbi::base::LogCategory::kRender, orbi::base::LogLevel::Warning,
                                    "snapshot: cannot write [%s]", path.c_str());
    }
    // The callback fires for every request, including failed ones and ones with no image.
    if (callbacks_.screenshotSaved)
        callbacks_.screenshotSaved(path, ok);
}
