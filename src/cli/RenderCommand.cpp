// `orbivanta render`: one view of a panorama photo, a camera photo or a video frame, drawn offscreen
// by the player's own renderer and written as PNG or JPEG.
#include "cli/Commands.h"

#include "calibration/CalibrationReaders.h"
#include "cli/CVideoFrameReader.h"

#include "render/CGlOffscreenSurface.h"
#include "render/COpenglRender.h"
#include "render/CShapeModel.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryFile>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kOk = 0;
constexpr int kRefused = 1;
constexpr int kUsage = 2;

struct Options {
    std::string input;
    std::string output;
    int mode = -1;
    bool haveYaw = false, havePitch = false, haveFov = false, haveTime = false;
    double yaw = 0, pitch = 0, fov = 0, time = 0;
    bool direction = false;
    int width = 0, height = 0;
};

int Usage(const char* message) {
    std::fprintf(stderr, "orbivanta render: %s\n", message);
    std::fputs(CommandUsage("render"), stderr);
    return kUsage;
}

// The view modes by name, in their numeric order.
const char* const kModeNames[] = {"sphere", "tile", "planet", "halfball", "indome", "layer", "flat"};

// "0".."6" or a mode name (any case); -1 otherwise.
int ParseMode(const std::string& text) {
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '6')
        return text[0] - '0';
    const QString lower = QString::fromStdString(text).toLower();
    for (int i = 0; i < 7; ++i) {
        if (lower == QLatin1String(kModeNames[i]))
            return i;
    }
    return -1;
}

bool ParseDouble(const char* text, double& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && errno == 0 && std::isfinite(out);
}

// Returns -1 when parsed, else the exit status.
int Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "orbivanta render: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        auto number = [&](const char* name, double& out, bool& have) {
            const char* v = value(name);
            if (!v || !ParseDouble(v, out))
                return false;
            have = true;
            return true;
        };
        if (a == "--mode") {
            const char* v = value("--mode");
            o.mode = v ? ParseMode(v) : -1;
            if (o.mode < 0)
                return Usage(
                    "--mode takes sphere, tile, planet, halfball, indome, layer or flat (or 0 to 6)");
        } else if (a == "--yaw") {
            if (!number("--yaw", o.yaw, o.haveYaw))
                return Usage("--yaw takes degrees");
        } else if (a == "--pitch") {
            if (!number("--pitch", o.pitch, o.havePitch))
                return Usage("--pitch takes degrees");
        } else if (a == "--fov") {
            if (!number("--fov", o.fov, o.haveFov) || o.fov <= 0 || o.fov >= 180)
                return Usage("--fov takes degrees between 0 and 180");
        } else if (a == "--time") {
            if (!number("--time", o.time, o.haveTime) || o.time < 0)
                return Usage("--time takes seconds (0 or more)");
        } else if (a == "--direction") {
            o.direction = true;
        } else if (a == "--size") {
            const char* v = value("--size");
            int w = 0, h = 0;
            char tail = 0;
            if (!v || std::sscanf(v, "%dx%d%c", &w, &h, &tail) != 2 || w < 16 || h < 16 || w > 8192 ||
                h > 8192)
                return Usage("--size takes WxH, each 16 to 8192");
            o.width = w;
            o.height = h;
        } else if (a == "-o") {
            const char* v = value("-o");
            if (!v)
                return kUsage;
            o.output = v;
        } else if (!a.empty() && a[0] == '-') {
            return Usage(("unknown option " + a).c_str());
        } else if (o.input.empty()) {
            o.input = a;
        } else {
            return Usage("only one input file");
        }
    }
    if (o.input.empty())
        return Usage("no input file");
    if (o.output.empty())
        return Usage("no output file (-o)");
    if (o.width == 0)
        return Usage("no --size");
    const std::string ext = QFileInfo(QString::fromStdString(o.output)).suffix().toLower().toStdString();
    if (ext != "png" && ext != "jpg" && ext != "jpeg")
        return Usage("the output must end in .png, .jpg or .jpeg");
    return -1;
}

