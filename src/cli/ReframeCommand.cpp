// `orbivanta reframe`: every frame of a panorama or camera video drawn in one view (fixed or following
// a keyframe path) by the player's renderer off screen, encoded into a flat H.264 MP4 with the sound
// copied. The job itself is the converter's video job with the renderer in place of the stitch: the
// same decoding, encoder settings per quality, hidden temporary output and no-replace rename.
#include "cli/Commands.h"

#include "cli/CVideoFrameReader.h"
#include "cli/InterruptWatch.h"
#include "cli/ProgressLine.h"
#include "cli/ReframeMapper.h"

#include "base/HiddenTempName.h"
#include "calibration/RegularFile.h"
#include "convert/ConvertArguments.h"
#include "convert/JobControl.h"
#include "convert/VideoStitcher.h"
#include "convert/convert.h"
#include "render/CShapeModel.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Caps each side in ParseFrameSize; the total pixel cap below is checked separately.
constexpr int kMaxReframeSide = 8192;
// Every output pixel costs lookup tables, frames in flight and the encoder's own pictures: about
// 60 bytes each. 4096 x 2304 keeps a run within 1 GB at any quality; 8192 x 8192 needed 3.5 GB.
constexpr long long kMaxReframePixels = 4096LL * 2304;

struct Options {
    std::string input;
    std::string output;
    std::string pathFile;
    // Stays -1 without --mode; RunReframe then picks the inside view.
    int mode = -1;
    OffscreenView::View view;
    int width = 1920;
    int height = 1080;
    int64_t startUs = 0;
    // -1 runs to the end of the input; Parse refuses a duration of zero.
    int64_t durationUs = -1;
    // 0 low, 1 medium, 2 high, as set from --quality.
    int quality = 1;
    bool forceGl = false;
};

int Usage(const std::string& message) {
    std::fprintf(stderr, "orbivanta reframe: %s\n", message.c_str());
    std::fputs(CommandUsage("reframe"), stderr);
    return kExitUsageOrIo;
}

// Returns -1 when parsed, else the exit status.
int Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A value is taken from the next argument before any option test, so "--yaw -30" gives -30
        // rather than an unknown option.
        const bool takesValue = a == "-o" || a == "--mode" || a == "--size" || a == "--yaw" ||
                                a == "--pitch" || a == "--fov" || a == "--path" || a == "--start" ||
                                a == "--duration" || a == "--quality";
        if (takesValue && i + 1 >= argc)
            return Usage(a + " needs a value");
        const std::string v = takesValue ? argv[++i] : std::string();
        if (a == "-o") {
            o.output = v;
        } else if (a == "--mode") {
            o.mode = OffscreenView::ParseMode(v);
            if (o.mode < 0)
                return Usage(
                    "--mode takes sphere, tile, planet, halfball, indome, layer, flat (or 0 to 6) or inside");
        } else if (a == "--size") {
            if (!ParseFrameSize(v.c_str(), 16, kMaxReframeSide, true, o.width, o.height))
                return Usage("--size takes WxH, even numbers from 16 to 8192");
            // Both sides may pass alone and the product still fail: 8192x1200 is 9,830,400 pixels,
            // above the 9,437,184 of 4096x2304.
            if (static_cast<long long>(o.width) * o.height > kMaxReframePixels)
                return Usage("--size: at most 4096x2304 pixels in all (9,437,184)");
        } else if (a == "--yaw" || a == "--pitch") {
            double& value = a == "--yaw" ? o.view.yaw : o.view.pitch;
            if (!ParseViewAngle(v.c_str(), value))
                return Usage(a + " takes degrees, from -36000 to 36000");
            (a == "--yaw" ? o.view.haveYaw : o.view.havePitch) = true;
        } else if (a == "--fov") {
            if (!ParseFiniteNumber(v.c_str(), o.view.fov) || o.view.fov <= 0 || o.view.fov >= 180)
                return Usage("--fov takes degrees between 0 and 180");
            o.view.haveFov = true;
        } else if (a == "--path") {
            o.pathFile = v;
        } else if (a == "--start" || a == "--duration") {
            int64_t us = 0;
            if (!orbi::convert::ParseTimeText(v, us) || (a == "--duration" && us == 0))
                return Usage(a + " takes a time (HH:MM:SS, MM:SS or seconds)" +
                             (a == "--duration" ? " longer than zero" : ""));
            (a == "--start" ? o.startUs : o.durationUs) = us;
        } else if (a == "--quality") {
            if (v != "low" && v != "medium" && v != "high")
                return Usage("--quality takes low, medium or high");
            o.quality = v == "low" ? 0 : v == "medium" ? 1 : 2;
        } else if (a == "--gl") {
            o.forceGl = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage("unknown option " + a);
        } else if (o.input.empty() && !a.empty()) {
            o.input = a;
        } else {
            return Usage("only one input file");
        }
    }
    if (o.input.empty())
        return Usage("no input file");
    if (o.output.empty())
        return Usage("no output file (-o)");
    const size_t dot = o.output.rfind('.');
    // Only the text after the last dot counts, case-insensitively: "clip.MP4" passes, "clip" and
    // "clip.mp4.tmp" do not.
    if (dot == std::string::npos || QString::fromStdString(o.output.substr(dot)).toLower() != ".mp4")
        return Usage("the output must end in .mp4");
    // --fov may still go with --path; ReadPath then gets it as the default field of view.
    if (!o.pathFile.empty() && (o.view.haveYaw || o.view.havePitch))
        return Usage("--path gives the yaw and pitch; leave out --yaw and --pitch");
    return -1;
}

