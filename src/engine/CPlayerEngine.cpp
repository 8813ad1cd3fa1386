// Construction, probing, opening and playback control of CPlayerEngine. The video callbacks and
// events live in CPlayerEngineVideo.cpp, the view and capture operations in CPlayerEngineView.cpp.
#include "engine/CPlayerEngine.h"

#include <QGuiApplication>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "base/Failure.h"
#include "base/Log.h"
#include "calibration/CalibrationReaders.h"
#include "calibration/RegularFile.h"
#include "calibration/StitchedFile.h"
#include "engine/CPlayerEngineDetail.h"
#include "engine/VideoColour.h"
#include "engine/VlcLibraries.h"
#include "render/CGlOffscreenSurface.h"
#include "render/CShapeModel.h"

extern "C" {
#include <libavutil/log.h>
}

using orbi::base::Fail;

namespace {

constexpr const char* kNoOpenGl2 =
    "OpenGL 2.0 is not available, and playing without the panorama was declined.";

int DefaultGlProbe() {
    // A GL context needs the GUI application object, and its thread.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) {
        return 0;
    }
    COpenglRender probe(std::make_unique<CGlOffscreenSurface>(64, 64));
    return probe.GlMajor();
}

std::unique_ptr<COpenglRender> DefaultRenderer(const VideoWindowHandle& window,
                                               const RenderCallbacks& callbacks) {
    if (!window.window) {
        return nullptr; // nothing to draw on
    }
    auto renderer = std::make_unique<COpenglRender>(window, callbacks);
    // A software rasteriser spends less on a still view's picture looked up on the CPU than on
    // shading the mesh; a hardware one keeps the mesh.
    renderer->SetViewMapUse(ViewMapUse::SoftwareGl);
    return renderer;
}

} // namespace

CPlayerEngine::CPlayerEngine(EngineEnvironment environment)
    : env_(std::move(environment)), fn_(env_.functions ? *env_.functions : VlcLibraries::Process().Table()),
      mediaInfoLibrary_(env_.mediaInfo ? *env_.mediaInfo : MediaInfoLibrary::Process()), recorder_(fn_) {
    (void)mediaInfoLibrary_.Bind(); // a missing library leaves sizes at 0 and a fallback report
    mediaInfo_ = std::make_unique<MediaInfoObject>(mediaInfoLibrary_);
    if (!env_.makeRenderer) {
        env_.makeRenderer = DefaultRenderer;
    }
    // The process locale is left alone: every conversion here is locale-free, and a changed
    // numeric locale would alter the decimal point of libVLC options.
    (void)mediaInfoLibrary_.SetOption("CharSet", "");
    (void)mediaInfoLibrary_.SetOption("LineSeparator", "\n");
    probedGlMajor_ = env_.probeGlMajor ? env_.probeGlMajor() : DefaultGlProbe();
}

CPlayerEngine::~CPlayerEngine() {
    CloseEngine();
}

void CPlayerEngine::SetEventSink(EngineEventSink sink) {
    std::lock_guard<std::mutex> lock(sinkMutex_);
    sink_ = std::move(sink);
}

bool CPlayerEngine::Require(bool present, const char* symbol, const char* operation) {
    if (present) {
        return true;
    }
    lastError_ =
        std::string(operation) + " is not available: the media library lacks the function " + symbol + ".";
    if (reportedMissing_.insert(symbol).second) {
        orbi::base::Log::printf(orbi::base::LogCategory::kEngine, orbi::base::LogLevel::Warning,
                                "missing symbol %s (needed by %s)", symbol, operation);
    }
    return false;
}

bool CPlayerEngine::EnsureInstance(const std::vector<std::string>& arguments) {
    if (instance_) {
        return true;
    }
    if (!ORBI_REQUIRE(libvlc_new, "Opening media") || !ORBI_REQUIRE(libvlc_release, "Opening media")) {
        return false;
    }
    std::vector<const char*> argv;
    for (const auto& a : arguments) {
        argv.push_back(a.c_str());
    }
    instance_ = fn_.libvlc_new(static_cast<int>(argv.size()), argv.empty() ? nullptr : argv.data());
    if (!instance_) {
        return Fail(lastError_, "libVLC could not be started.", false);
    }
    if (fn_.libvlc_log_set) {
        fn_.libvlc_log_set(instance_, &CPlayerEngine::OnLibraryLog, this);
    }
    return true;
}

