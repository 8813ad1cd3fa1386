/*
 * Maps mode names and numbers, reads a camera file's lens calibration into a Source, decides which
 * modes fit it, and chooses how OpenGL is reached before Qt starts. PrepareEnvironment has to run
 * before the constructor for EGL to be used, since it sets the file-wide choice that the
 * constructor reads when it builds the renderer's surface. Start then builds meshes and shaders
 * for the source and records the mode. SetView and NoteFovOutsideLimits both work on that recorded
 * mode's mesh.
 */
#include "cli/OffscreenView.h"

#include "cli/Commands.h"

#include "calibration/CalibrationReaders.h"
#include "render/CGlEglSurface.h"
#include "render/CGlOffscreenSurface.h"
#include "render/CShapeModel.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The view modes by name, in their numeric order.
const char* const kModeNames[] = {"sphere", "tile", "planet", "halfball", "indome", "layer", "flat"};

// Without a display server the renderer draws through EGL (chosen once, by PrepareEnvironment).
bool gDrawThroughEgl = false;

} // namespace

int OffscreenView::ParseMode(const std::string& text) {
    // A single digit is the mode number itself, so "3" gives 3; "7" matches no name and gives -1.
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '6')
        return text[0] - '0';
    const QString lower = QString::fromStdString(text).toLower();
    for (int i = 0; i < 7; ++i) {
        if (lower == QLatin1String(kModeNames[i]))
            return i;
    }
    // "inside" is reached only by its name, never by a digit.
    return lower == QLatin1String("inside") ? kModeInside : -1;
}

int OffscreenView::ResolveInside(int mode, const Source& source, View& view) {
    if (mode != kModeInside)
        return mode;
    view.inside = true;
    // One lens draws on the half ball and every other source on the sphere, so a double-fisheye
    // source becomes the sphere mode with inside set.
    return source.cameraType == kCameraSingleFisheye ? kModeHalfball : kModeSphere;
}

bool OffscreenView::ReadCalibration(const char* command, const std::string& path, Source& s) {
    const int type = orbi::ReadCameraType(path);
    // Any other type, ordinary files included, returns success with the Source untouched: camera
    // type 0 and no lens tables.
    if (type != orbi::kCameraTypeSingle && type != orbi::kCameraTypeDouble)
        return true;
    const orbi::Carrier carrier = s.photo ? orbi::Carrier::Jpeg : orbi::Carrier::Mp4;
    auto tableA = std::make_unique<orbi::LensTable>();
    auto tableB = std::make_unique<orbi::LensTable>();
    // Both start zeroed, so the second table, which the single-fisheye reader never fills, is
    // copied as zeros.
    tableA->fill(0.0f);
    tableB->fill(0.0f);
    int code;
    if (type == orbi::kCameraTypeSingle) {
        orbi::SingleFisheyeCircle previous;
        code = orbi::ReadSingleFisheyeParams(carrier, path, s.width, s.height, *tableA, previous);
        // The single-fisheye reader's code 1 counts as success, like 0.
        if (code == 1)
            code = 0;
    } else {
        code = orbi::ReadDoubleFisheyeParams(carrier, path, s.width, s.height, *tableA, *tableB);
    }
    if (code != 0) {
        std::fprintf(stderr, "orbivanta %s: the camera calibration of '%s' cannot be used (code %d)\n",
                     command, path.c_str(), code);
        return false;
    }
    // The Source changes only after a successful read; a failure leaves it as it was.
    s.cameraType = type;
    // Start later hands these arrays to SetupMeshes through their raw pointers.
    s.lensA = std::make_unique<float[]>(CShapeModel::kLensTableFloats);
    s.lensB = std::make_unique<float[]>(CShapeModel::kLensTableFloats);
    std::copy(tableA->begin(), tableA->end(), s.lensA.get());
    std::copy(tableB->begin(), tableB->end(), s.lensB.get());
    return true;
}

int OffscreenView::PlayerMode(const Source& s) {
    // Exactly 2:1 only: 5760x2880 counts, 5760x2881 does not.
    const bool equirect = s.width == 2 * s.height;
    // The camera type decides first, so a 2:1 single-fisheye file still gets the half ball.
    return s.cameraType == kCameraSingleFisheye                 ? kModeHalfball
           : (s.cameraType == kCameraDoubleFisheye || equirect) ? kModePlanet
                                                                : kModeFlat;
}

bool OffscreenView::ModeFits(const char* command, int mode, const Source& s) {
    const bool equirect = s.width == 2 * s.height;
    bool fits;
    // Flat fits every source; the modes up to planet need two lenses or a 2:1 non-fisheye picture;
    // the rest need one lens. A 4000x3000 photo therefore fits flat only.
    if (mode == kModeFlat)
        fits = true;
    else if (mode <= kModePlanet)
        fits = s.cameraType == kCameraDoubleFisheye || (s.cameraType != kCameraSingleFisheye && equirect);
    else
        fits = s.cameraType == kCameraSingleFisheye;
    if (!fits)
        std::fprintf(stderr, "orbivanta %s: mode %d is not offered for this source (%s)\n", command, mode,
                     s.cameraType == kCameraSingleFisheye   ? "single-fisheye camera: modes 3, 4, 5, 6"
                     : s.cameraType == kCameraDoubleFisheye ? "double-fisheye camera: modes 0, 1, 2, 6"
                     : equirect                             ? "panorama: modes 0, 1, 2, 6"
                                                            : "not a 2:1 panorama: mode 6 only");
    return fits;
}