// The keyframes of --path; false with the reason printed.
bool ReadPath(const std::string& file, double defaultFov, std::vector<ViewKey>& keys) {
    std::string reason;
    if (orbi::RegularFile::Check(file, &reason) != orbi::RegularFile::Status::Ok) {
        std::fprintf(stderr, "orbivanta reframe: --path: %s\n", reason.c_str());
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    // A keyframe list is a few lines; a huge file is a mistake, not a path.
    constexpr std::streamsize kMaxBytes = 1 << 20;
    std::vector<char> buffer(kMaxBytes + 1);
    // Reading one byte more than the limit tells a file of exactly 1 MiB from a larger one; a
    // short file sets only eof and fail, which are not checked.
    in.read(buffer.data(), kMaxBytes + 1);
    if (in.bad() || in.gcount() > kMaxBytes) {
        std::fprintf(stderr, "orbivanta reframe: --path: '%s' cannot be read or is larger than 1 MiB\n",
                     file.c_str());
        return false;
    }
    std::string error;
    if (!ViewPath::Parse(std::string(buffer.data(), size_t(in.gcount())), defaultFov, keys, error)) {
        std::fprintf(stderr, "orbivanta reframe: --path %s: %s\n", file.c_str(), error.c_str());
        return false;
    }
    // Finite but huge angles overflow the easing between keyframes into NaN, and every frame after
    // them would be black.
    for (const ViewKey& key : keys) {
        if (std::fabs(key.yaw) > kMaxViewAngle || std::fabs(key.pitch) > kMaxViewAngle) {
            std::fprintf(stderr,
                         "orbivanta reframe: --path %s: the keyframe at %g s turns the view by more than %g "
                         "degrees\n",
                         file.c_str(), key.time, kMaxViewAngle);
            return false;
        }
    }
    return true;
}

void OnPosition(float percent, void* user) {
    // A stop signal is turned into a stop request here, so the job winds down on its next progress
    // report.
    if (InterruptWatch::Interrupted())
        orbi::convert::JobControl::Instance().RequestStop();
    static_cast<ProgressLine*>(user)->Show(percent);
}

} // namespace