std::vector<std::string> CPlayerEngine::DisplayInstanceArguments() const {
    // Frames go through the memory callbacks in software, so hardware decoders (whose probing fails
    // on machines without one, each failure starting and dropping an output) are not asked for;
    // the file name is shown by the window's caption, not blended into every 4K picture.
    // libVLC's on-screen texts and the snapshot's preview would be painted into the decoded picture
    // too, which the renderer wraps onto the sphere: a flash of garbage somewhere in the view.
    std::vector<std::string> arguments = {"--avcodec-hw=none", "--no-video-title-show", "--no-osd",
                                          "--no-snapshot-preview"};
    // One decoder thread per core instead of libVLC's one more than the cores: the software
    // rasteriser's threads draw the view on the same cores, and on a 2-core machine the extra
    // decoder thread left them late (about 15% fewer pictures shown at the same CPU time).
    if (const unsigned cores = std::thread::hardware_concurrency(); cores > 0) {
        arguments.push_back("--avcodec-threads=" + std::to_string(cores));
    }
    bool audioChosen = false;
    for (const auto& a : env_.instanceArguments) {
        audioChosen = audioChosen || a.rfind("--aout", 0) == 0 || a == "--no-audio";
    }
    // Without any sound device libVLC retries the output for every audio block, each time failing
    // with a screenful of messages; with no audio at all the video keeps its own clock.
    if (!audioChosen && !SoundDeviceLikely()) {
        arguments.push_back("--no-audio");
    }
    arguments.insert(arguments.end(), env_.instanceArguments.begin(), env_.instanceArguments.end());
    return arguments;
}

namespace {
bool PathExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}
} // namespace