bool ModeFitsSource(int mode, int cameraType, bool equirect) {
    if (mode == kModeFlat)
        return true;
    if (mode <= kModePlanet)
        return cameraType == kCameraDoubleFisheye || (cameraType != kCameraSingleFisheye && equirect);
    return cameraType == kCameraSingleFisheye;
}

struct Source {
    bool photo = false;
    int cameraType = 0;
    int width = 0;
    int height = 0;
    std::unique_ptr<float[]> lensA;
    std::unique_ptr<float[]> lensB;
    VoutFrameBuffer frame;
};

// Camera type and lens tables; an ordinary file keeps camera type 0. Returns false (message printed)
// when a camera file's calibration cannot be used.
bool ReadCalibration(const std::string& path, Source& s) {
    const int type = orbi::ReadCameraType(path);
    if (type != orbi::kCameraTypeSingle && type != orbi::kCameraTypeDouble)
        return true;
    const orbi::Carrier carrier = s.photo ? orbi::Carrier::Jpeg : orbi::Carrier::Mp4;
    auto tableA = std::make_unique<orbi::LensTable>();
    auto tableB = std::make_unique<orbi::LensTable>();
    tableA->fill(0.0f);
    tableB->fill(0.0f);
    int code;
    if (type == orbi::kCameraTypeSingle) {
        orbi::SingleFisheyeCircle previous;
        code = orbi::ReadSingleFisheyeParams(carrier, path, s.width, s.height, *tableA, previous);
        if (code == 1)
            code = 0;
    } else {
        code = orbi::ReadDoubleFisheyeParams(carrier, path, s.width, s.height, *tableA, *tableB);
    }
    if (code != 0) {
        std::fprintf(stderr, "orbivanta render: the camera calibration of '%s' cannot be used (code %d)\n",
                     path.c_str(), code);
        return false;
    }
    s.cameraType = type;
    s.lensA = std::make_unique<float[]>(CShapeModel::kLensTableFloats);
    s.lensB = std::make_unique<float[]>(CShapeModel::kLensTableFloats);
    std::copy(tableA->begin(), tableA->end(), s.lensA.get());
    std::copy(tableB->begin(), tableB->end(), s.lensB.get());
    return true;
}

// Moves the finished temporary file to its name without ever replacing an existing file.
bool PublishWithoutOverwrite(const std::string& temp, const std::string& target) {
    // The temporary was created private; the result gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(temp.c_str(), 0666 & ~mask);
    if (::link(temp.c_str(), target.c_str()) != 0) {
        std::fprintf(stderr, "orbivanta render: cannot create '%s': %s\n", target.c_str(),
                     std::strerror(errno));
        ::unlink(temp.c_str());
        return false;
    }
    ::unlink(temp.c_str());
    return true;
}

} // namespace

