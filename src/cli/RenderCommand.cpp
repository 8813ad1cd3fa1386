// `orbivanta render`: one view of a panorama photo, a camera photo or a video frame, drawn offscreen
// by the player's own renderer and written as PNG or JPEG.
#include "cli/Commands.h"

#include "cli/CVideoFrameReader.h"
#include "cli/OffscreenView.h"

#include "base/ExitCleanup.h"
#include "base/HiddenTempName.h"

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

// Exit statuses: 0 done, 1 a refusal of the input or its mode, 2 a usage or file problem. Helpers
// here return -1 for "go on", so every `status >= 0` check below means stop with that status.
constexpr int kOk = 0;
constexpr int kRefused = 1;
constexpr int kUsage = 2;
// Longest side `--size` accepts. With the pixel cap below, 8192x4096 passes but 8192x8192 does
// not.
constexpr int kMaxRenderSide = 8192;
// The picture is held several times over while it is drawn, read back and encoded: 8192 x 4096 keeps
// the whole run near 600 MB, 8192 x 8192 would pass 1 GB.
constexpr long long kMaxRenderPixels = 8192LL * 4096;

// The parsed command line. `mode` -1 means no `--mode`, so RunRender falls back to the player's
// own mode for the source. `width` 0 means no `--size`.
struct Options {
    std::string input;
    std::string output;
    int mode = -1;
    OffscreenView::View view;
    bool haveTime = false;
    double time = 0;
    int width = 0, height = 0;
};

// Prints the message and then the command's usage text to stderr. It returns kUsage so that
// callers can write `return Usage(...)`.
int Usage(const char* message) {
    std::fprintf(stderr, "orbivanta render: %s\n", message);
    std::fputs(CommandUsage("render"), stderr);
    return kUsage;
}

// Returns -1 when parsed, else the exit status.
int Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument as the option's value and moves `i` past it. At the end of argv
        // it prints the complaint, returns null and leaves `i` unchanged.
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "orbivanta render: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        // `--yaw` and `--pitch` go through the angle reader and the others through the
        // finite-number reader. `have` is set only after a successful parse, so a bad value never
        // marks the option as given.
        auto number = [&](const char* name, double& out, bool& have) {
            const char* v = value(name);
            const bool angle = !std::strcmp(name, "--yaw") || !std::strcmp(name, "--pitch");
            if (!v || !(angle ? ParseViewAngle(v, out) : ParseFiniteNumber(v, out)))
                return false;
            have = true;
            return true;
        };
        if (a == "--mode") {
            const char* v = value("--mode");
            // A missing value also maps to -1, so both cases end in the same usage message.
            o.mode = v ? OffscreenView::ParseMode(v) : -1;
            if (o.mode < 0)
                return Usage(
                    "--mode takes sphere, tile, planet, halfball, indome, layer, flat (or 0 to 6) or inside");
        } else if (a == "--yaw") {
            if (!number("--yaw", o.view.yaw, o.view.haveYaw))
                return Usage("--yaw takes degrees, from -36000 to 36000");
        } else if (a == "--pitch") {
            if (!number("--pitch", o.view.pitch, o.view.havePitch))
                return Usage("--pitch takes degrees, from -36000 to 36000");
        } else if (a == "--fov") {
            // The range test runs only once parsing succeeded, and it is open at both ends: 0 and
            // 180 are refused, while 0.5 and 179.9 pass.
            if (!number("--fov", o.view.fov, o.view.haveFov) || o.view.fov <= 0 || o.view.fov >= 180)
                return Usage("--fov takes degrees between 0 and 180");
        } else if (a == "--time") {
            // `--time 0` is accepted and still counts as given, so a photo with `--time 0` is
            // refused later.
            if (!number("--time", o.time, o.haveTime) || o.time < 0)
                return Usage("--time takes seconds (0 or more)");
        } else if (a == "--direction") {
            o.view.direction = true;
        } else if (a == "--size") {
            const char* v = value("--size");
            if (!v || !ParseFrameSize(v, 16, kMaxRenderSide, false, o.width, o.height))
                return Usage("--size takes WxH, each 16 to 8192");
            // Widened to long long before multiplying. 8192x4096 = 33,554,432 passes, while
            // 8192x4097 is refused.
            if (static_cast<long long>(o.width) * o.height > kMaxRenderPixels)
                return Usage("--size: at most 8192x4096 pixels in all (33,554,432)");
        } else if (a == "-o") {
            const char* v = value("-o");
            // value() has already printed why, so only the status is returned, without the usage
            // text.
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
    // ParseFrameSize is given a minimum of 16, so `width` is still 0 only when `--size` never
    // appeared.
    if (o.width == 0)
        return Usage("no --size");
    // QFileInfo::suffix is what follows the last dot, lowered here, so "OUT.PNG" and "a.b.jpeg"
    // both pass.
    const std::string ext = QFileInfo(QString::fromStdString(o.output)).suffix().toLower().toStdString();
    if (ext != "png" && ext != "jpg" && ext != "jpeg")
        return Usage("the output must end in .png, .jpg or .jpeg");
    return -1;
}