bool CPlayerEngine::SoundDeviceLikely() {
    if (std::getenv("PULSE_SERVER") != nullptr) {
        return true;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string run = runtime && *runtime ? runtime : "/run/user/" + std::to_string(getuid());
    if (PathExists(run + "/pulse/native") || PathExists(run + "/pipewire-0") ||
        PathExists("/run/pulse/native")) {
        return true;
    }
    // ALSA lists its cards here; "--- no soundcards ---" or no file means none.
    FILE* cards = std::fopen("/proc/asound/cards", "r");
    if (!cards) {
        return false;
    }
    char line[256];
    bool any = false;
    while (std::fgets(line, sizeof line, cards)) {
        if (std::strstr(line, "no soundcards") == nullptr && std::strchr(line, '[') != nullptr) {
            any = true;
        }
    }
    std::fclose(cards);
    return any;
}

void CPlayerEngine::OnLibraryLog(void* data, int level, const libvlc_log_t*, const char* format,
                                 va_list args) {
    using orbi::base::Log;
    using orbi::base::LogLevel;
    namespace LogCategory = orbi::base::LogCategory;
    auto* engine = static_cast<CPlayerEngine*>(data);
    if (!engine || !format) {
        return;
    }
    // libVLC's errors are kept (a few) whether or not the log is on: a stream that fails says why
    // with them. Its messages join the engine's log: off unless asked for, and even then only
    // errors unless everything is asked for (--verbose). A failing device is retried for every
    // block, so each distinct error is passed on once.
    const bool error = level >= LIBVLC_ERROR;
    const bool logging = Log::enabled(LogCategory::kEngine);
    if (!error && (!logging || !engine->env_.verboseLibraryLog)) {
        return;
    }
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    if (error) {
        std::lock_guard<std::mutex> lock(engine->logMutex_);
        auto& kept = engine->libraryErrors_;
        if (kept.empty() || kept.back() != text) {
            if (kept.size() >= 4) {
                kept.erase(kept.begin());
            }
            kept.emplace_back(text);
        }
        if (!logging || engine->loggedErrors_.size() > 256 || !engine->loggedErrors_.insert(text).second) {
            return;
        }
    }
    const LogLevel ours =
        error ? LogLevel::Warning : (level >= LIBVLC_WARNING ? LogLevel::Info : LogLevel::Debug);
    Log::printf(LogCategory::kEngine, ours, "libVLC: %s", text);
}

namespace {
void OnLibavLog(void* object, int level, const char* format, va_list args) {
    namespace LogCategory = orbi::base::LogCategory;
    if (level > AV_LOG_WARNING || !orbi::base::Log::enabled(LogCategory::kEngine)) {
        return;
    }
    char line[1024];
    int prefix = 1;
    av_log_format_line(object, level, format, args, line, sizeof line, &prefix);
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    if (!text.empty()) {
        orbi::base::Log::printf(LogCategory::kEngine,
                                level <= AV_LOG_ERROR ? orbi::base::LogLevel::Warning
                                                      : orbi::base::LogLevel::Info,
                                "FFmpeg: %s", text.c_str());
    }
}
} // namespace

void CPlayerEngine::RouteLibavLog() {
    av_log_set_callback(&OnLibavLog);
}

std::vector<std::string> CPlayerEngine::LibraryErrors() const {
    std::lock_guard<std::mutex> lock(logMutex_);
    return libraryErrors_;
}

std::string CPlayerEngine::PlaybackFailure() const {
    if (!player_) {
        return {};
    }
    const std::vector<std::string> errors = LibraryErrors();
    const std::string said = errors.empty() ? std::string() : errors.back();
    const bool noPicture = statFrames_.load() == framesAtOpen_;
    if (playerFailed_ || noPicture) {
        if (!said.empty()) {
            return said;
        }
        return playerFailed_ ? "libVLC reported an error without saying which."
                             : "it ended before showing a picture.";
    }
    const int64_t duration = Duration();
    // How far it got: libVLC's position and time are not kept up to date for every stream, so
    // the time it played (from where it was sought to) counts too.
    int64_t reached = std::max<int64_t>(furthestTimeMs_.load(), duration * furthestPermille_.load() / 1000);
    reached = std::max(reached, PlayedFromMs());
    const int permille =
        duration > 0 ? static_cast<int>(std::min<int64_t>(1000, reached * 1000 / duration)) : 0;
    // A stream that played 90 % of a known length ended; one that stopped short of that lost its
    // connection or its data.
    if (duration > 0 && permille < 900) {
        std::string why = "it stopped after " + std::to_string(permille / 10) + " % of its length";
        return said.empty() ? why + "." : why + " (" + said + ").";
    }
    return {};
}

void CPlayerEngine::EnsureRenderer() {
    if (!renderer_ && env_.makeRenderer) {
        renderer_ = env_.makeRenderer(window_, owner_.renderCallbacks);
        if (renderer_) {
            renderer_->SetStitchRotation(stitchRotation_);
        }
    }
}

int CPlayerEngine::RendererGlMajor() const {
    return renderer_ ? renderer_->GlMajor() : 0;
}

void CPlayerEngine::ReleasePlayer() {
    if (!player_) {
        recorder_.Stop();
        return;
    }
    EndRecording(); // a recording ends with the input it copies (its span needs the player's time)
    // Stopping first makes the output's cleanup run before the player goes away.
    if (fn_.libvlc_media_player_stop) {
        fn_.libvlc_media_player_stop(player_);
    }
    if (fn_.libvlc_media_player_release) {
        fn_.libvlc_media_player_release(player_);
    }
    player_ = nullptr;
}

bool CPlayerEngine::RequirePlayerFunctions(PlayerSource source, const char* operation) {
    const bool haveNew = source == PlayerSource::Location ? ORBI_REQUIRE(libvlc_media_new_location, operation)
                                                          : ORBI_REQUIRE(libvlc_media_new_path, operation);
    return haveNew && ORBI_REQUIRE(libvlc_media_player_new_from_media, operation) &&
           ORBI_REQUIRE(libvlc_media_release, operation) &&
           ORBI_REQUIRE(libvlc_media_player_event_manager, operation) &&
           ORBI_REQUIRE(libvlc_event_attach, operation);
}

bool CPlayerEngine::CreatePlayer(const PlayerRequest& request) {
    const bool location = request.source == PlayerSource::Location;
    const char* text = request.text.c_str();
    libvlc_media_t* media = location ? fn_.libvlc_media_new_location(instance_, text)
                                     : fn_.libvlc_media_new_path(instance_, text);
    if (!media) {
        return Fail(lastError_, std::string("libVLC could not open ") + request.what + ".", false);
    }
    if (request.options != nullptr && fn_.libvlc_media_add_option) {
        for (const std::string& option : *request.options) {
            fn_.libvlc_media_add_option(media, option.c_str());
        }
    }
    // The old player goes first: its event thread may still ask the stored media for its duration.
    ReleasePlayer();
    ReleaseMedia();
    DropSubtitles();
    // Kept for a stream too: its options are set before play and the statistics read it.
    media_ = media;
    {
        std::lock_guard<std::mutex> lock(logMutex_);
        libraryErrors_.clear();
    }
    playerFailed_ = false;
    furthestPermille_ = 0;
    furthestTimeMs_ = 0;
    playedBaseMs_ = 0;
    playedMs_ = 0;
    framesAtOpen_ = statFrames_.load();
    player_ = fn_.libvlc_media_player_new_from_media(media_);
    if (!player_) {
        return Fail(lastError_, std::string("libVLC could not create a player for ") + request.what + ".",
                    false);
    }
    sourcePath_ = request.text;
    sourceIsLocation_ = location;
    return true;
}

void CPlayerEngine::ReleaseMedia() {
    if (media_ && fn_.libvlc_media_release) {
        fn_.libvlc_media_release(media_);
    }
    media_ = nullptr;
}

const float* CPlayerEngine::LensTableA() const {
    return lens_ && lens_->a ? lens_->a->data() : nullptr;
}
const float* CPlayerEngine::LensTableB() const {
    return lens_ && lens_->b ? lens_->b->data() : nullptr;
}

int CPlayerEngine::ProbeMedia(bool photo, const std::string& path) {
    lastError_.clear();
    lastFailureIsDamage_ = false;
    // A FIFO or a device would block the readers below; a directory is no media.
    if (std::string reason; orbi::RegularFile::Check(path, &reason) != orbi::RegularFile::Status::Ok) {
        lastError_ = reason;
        cameraType_ = 0;
        mediaWidth_ = mediaHeight_ = 0;
        return kProbeNotTwoToOne;
    }
    int type = orbi::ReadCameraType(path);
    // A stitched panorama keeps the record of the camera it came from; its pixels are no longer
    // fisheye pictures, so it is shown as an ordinary equirectangular source.
    if ((type == 1 || type == 2) &&
        (photo ? orbi::IsEquirectangularPanoramaJpeg(path) : orbi::IsStitchedFile(path) == 1)) {
        type = 0;
    }
    cameraType_ = type;
    const MediaPixelSize size = mediaInfoLibrary_.ReadSize(path, photo);
    mediaWidth_ = size.width;
    mediaHeight_ = size.height;
    videoMatrix_ = size.matrixCoefficients;
    videoRange_ = size.colourRange;
    viewMode_ = cameraType_ == 1 ? 3 : 2;
    const bool camera = cameraType_ == 1 || cameraType_ == 2;
    if (!size.damage.empty() ||
        (camera && mediaInfoLibrary_.IsBound() && (mediaWidth_ <= 0 || mediaHeight_ <= 0))) {
        // A camera record says nothing about a frame that cannot be read (and 0 x 0 would even pass
        // as twice as wide as high); an ordinary file without a size is refused below as before.
        lastError_ =
            size.damage.empty() ? "The frame size cannot be read." : "The file is damaged: " + size.damage;
        lastFailureIsDamage_ = true;
        return kProbeNotTwoToOne;
    }
    if (cameraType_ == 1 || cameraType_ == 2) {
        if (!lens_) {
            lens_.reset(new (std::nothrow) LensTables());
        }
        if (lens_ && !lens_->a) {
            lens_->a.reset(new (std::nothrow) orbi::LensTable());
        }
        if (lens_ && !lens_->b) {
            lens_->b.reset(new (std::nothrow) orbi::LensTable());
        }
        if (!lens_ || !lens_->a || !lens_->b) {
            return Fail(lastError_, "Not enough memory for the lens tables.", kProbeNoMemory);
        }
        const orbi::Carrier carrier = photo ? orbi::Carrier::Jpeg : orbi::Carrier::Mp4;
        const int code = cameraType_ == 1
                             ? orbi::ReadSingleFisheyeParams(carrier, path, mediaWidth_, mediaHeight_,
                                                             *lens_->a, lens_->circle)
                             : orbi::ReadDoubleFisheyeParams(carrier, path, mediaWidth_, mediaHeight_,
                                                             *lens_->a, *lens_->b);
        return code >= 1000 ? code : 0;
    }
    if (!mediaInfoLibrary_.IsBound()) {
        lastError_ = "The picture size cannot be read: " + mediaInfoLibrary_.BindError();
    }
    // No size (unreadable file, no MediaInfo) is not a 2:1 picture either.
    return (mediaHeight_ > 0 && mediaWidth_ == 2 * mediaHeight_) ? 0 : kProbeNotTwoToOne;
}

int CPlayerEngine::OpenMediaFile(const std::string& path, bool photo) {
    lastError_.clear();
    lastFailureIsDamage_ = false;
    if (!EnsureInstance(DisplayInstanceArguments())) {
        state_ = EngineState::None;
        return 0;
    }
    if (state_ != EngineState::None && owner_.endNotice) {
        owner_.endNotice(*this);
    }
    if (photoShown_) {
        photoShown_ = false;
        if (renderer_) {
            renderer_->ReleaseShaders();
        }
    }
    if (photo) {
        return OpenPicture(path);
    }
    if (!RequirePlayerFunctions(PlayerSource::File, "Opening a video") ||
        !ORBI_REQUIRE(libvlc_media_player_release, "Opening a video") ||
        !CreatePlayer({path, PlayerSource::File, "the file"})) {
        return 0;
    }
    EnsureRenderer();
    const bool panorama = RendererGlMajor() >= 2 || (!renderer_ && env_.frameCallbacksWithoutRenderer);
    if (panorama) {
        if (!ORBI_REQUIRE(libvlc_video_set_format_callbacks, "Playing panoramic video") ||
            !ORBI_REQUIRE(libvlc_video_set_callbacks, "Playing panoramic video")) {
            return 0;
        }
        dragPending_ = false;
        flingPending_ = false;
        videoColour_ = VideoColourFromInfo(videoMatrix_, videoRange_, mediaHeight_);
        if (renderer_) {
            renderer_->SetupMeshes(cameraType_, mediaWidth_, mediaHeight_, LensTableA(), LensTableB());
            renderer_->SetSourceIsVideo(true);
            ApplyModeAfterOpen();
        }
        InstallFrameCallbacks();
        // Subtitles are drawn over the view (SetSubtitleFile); libVLC must not paint a file it
        // finds beside the video into the panorama's texture.
        if (fn_.libvlc_media_add_option) {
            fn_.libvlc_media_add_option(media_, ":no-sub-autodetect-file");
        }
    } else {
        if (!owner_.askPlayWithoutPanorama || !owner_.askPlayWithoutPanorama()) {
            return Fail(lastError_, kNoOpenGl2, 0); // the player stays created, the state unchanged
        }
        if (!ORBI_REQUIRE(libvlc_media_player_set_xwindow, "Playing video")) {
            return 0;
        }
        fn_.libvlc_media_player_set_xwindow(player_, static_cast<uint32_t>(window_.xid));
    }
    AttachEvents(true);
    (void)mediaInfo_->Open(path); // the report then describes this file
    rotation_ = 0;
    state_ = EngineState::Opened;
    return 1;
}

int CPlayerEngine::OpenPicture(const std::string& path) {
    orbi::base::Log::printf(orbi::base::LogCategory::kEngine, orbi::base::LogLevel::Debug,
                            "open a picture: %s", path.c_str());
    EnsureRenderer();
    photoShown_ = true;
    if (RendererGlMajor() >= 2) {
        if (owner_.focusVideoWindow) {
            owner_.focusVideoWindow();
        }
        renderer_->SetupMeshes(cameraType_, mediaWidth_, mediaHeight_, LensTableA(), LensTableB());
        const int init = renderer_->InitShaders();
        if (init != 0) {
            orbi::base::Log::printf(orbi::base::LogCategory::kEngine, orbi::base::LogLevel::Warning,
                                    "InitShaders returned %d", init);
        }
        ApplyModeAfterOpen();
        ClearPending();
        renderer_->SetSourceIsVideo(false);
        if (renderer_->LoadPicture(path.c_str()) != 0) {
            lastFailureIsDamage_ = true; // cut short, or a header no picture can match
            return Fail(lastError_, "The picture could not be decoded.", 0);
        }
        return 1;
    }
    if (!owner_.askPlayWithoutPanorama || !owner_.askPlayWithoutPanorama()) {
        return Fail(lastError_, kNoOpenGl2, 0);
    }
    if (owner_.loadFallbackPicture && owner_.loadFallbackPicture(path)) {
        fallbackShown_ = true; // a picture that fails to load keeps the previous one
    }
    return 1;
}

int CPlayerEngine::OpenMediaLocation(const std::string& location) {
    lastError_.clear();
    if (!EnsureInstance(DisplayInstanceArguments())) {
        state_ = EngineState::None;
        return 0;
    }
    if (state_ != EngineState::None) {
        Stop();
    }
    if (!RequirePlayerFunctions(PlayerSource::Location, "Opening a network stream") ||
        !ORBI_REQUIRE(libvlc_media_player_set_xwindow, "Opening a network stream") ||
        !CreatePlayer({location, PlayerSource::Location, "the location"})) {
        return 0;
    }
    // A stream's size is known only once its first picture is decoded, so it goes through the
    // renderer like a file: flat at first, and the owner offers the panorama views when the size
    // turns out to be 2:1 (OutputWidth/OutputHeight).
    EnsureRenderer();
    cameraType_ = 0;
    mediaWidth_ = 0;
    mediaHeight_ = 0;
    outputWidth_ = 0;
    outputHeight_ = 0;
    if (RendererGlMajor() >= 2 && fn_.libvlc_video_set_format_callbacks && fn_.libvlc_video_set_callbacks) {
        dragPending_ = false;
        flingPending_ = false;
        viewMode_ = kModeFlat;
        // The equirectangular meshes do not depend on the picture's size; building them for a
        // nominal 2:1 size and then forgetting the size lets the texture take whatever arrives.
        renderer_->SetupMeshes(cameraType_, 2, 1, nullptr, nullptr);
        renderer_->SetupMeshes(cameraType_, 0, 0, nullptr, nullptr);
        renderer_->SetSourceIsVideo(true);
        ApplyModeAfterOpen();
        InstallFrameCallbacks();
        if (fn_.libvlc_media_add_option) {
            fn_.libvlc_media_add_option(media_, ":no-sub-autodetect-file");
        }
    } else {
        fn_.libvlc_media_player_set_xwindow(player_, static_cast<uint32_t>(window_.xid));
    }
    AttachEvents(true);
    rotation_ = 0;
    state_ = EngineState::Opened;
    return 1;
}

SurfaceSize CPlayerEngine::LearnStreamSize() {
    if (!player_ || !sourceIsLocation_ || outputWidth_.load() <= 0 || !fn_.libvlc_video_get_size) {
        return {};
    }
    unsigned width = 0;
    unsigned height = 0;
    if (fn_.libvlc_video_get_size(player_, 0, &width, &height) != 0 || width == 0 || height == 0) {
        return {};
    }
    mediaWidth_ = static_cast<int>(width);
    mediaHeight_ = static_cast<int>(height);
    if (renderer_) {
        renderer_->SetContentSize(mediaWidth_, mediaHeight_);
    }
    return {mediaWidth_, mediaHeight_};
}

int CPlayerEngine::OpenForTranscoding(const std::string& path, const std::string& soutOption,
                                      const std::vector<std::string>& mediaOptions) {
    lastError_.clear();
    if (!EnsureInstance({"--no-ignore-config", "--media-library", soutOption})) {
        state_ = EngineState::None;
        return 0;
    }
    if (state_ != EngineState::None) {
        Stop();
    }
    if (!RequirePlayerFunctions(PlayerSource::File, "Transcoding") ||
        !ORBI_REQUIRE(libvlc_media_player_set_xwindow, "Transcoding")) {
        return 0;
    }
    // Stock libVLC 3 players do not take the stream output from the instance's arguments, and a
    // kept instance would carry the previous job's chain: the chain goes onto the medium too.
    std::vector<std::string> options;
    if (soutOption.rfind("--", 0) == 0) {
        options.push_back(":" + soutOption.substr(2));
    }
    options.insert(options.end(), mediaOptions.begin(), mediaOptions.end());
    if (!CreatePlayer({path, PlayerSource::File, "the file to transcode", &options})) {
        std::string why = lastError_;
        CloseEngine(); // the transcoding instance is not kept half-made
        return Fail(lastError_, std::move(why), 0);
    }
    fn_.libvlc_media_player_set_xwindow(player_, static_cast<uint32_t>(window_.xid));
    AttachEvents(true);
    (void)mediaInfo_->Open(path);
    rotation_ = 0;
    state_ = EngineState::Opened;
    return 1;
}

void CPlayerEngine::Play() {
    if (state_ == EngineState::None || !player_) {
        return;
    }
    if (!ORBI_REQUIRE(libvlc_media_player_play, "Play")) {
        return;
    }
    fn_.libvlc_media_player_play(player_);
    if (state_ != EngineState::Playing) {
        playingSince_ = std::chrono::steady_clock::now();
    }
    state_ = EngineState::Playing;
    SampleClock();
    if (owner_.focusVideoWindow) {
        owner_.focusVideoWindow();
    }
}

void CPlayerEngine::Pause() {
    if (state_ == EngineState::None) {
        return;
    }
    if (player_ && ORBI_REQUIRE(libvlc_media_player_pause, "Pause")) {
        fn_.libvlc_media_player_pause(player_);
        playedMs_ = PlayedFromMs() - playedBaseMs_;
        state_ = EngineState::Paused;
        SampleClock();
    }
    if (owner_.focusVideoWindow) {
        owner_.focusVideoWindow();
    }
}

void CPlayerEngine::Stop() {
    ResetView();
    if (state_ == EngineState::None || !player_) {
        return;
    }
    ReleasePlayer();
    state_ = EngineState::Stopped;
    firstRecordPending_ = 1;
}

void CPlayerEngine::CloseEngine() {
    ReleasePlayer();
    ReleaseMedia();
    if (instance_ && fn_.libvlc_release) {
        fn_.libvlc_release(instance_);
    }
    instance_ = nullptr;
    state_ = EngineState::None;
    if (renderer_) {
        if (photoShown_) {
            renderer_->ReleaseShaders();
        }
        renderer_.reset();
    }
    photoShown_ = false;
    lens_.reset();
    fallbackShown_ = false;
}

void CPlayerEngine::SetVolume(int slider) {
    if (state_ == EngineState::None || !player_ || !ORBI_REQUIRE(libvlc_audio_set_volume, "Volume")) {
        return;
    }
    const int clamped = slider < 0 ? 0 : (slider > 80 ? 80 : slider);
    fn_.libvlc_audio_set_volume(player_, static_cast<int>(static_cast<double>(clamped) * 1.25));
}

void CPlayerEngine::Seek(int percent) {
    if (!player_ || !ORBI_REQUIRE(libvlc_media_player_set_position, "Seeking")) {
        return;
    }
    const int clamped = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    if (recording_ && (recordSpan_ || recordLive_)) {
        EndRecording(); // a jump would make the span meaningless
        recording_ = 0;
    }
    fn_.libvlc_media_player_set_position(player_, static_cast<float>(clamped / 100.0));
    playedBaseMs_ = Duration() * clamped / 100;
    playedMs_ = 0;
    playingSince_ = std::chrono::steady_clock::now();
}

int64_t CPlayerEngine::PlayedFromMs() const {
    int64_t ms = playedBaseMs_ + playedMs_;
    if (state_ == EngineState::Playing) {
        ms += std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                    playingSince_)
                  .count();
    }
    return ms;
}