int RunRender(int argc, char** argv) {
    Options o;
    if (const int status = Parse(argc, argv, o); status >= 0)
        return status;
    if (::access(o.output.c_str(), F_OK) == 0) {
        std::fprintf(stderr, "orbivanta render: '%s' already exists; not overwriting it\n", o.output.c_str());
        return kUsage;
    }
    if (const int status = CheckInputFile("render", o.input); status != kOk)
        return status;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "orbivanta render: needs an X display for OpenGL (run it under xvfb-run -a)\n");
        return kUsage;
    }
    // GLEW loads its entry points through GLX.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "xcb_glx");
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QGuiApplication app(qtArgc, qtArgv);

    Source s;
    const QString inputName = QString::fromStdString(o.input);
    QImageReader probe(inputName);
    if (probe.canRead()) {
        s.photo = true;
        const QSize size = probe.size();
        s.width = size.width();
        s.height = size.height();
        if (o.haveTime)
            return Usage("--time applies to videos only");
    } else {
        std::string error;
        if (!CVideoFrameReader::ReadFrame(o.input, o.haveTime ? o.time : 0.0, s.frame, error)) {
            if (o.haveTime && error.find("past the end") != std::string::npos) {
                std::fprintf(stderr, "orbivanta render: --time: %s\n", error.c_str());
                return kUsage;
            }
            std::fprintf(stderr, "orbivanta render: '%s' is neither a picture nor a readable video (%s)\n",
                         o.input.c_str(), error.c_str());
            return kRefused;
        }
        s.width = static_cast<int>(s.frame.width);
        s.height = static_cast<int>(s.frame.height);
    }
    if (s.width <= 0 || s.height <= 0) {
        std::fprintf(stderr, "orbivanta render: cannot read the picture size of '%s'\n", o.input.c_str());
        return kUsage;
    }
    if (!ReadCalibration(o.input, s))
        return kRefused;

    const bool equirect = s.width == 2 * s.height;
    if (o.mode < 0)
        o.mode = s.cameraType == kCameraSingleFisheye                 ? kModeHalfball
                 : (s.cameraType == kCameraDoubleFisheye || equirect) ? kModePlanet
                                                                      : kModeFlat;
    if (!ModeFitsSource(o.mode, s.cameraType, equirect)) {
        std::fprintf(stderr, "orbivanta render: mode %d is not offered for this source (%s)\n", o.mode,
                     s.cameraType == kCameraSingleFisheye   ? "single-fisheye camera: modes 3, 4, 5, 6"
                     : s.cameraType == kCameraDoubleFisheye ? "double-fisheye camera: modes 0, 1, 2, 6"
                     : equirect                             ? "panorama: modes 0, 1, 2, 6"
                                                            : "not a 2:1 panorama: mode 6 only");
        return kRefused;
    }

    bool written = false;
    RenderCallbacks callbacks;
    callbacks.screenshotSaved = [&written](const std::string&, bool ok) { written = ok; };
    COpenglRender renderer(std::make_unique<CGlOffscreenSurface>(o.width, o.height), callbacks);
    renderer.SetupMeshes(s.cameraType, s.width, s.height, s.lensA.get(), s.lensB.get());
    const int init = renderer.InitShaders();
    if (init != 0) {
        std::fprintf(stderr, "orbivanta render: OpenGL 2.0 is not available (code %d)\n", init);
        return kUsage;
    }
    renderer.ResetAppliedMode();
    renderer.SetViewMode(o.mode);
    if (s.photo) {
        renderer.SetSourceIsVideo(false);
        if (renderer.LoadPicture(o.input.c_str()) != 0) {
            std::fprintf(stderr, "orbivanta render: cannot decode '%s'\n", o.input.c_str());
            return kRefused;
        }
    } else {
        renderer.SetSourceIsVideo(true);
    }
    auto draw = [&] {
        if (s.photo)
            renderer.DrawFrame(static_cast<const uint8_t*>(nullptr));
        else
            renderer.DrawFrame(s.frame);
    };
    // The first frame applies the mode (which may set its own starting camera); the view asked for is
    // set on top of it and drawn by the second.
    draw();
    if (CShapeModel* mesh = renderer.Model(o.mode)) {
        if (o.haveFov)
            mesh->SetFov(static_cast<float>(o.fov));
        if (o.haveYaw)
            mesh->yaw = static_cast<float>(o.yaw);
        if (o.havePitch)
            mesh->pitch = static_cast<float>(o.pitch);
    }
    if (o.direction)
        renderer.SetDirection(true);

    const QFileInfo target(QString::fromStdString(o.output));
    QTemporaryFile temp(target.absolutePath() + "/.orbivanta-render-XXXXXX." + target.suffix());
    if (!temp.open()) {
        std::fprintf(stderr, "orbivanta render: cannot write in '%s'\n",
                     target.absolutePath().toUtf8().constData());
        return kUsage;
    }
    const std::string tempPath = temp.fileName().toStdString();
    temp.close();
    renderer.RequestSnapshot(tempPath);
    draw();
    if (!written) {
        std::fprintf(stderr, "orbivanta render: writing the image failed\n");
        return kUsage;
    }
    if (!PublishWithoutOverwrite(tempPath, o.output))
        return kRefused;
    temp.setAutoRemove(false);
    std::printf("wrote %s (%dx%d, mode %d)\n", o.output.c_str(), o.width, o.height, o.mode);
    return kOk;
}