int OffscreenView::PrepareEnvironment(const char* command) {
    // The EGL path is tried only when there is no X display and the caller chose no Qt platform.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (!CGlEglSurface::Available()) {
            std::fprintf(
                stderr,
                "orbivanta %s: needs a display for OpenGL: no X display and no EGL without one (run it "
                "under xvfb-run -a)\n",
                command);
            return kExitUsageOrIo;
        }
        // Qt only decodes and encodes pictures here; the context comes from EGL.
        gDrawThroughEgl = true;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // -1 is the go-ahead, kept apart from every exit status (0, 1, 2).
        return -1;
    }
    // GLEW loads its entry points through GLX.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "xcb_glx");
    return -1;
}

// The surface kind follows the process-wide choice PrepareEnvironment made.
OffscreenView::OffscreenView(int width, int height, RenderCallbacks callbacks)
    : renderer_(std::make_unique<COpenglRender>(
          gDrawThroughEgl ? std::unique_ptr<CGlSurface>(std::make_unique<CGlEglSurface>(width, height))
                          : std::unique_ptr<CGlSurface>(std::make_unique<CGlOffscreenSurface>(width, height)),
          std::move(callbacks))) {}

int OffscreenView::Start(const char* command, const Source& s, int mode, FrameChroma chroma) {
    // Meshes are built before the shaders, and the chroma is set only for video.
    renderer_->SetupMeshes(s.cameraType, s.width, s.height, s.lensA.get(), s.lensB.get());
    if (!s.photo)
        renderer_->SetVideoChroma(chroma);
    const int init = renderer_->InitShaders();
    if (init != 0) {
        std::fprintf(stderr, "orbivanta %s: OpenGL 2.0 is not available (code %d)\n", command, init);
        return kExitUsageOrIo;
    }
    renderer_->ResetAppliedMode();
    renderer_->SetViewMode(mode);
    renderer_->SetSourceIsVideo(!s.photo);
    mode_ = mode;
    // Cleared so that the next SetView can switch direction mode on for this start.
    directionApplied_ = false;
    return -1;
}

void OffscreenView::SetView(const View& view) {
    // Only the values marked as given change the mesh; without a mesh only the direction step
    // runs.
    if (CShapeModel* mesh = renderer_->Model(mode_)) {
        if (view.haveFov)
            mesh->SetFov(static_cast<float>(view.fov));
        // The meshes keep yaw within [0, 360]: a negative one would be taken for a drag past 0 and
        // jump to 360.
        if (view.haveYaw) {
            // fmod keeps the sign: -30 stays -30 and becomes 330, while 725 becomes 5.
            double yaw = std::fmod(view.yaw, 360.0);
            if (yaw < 0)
                yaw += 360.0;
            mesh->yaw = static_cast<float>(yaw);
        }
        if (view.havePitch)
            mesh->pitch = static_cast<float>(view.pitch);
        if (view.inside) {
            // The near plane only ever shrinks here: 0.1 becomes 0.05, and 0.01 stays.
            mesh->eyeZ = 0.0f;
            // The sphere is 0.9 from the eye in every direction, but only 0.9 cos(angle) deep off
            // the axis: a wide view's corners would fall in front of the ball's own near plane.
            mesh->nearPlane = std::min(mesh->nearPlane, 0.05f);
        }
    }
    // Direction is only switched on, at most once per Start; later calls neither repeat nor undo
    // it.
    if (view.direction && !directionApplied_) {
        renderer_->SetDirection(true);
        directionApplied_ = true;
    }
}

bool OffscreenView::NoteFovOutsideLimits(const char* command, const char* what, double fov) const {
    // Before Start, or for a mode without a mesh, no limits are known and every value passes.
    const CShapeModel* mesh = mode_ >= 0 && mode_ <= 6 ? renderer_->Model(mode_) : nullptr;
    if (!mesh || (fov >= mesh->minFov && fov <= mesh->maxFov))
        return true;
    // The reported value is the nearest limit: 150 against a range of 30 to 120 prints "drawn at
    // 120".
    const double used = std::clamp(fov, double(mesh->minFov), double(mesh->maxFov));
    // Equal limits mean a single allowed field of view, so the message names that value instead of
    // a range.
    if (mesh->minFov == mesh->maxFov)
        std::fprintf(stderr, "orbivanta %s: %s %g: the %s mode has a fixed field of view, drawn at %g\n",
                     command, what, fov, kModeNames[mode_], used);
    else
        std::fprintf(stderr,
                     "orbivanta %s: %s %g is outside the %s mode's field of view (%g to %g), drawn at %g\n",
                     command, what, fov, kModeNames[mode_], double(mesh->minFov), double(mesh->maxFov), used);
    return false;
}

std::string OffscreenView::ModeText(int mode, const View& view) {
    if (view.inside)
        return "inside";
    // Numbers without a name, such as kModeInside before it is resolved, print bare.
    if (mode < 0 || mode > 6)
        return std::to_string(mode);
    return std::to_string(mode) + " (" + kModeNames[mode] + ")";
}