int CPlayerEngine::IsPlaying() const {
    return player_ && fn_.libvlc_media_player_is_playing ? fn_.libvlc_media_player_is_playing(player_) : 0;
}

int64_t CPlayerEngine::Duration() const {
    if (!player_) {
        return 0;
    }
    if (fn_.libvlc_media_player_get_length) {
        (void)fn_.libvlc_media_player_get_length(player_);
    }
    return media_ && fn_.libvlc_media_get_duration ? fn_.libvlc_media_get_duration(media_) : 0;
}

int64_t CPlayerEngine::Time() const {
    const int64_t ms =
        player_ && fn_.libvlc_media_player_get_time ? fn_.libvlc_media_player_get_time(player_) : 0;
    if (ms > furthestTimeMs_.load()) {
        furthestTimeMs_ = ms;
    }
    return ms;
}

void CPlayerEngine::Mute(int on) {
    if (state_ != EngineState::None && player_ && ORBI_REQUIRE(libvlc_audio_set_mute, "Mute")) {
        fn_.libvlc_audio_set_mute(player_, on ? 1 : 0);
    }
}

void CPlayerEngine::NextFrame() {
    if (player_ && ORBI_REQUIRE(libvlc_media_player_next_frame, "Next frame")) {
        fn_.libvlc_media_player_next_frame(player_);
        // libVLC pauses to step; the state says so, or the next play toggle would pause again.
        if (state_ == EngineState::Playing) {
            state_ = EngineState::Paused;
        }
    }
}