// Moves the finished temporary file to its name without ever replacing an existing file.
bool PublishWithoutOverwrite(const std::string& temp, const std::string& target) {
    // The temporary was created private; the result gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(temp.c_str(), 0666 & ~mask);
    // link() fails when the target exists, so a file that appeared after RunRender's early
    // existence check is still never replaced. On any failure the temporary is removed.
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
    // Parse returns -1 when everything parsed, and otherwise the status to exit with.
    if (const int status = Parse(argc, argv, o); status >= 0)
        return status;
    // An early refusal before any work. PublishWithoutOverwrite keeps the same rule at the end.
    if (::access(o.output.c_str(), F_OK) == 0) {
        std::fprintf(stderr, "orbivanta render: '%s' already exists; not overwriting it\n", o.output.c_str());
        return kUsage;
    }
    if (std::string error; !orbi::base::OutputNameFits(o.output, error)) {
        std::fprintf(stderr, "orbivanta render: %s: %s\n", o.output.c_str(), error.c_str());
        return kUsage;
    }
    if (const int status = CheckInputFile("render", o.input); status != kOk)
        return status;
    if (const int status = OffscreenView::PrepareEnvironment("render"); status >= 0)
        return status;
    // Qt gets only the program name, so no render option reaches Qt's own argument handling.
    // `qtArgc` outlives `app`, as QGuiApplication needs.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QGuiApplication app(qtArgc, qtArgv);

    OffscreenView::Source s;
    VoutFrameBuffer frame;
    const QString inputName = QString::fromStdString(o.input);
    // Anything Qt can read as an image is a photo, and its size comes from the reader. Anything
    // else is tried as a video frame.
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
        // Without `--time` the frame at 0 seconds is read.
        if (!CVideoFrameReader::ReadFrame(o.input, o.haveTime ? o.time : 0.0, frame, error)) {
            // A time beyond the end of the video is a usage error (2) rather than a refusal (1).
            if (o.haveTime && error.find("past the end") != std::string::npos) {
                std::fprintf(stderr, "orbivanta render: --time: %s\n", error.c_str());
                return kUsage;
            }
            std::fprintf(stderr, "orbivanta render: '%s' is neither a picture nor a readable video (%s)\n",
                         o.input.c_str(), error.c_str());
            return kRefused;
        }
        s.width = static_cast<int>(frame.width);
        s.height = static_cast<int>(frame.height);
    }
    // Guards against a reader that could not tell the size, and against an empty frame.
    if (s.width <= 0 || s.height <= 0) {
        std::fprintf(stderr, "orbivanta render: cannot read the picture size of '%s'\n", o.input.c_str());
        return kUsage;
    }
    if (!OffscreenView::ReadCalibration("render", o.input, s))
        return kRefused;
    if (o.mode < 0)
        o.mode = OffscreenView::PlayerMode(s);
    o.mode = OffscreenView::ResolveInside(o.mode, s, o.view);
    if (!OffscreenView::ModeFits("render", o.mode, s))
        return kRefused;

    bool written = false;
    RenderCallbacks callbacks;
    // `written` stays false unless the snapshot callback reports success.
    callbacks.screenshotSaved = [&written](const std::string&, bool ok) { written = ok; };
    OffscreenView view(o.width, o.height, callbacks);
    if (const int status = view.Start("render", s, o.mode, frame.chroma); status >= 0)
        return status;
    COpenglRender& renderer = view.Renderer();
    // Photos are decoded by the renderer itself, and a non-zero result is taken as failure.
    if (s.photo && renderer.LoadPicture(o.input.c_str()) != 0) {
        std::fprintf(stderr, "orbivanta render: cannot decode '%s'\n", o.input.c_str());
        return kRefused;
    }
    // Photos draw from the picture already loaded, with no frame data, and videos draw from the
    // decoded frame.
    auto draw = [&] {
        if (s.photo)
            renderer.DrawFrame(static_cast<const uint8_t*>(nullptr));
        else
            renderer.DrawFrame(frame);
    };
    // The first frame applies the mode (which may set its own starting camera); the view asked for is
    // set on top of it and drawn by the second.
    draw();
    view.SetView(o.view);
    if (o.view.haveFov)
        (void)view.NoteFovOutsideLimits("render", "--fov", o.view.fov);

    const QFileInfo target(QString::fromStdString(o.output));
    // The temporary sits in the target's folder, so link() can publish it there, and it keeps the
    // output's suffix.
    QTemporaryFile temp(target.absolutePath() + "/.orbivanta-render-XXXXXX." + target.suffix());
    if (!temp.open()) {
        std::fprintf(stderr, "orbivanta render: cannot write in '%s'\n",
                     target.absolutePath().toUtf8().constData());
        return kUsage;
    }
    const std::string tempPath = temp.fileName().toStdString();
    // Closed so that the renderer can write the file by name. QTemporaryFile still removes it on
    // every early return.
    temp.close();
    // Ctrl-C or a closed terminal while the picture is written must not leave the hidden file.
    orbi::base::ExitCleanupEntry cleanup(tempPath);
    // `written` is tested right after the next draw, so the snapshot's callback must have run
    // within that draw.
    renderer.RequestSnapshot(tempPath);
    draw();
    if (!written) {
        std::fprintf(stderr, "orbivanta render: writing the image failed\n");
        return kUsage;
    }
    if (!PublishWithoutOverwrite(tempPath, o.output))
        return kRefused;
    // The temporary name is already unlinked by now, so auto-removal is turned off rather than
    // left to remove that name again.
    temp.setAutoRemove(false);
    std::printf("wrote %s (%dx%d, mode %s)\n", o.output.c_str(), o.width, o.height,
                OffscreenView::ModeText(o.mode, o.view).c_str());
    return kOk;
}