int RunReframe(int argc, char** argv) {
    Options o;
    if (const int status = Parse(argc, argv, o); status >= 0)
        return status;
    struct stat st {};
    // lstat also counts a dangling symbolic link as an existing output.
    if (::lstat(o.output.c_str(), &st) == 0) {
        std::fprintf(stderr, "orbivanta reframe: '%s' already exists; not overwriting it\n",
                     o.output.c_str());
        return kExitUsageOrIo;
    }
    if (std::string error; !orbi::base::OutputNameFits(o.output, error)) {
        std::fprintf(stderr, "orbivanta reframe: %s: %s\n", o.output.c_str(), error.c_str());
        return kExitUsageOrIo;
    }
    if (const int status = CheckInputFile("reframe", o.input); status != kExitOk)
        return status;
    // Kept until RunReframe returns, so the interrupt checks before and after the job can answer.
    InterruptWatch watch;
    if (const int status = OffscreenView::PrepareEnvironment("reframe"); status >= 0)
        return status;
    // Qt sees only the program name, so none of the reframe options reach its argument parsing.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QGuiApplication app(qtArgc, qtArgv);

    if (QImageReader(QString::fromStdString(o.input)).canRead()) {
        std::fprintf(stderr,
                     "orbivanta reframe: '%s' is a picture; reframe takes videos (render draws pictures)\n",
                     o.input.c_str());
        return kExitUsageOrIo;
    }
    // The first frame of the span: the video is readable, and its size.
    OffscreenView::Source source;
    {
        VoutFrameBuffer first;
        std::string error;
        // Reading the frame at --start checks both that the video decodes and that the start lies
        // inside it; a start past the end is a usage error, any other failure a refusal.
        if (!CVideoFrameReader::ReadFrame(o.input, double(o.startUs) / 1e6, first, error)) {
            if (error.find("past the end") != std::string::npos) {
                std::fprintf(stderr, "orbivanta reframe: --start: %s\n", error.c_str());
                return kExitUsageOrIo;
            }
            std::fprintf(stderr, "orbivanta reframe: '%s' is not a readable video (%s)\n", o.input.c_str(),
                         error.c_str());
            return kExitRefused;
        }
        // The source size comes from the decoded frame, not from the container.
        source.width = int(first.width);
        source.height = int(first.height);
    }
    if (!OffscreenView::ReadCalibration("reframe", o.input, source))
        return kExitRefused;
    // An ordinary video must be exactly 2:1: 3840x1920 passes, 1920x1080 is refused.
    if (source.cameraType == 0 && source.width != 2 * source.height) {
        std::fprintf(stderr, "%s: This file is not captured by a qualified camera!\n", o.input.c_str());
        return kExitRefused;
    }
    // A flat video is what reframing is for: by default the view from the sphere's centre.
    if (o.mode < 0)
        o.mode = OffscreenView::kModeInside;
    // ModeFits and everything below use the mode as resolved here, not as given.
    o.mode = OffscreenView::ResolveInside(o.mode, source, o.view);
    if (!OffscreenView::ModeFits("reframe", o.mode, source))
        return kExitRefused;

    ReframeMapper mapper(o.width, o.height);
    // Start returns an exit status (zero or more) only on failure; frames are drawn into I420.
    if (const int status = mapper.View().Start("reframe", source, o.mode, FrameChroma::I420); status >= 0)
        return status;
    // SetMode chooses CPU drawing only when --gl is absent, the mode is a CPU-drawn one and the
    // renderer has a model for it; otherwise frames go through OpenGL.
    mapper.SetMode(o.mode, source, o.forceGl);
    mapper.SetView(o.view);
    if (o.view.haveFov)
        (void)mapper.View().NoteFovOutsideLimits("reframe", "--fov", o.view.fov);
    if (!o.pathFile.empty()) {
        const CShapeModel* mesh = mapper.View().Renderer().Model(o.mode);
        // Without a model for the mode, the path's default field of view falls back to 90 degrees.
        const double modeFov = mesh ? double(mesh->fov) : 90.0;
        std::vector<ViewKey> keys;
        if (!ReadPath(o.pathFile, o.view.haveFov ? o.view.fov : modeFov, keys))
            return kExitUsageOrIo;
        // One note for the path, at its first keyframe whose field of view the mode does not reach.
        for (const ViewKey& key : keys) {
            if (!mapper.View().NoteFovOutsideLimits("reframe", "the --path field of view", key.fov))
                break;
        }
        // The mapper owns the path from here on; each frame's yaw, pitch and field of view then
        // come from it rather than from the fixed view.
        mapper.SetPath(std::make_unique<ViewPath>(std::move(keys)));
    }

    // The converter's encoder settings of the quality, as `stitch` uses them.
    std::vector<std::string> args = {"ffmpeg", "-d", "-i", o.input};
    // The returned flag is handed on to RunMapped as its high-quality switch.
    const int highQuality = AppendQualityArguments(o.quality, args);
    args.push_back(o.output);
    std::vector<const char*> argvJob;
    // argvJob points into the strings of args, which stay alive for the parse below.
    for (const std::string& a : args)
        argvJob.push_back(a.c_str());
    orbi::convert::ParsedJob job;
    const orbi::convert::ParseResult parsed =
        orbi::convert::ParseConvertArguments(int(argvJob.size()), argvJob.data(), job);
    if (!parsed.ok)
        return Usage(parsed.error);
    // The parsed job knows nothing of --start and --duration; they are set on it directly.
    job.stitch.startUs = o.startUs;
    job.stitch.durationUs = o.durationUs;

    if (InterruptWatch::Interrupted()) {
        std::fprintf(stderr, "Stopped; no output was kept.\n");
        return kExitRefused;
    }
    // Only the default information level is lowered to errors; a level chosen otherwise is kept.
    if (av_log_get_level() == AV_LOG_INFO)
        av_log_set_level(AV_LOG_ERROR);
    orbi::convert::JobControl& control = orbi::convert::JobControl::Instance();
    ProgressLine line;
    // The callback is set before BeginJob and cleared after EndJob, so progress reports only reach
    // the line while the job runs.
    control.SetCallback(OnPosition, &line);
    control.BeginJob();
    std::fprintf(stderr, "%s -> %s (drawn %s)\n", o.input.c_str(), o.output.c_str(),
                 mapper.OnCpu() ? "on the CPU" : "with OpenGL");
    std::string diagnostic;
    int result;
    // Running out of memory becomes an ordinary convert error; other exceptions are not caught
    // here.
    try {
        result = orbi::convert::VideoStitcher().RunMapped(job.stitch, mapper, o.width, o.height,
                                                          highQuality != 0, diagnostic);
    } catch (const std::bad_alloc&) {
        result = CONVERT_ERR_NO_MEMORY;
    }
    control.EndJob();
    control.SetCallback(nullptr, nullptr);
    line.End();

    // A stop request and a signal noticed after the job both end as stopped, with kExitRefused.
    if (result == CONVERT_ERR_STOPPED || InterruptWatch::Interrupted()) {
        std::fprintf(stderr, "Stopped; no output was kept.\n");
        return kExitRefused;
    }
    if (result != CONVERT_OK) {
        std::fprintf(stderr, "orbivanta reframe: %s%s%s\n", convert_error_text(result),
                     diagnostic.empty() ? "" : " ", diagnostic.c_str());
        return ExitStatusForConvertResult(result);
    }
    // The progress line may skip its last update because of its redraw interval, so 100% is
    // printed here once the job has succeeded.
    std::fprintf(stderr, "Progress:100%% \n");
    // A damaged or cut-off input ends early without an error from the decoder: say how much was made.
    const long long inputMs = Mp4DurationMs(o.input);
    const long long startMs = o.startUs / 1000;
    if (inputMs > startMs) {
        const long long restMs = inputMs - startMs;
        // The expected length is what follows --start, capped by --duration: a 60000 ms input from
        // 10 s for 20 s expects min(50000, 20000) = 20000 ms. An input whose length is unknown or
        // not beyond the start is not checked.
        WarnIfCutShort(o.input, o.output,
                       o.durationUs < 0 ? restMs : std::min<long long>(restMs, o.durationUs / 1000),
                       "reframed");
    }
    // Only a successful run prints the output name on standard output; every message above goes to
    // standard error.
    std::printf("%s\n", o.output.c_str());
    return kExitOk;
}