void CPlayerEngine::SetSubtitleFile(const std::string& path) {
    lastError_.clear();
    if (!player_) {
        return;
    }
    if (renderer_ && RendererGlMajor() >= 2 && !photoShown_) {
        auto track = std::make_shared<SubtitleTrack>();
        if (!track->Load(path, &lastError_)) {
            return;
        }
        subtitles_ = track;
        SampleClock();
        renderer_->SetOverlaySource([this, track](int width, int height, ScreenOverlay& out) {
            track->Render(SubtitleClockMs(), width, height, out);
        });
        return;
    }
    if (ORBI_REQUIRE(libvlc_video_set_subtitle_file, "Subtitles")) {
        fn_.libvlc_video_set_subtitle_file(player_, path.c_str());
    }
}

void CPlayerEngine::DropSubtitles() {
    subtitles_.reset();
    if (renderer_) {
        renderer_->SetOverlaySource({});
    }
}

void CPlayerEngine::SampleClock() {
    const int64_t raw = Time();
    const bool running = state_ == EngineState::Playing;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(clockMutex_);
    if (raw != clockRawMs_ || running != clockRunning_) {
        clockRawMs_ = raw;
        clockAnchorMs_ = raw;
        clockAnchorAt_ = now;
    }
    clockRunning_ = running;
}

int64_t CPlayerEngine::SubtitleClockMs() const {
    std::lock_guard<std::mutex> lock(clockMutex_);
    if (!clockRunning_) {
        return clockAnchorMs_;
    }
    const auto ahead = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - clockAnchorAt_)
                           .count();
    return clockAnchorMs_ + std::min<int64_t>(ahead, 2000); // never run far past a stalled clock
}

void CPlayerEngine::RefreshMediaInfoLines() {
    mediaInfoLines_ = MediaInfoLibrary::SplitReport(mediaInfo_->Report());
}

bool CPlayerEngine::ConverterAvailable() const {
    return fn_.synth_trans && fn_.stop_transcoding && fn_.setposition_callback;
}

int CPlayerEngine::SynthTrans(int argc, char** argv, int rotation, int reserved, int highQuality) {
    if (!ORBI_REQUIRE(synth_trans, "Stitching")) {
        return kConverterUnavailable;
    }
    return fn_.synth_trans(argc, argv, rotation, reserved, highQuality);
}

void CPlayerEngine::StopTranscoding() {
    if (ORBI_REQUIRE(stop_transcoding, "Stopping a stitch")) {
        fn_.stop_transcoding();
    }
}

void CPlayerEngine::SetPositionCallback(ConvertPositionCallback callback, void* user) {
    if (ORBI_REQUIRE(setposition_callback, "Stitching progress")) {
        fn_.setposition_callback(callback, user);
    }
}

std::string CPlayerEngine::ConverterLastError() const {
    // Optional export: a library without it simply has no reason to give.
    if (!fn_.convert_last_error) {
        return {};
    }
    const int length = fn_.convert_last_error(nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::string reason(static_cast<size_t>(length) + 1, '\0');
    const int copied = fn_.convert_last_error(reason.data(), static_cast<int>(reason.size()));
    reason.resize(static_cast<size_t>(std::clamp(copied, 0, length)));
    return reason;
}

FrameStats CPlayerEngine::Stats() const {
    return {statOutputs_.load(), statCleanups_.load(), statFrames_.load(), statAllocations_.load()};
}
