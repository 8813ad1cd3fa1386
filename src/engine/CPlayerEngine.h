#pragma once
// CPlayerEngine: the one class through which the program plays media. Each window that plays or
// processes media owns one. It binds libVLC, libVLC-core and the converter library at run time
// (a VlcFunctionTable), probes files (camera type, pixel size, lens tables), opens local files,
// network locations and transcoding sources, controls playback, hands decoded frames to the
// panorama renderer and reports libVLC's events to its owner.
//
// The engine has no windows. What it needs from its owner comes through EngineOwner (the video
// window handle, the synchronous end notice before a new open, the "play without panorama?"
// question, focus, the window size, the fallback-picture painter).
//
// Threads
// - Every public operation runs on the owner's user-interface thread.
// - The event sink is called on libVLC's event thread. It must only post (never block on the
//   user-interface thread, never call back into the engine's operations).
// - The video callbacks (format, cleanup, display and the renderer's InitShaders, DrawFrame,
//   ReleaseShaders) run on libVLC's video output thread; lock and unlock on the thread that
//   produces the picture. The FrameObserver hooks run there too. The renderer's RenderCallbacks
//   (render tick, screenshot saved) are called on the drawing thread and must only post.
// - Pictures are drawn on the user-interface thread: OpenMediaFile(photo) initialises the
//   renderer's GL state there, and the owner calls RenderTick (every 25 ms) to draw.
// - Video: the owner turns each render-tick callback into a posted message and calls RenderTick
//   on the user-interface thread, which applies the pending zoom, drag and fling.
// - The pending view changes are written and consumed on the user-interface thread; RenderTick
//   changes the current mesh's camera values, which the drawing thread reads without a lock
//   (independent relaxed 32-bit values).
//
// Errors: operations that cannot run because a library or a symbol is missing refuse (return 0 or
// do nothing) and leave a sentence in LastError() that the UI can show; the missing symbol is
// logged once per engine to standard error. Nothing is ever called through a null pointer.
//
// Strings are UTF-8 throughout (paths, locations, options).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/MediaInfoLibrary.h"
#include "engine/MediaInfoObject.h"
#include "engine/SubtitleTrack.h"
#include "engine/VlcFunctionTable.h"
#include "engine/VlcRecorder.h"
#include "render/CGlSurface.h"
#include "render/COpenglRender.h"
#include "render/VideoWindowHandle.h"
#include "render/VoutFrameBuffer.h"

namespace orbi {
struct SingleFisheyeCircle;
}

enum class EngineState : int { None = 0, Opened = 1, Playing = 2, Paused = 3, Stopped = 4 };

enum class EngineEvent : int { EndReached = 1258, Paused = 1259, Playing = 1260, PositionChanged = 1261 };

class CPlayerEngine;

// (engine, code, a, b): Playing carries b = low 32 bits of the duration in ms; PositionChanged
// carries a = position x 100 truncated (0..100); the others carry 0, 0. Event thread.
using EngineEventSink = std::function<void(CPlayerEngine& engine, EngineEvent code, int a, int b)>;

// What the owning window provides. All hooks except renderCallbacks run on the user-interface
// thread; any of them may be empty.
struct EngineOwner {
    // The synchronous end notice (UM_ENGINE_NOTIFY, EndReached, origin 0) sent before a new file is
    // opened while something is open; the owner is expected to Stop() the engine.
    std::function<void(CPlayerEngine&)> endNotice;
    // "The driver of Video Card does not support OpenGL2.0. Do you want to play as non-panoramic
    // video?" (OK/Cancel, empty caption). True for OK. Empty hook: Cancel.
    std::function<bool()> askPlayWithoutPanorama;
    std::function<void()> focusVideoWindow;
    // The video window's outer size in pixels (RenderTick's diagonal).
    std::function<SurfaceSize()> videoWindowSize;
    // Picture without OpenGL 2: load the file as the fallback picture (true when it loaded) and
    // paint it stretched onto the video window (source rectangle 0, 0, width, height).
    std::function<bool(const std::string& path)> loadFallbackPicture;
    std::function<void(int width, int height)> paintFallbackPicture;
    // Handed to every renderer the engine creates: called on the drawing thread, must only post.
    RenderCallbacks renderCallbacks;
};

// Test and benchmark hooks on the video output thread (set before opening; not changed while a
// video plays).
struct FrameObserver {
    std::function<void(const VoutFrameBuffer&)> format;  // after the record was set up
    std::function<void()> lock;                          // as libVLC asks for the buffer
    std::function<void(const VoutFrameBuffer&)> display; // after the renderer drew the frame
    std::function<void()> cleanup;                       // before the record is freed
};

using RendererFactory = std::function<std::unique_ptr<COpenglRender>(const VideoWindowHandle& window,
                                                                     const RenderCallbacks& callbacks)>;

// Where the engine gets its libraries and platform services. The defaults are the real ones.
struct EngineEnvironment {
    // Null: the process-wide binding of libvlc.so.5, libvlccore.so.9 and libconvert.so. The table
    // must outlive the engine.
    const VlcFunctionTable* functions = nullptr;
    // Null: the process-wide binding of libmediainfo.so.0.
    MediaInfoLibrary* mediaInfo = nullptr;
    // Null: COpenglRender on the video window. A factory may return null (no OpenGL available).
    RendererFactory makeRenderer;
    // The construction-time OpenGL probe. Null: a throw-away renderer on an offscreen surface when
    // a QGuiApplication exists on this thread, else 0.
    std::function<int()> probeGlMajor;
    // Arguments of display instances, after the engine's own (tests: "--no-audio", "--quiet"). Transcoding
    // instances get exactly their three arguments.
    std::vector<std::string> instanceArguments;
    // Without a renderer, still deliver video through the frame callbacks (records with a null
    // renderer: frames are decoded and counted, nothing is drawn). For tests and benchmarks.
    bool frameCallbacksWithoutRenderer = false;
    // libVLC's own messages, when the engine's log is on: false (default) passes on errors only,
    // each distinct one once; true passes on everything down to debug messages (--verbose).
    bool verboseLibraryLog = false;
    // Folder holding snapshots/ and records/. "": $XDG_DATA_HOME/orbivanta-player (default
    // ~/.local/share/orbivanta-player).
    std::string dataFolder;
    // UTC clock of the snapshot and recording names.
    std::function<std::chrono::system_clock::time_point()> clock;
};

struct FrameStats {
    uint64_t outputs = 0;           // format callbacks that set up a record
    uint64_t cleanups = 0;          // cleanup callbacks that freed a record
    uint64_t frames = 0;            // display callbacks
    uint64_t bufferAllocations = 0; // pixel buffers allocated (one per output)
};

class CPlayerEngine {
public:
    // Result of ProbeMedia when the lens tables cannot be allocated.
    static constexpr int kProbeNoMemory = -1;
    // Result of ProbeMedia for an ordinary file that is not 2:1 (or has no readable size).
    static constexpr int kProbeNotTwoToOne = 1;
    // Result of SynthTrans when the converter library or the export is missing.
    static constexpr int kConverterUnavailable = -1999;
    static constexpr int kLensTableBytes = 75296;

    explicit CPlayerEngine(EngineEnvironment environment = {});
    ~CPlayerEngine();
    CPlayerEngine(const CPlayerEngine&) = delete;
    CPlayerEngine& operator=(const CPlayerEngine&) = delete;

    // --- wiring (user-interface thread) ---
    // Set the owner before the first open: the renderer takes its renderCallbacks when it is made.
    void SetOwner(EngineOwner owner) { owner_ = std::move(owner); }
    void SetVideoWindow(const VideoWindowHandle& window) { window_ = window; }
    const VideoWindowHandle& VideoWindow() const { return window_; }
    // May be replaced at any time; a null sink drops events.
    void SetEventSink(EngineEventSink sink);
    void SetFrameObserver(FrameObserver observer) { observer_ = std::move(observer); }

    // --- probing and opening ---
    // 0 accepted; kProbeNoMemory; a calibration code >= 1000 (camera file whose lens tables cannot
    // be built); kProbeNotTwoToOne (ordinary file that is not 2:1, or any file without a frame size:
    // damaged files among them, see LastFailureIsDamage). Sets camera type, size, view
    // mode and lens tables. A JPEG whose XMP marks it an equirectangular panorama, or an MP4 with
    // the spherical-video box, is probed as an ordinary source whatever record it still carries.
    [[nodiscard]] int ProbeMedia(bool photo, const std::string& path);
    // 1 opened, 0 failed (LastError() says why). Video: frames go to the renderer through the
    // video callbacks; picture: drawn on this thread by RenderTick. ProbeMedia must run first.
    [[nodiscard]] int OpenMediaFile(const std::string& path, bool photo);
    // libVLC draws straight into the video window.
    [[nodiscard]] int OpenMediaLocation(const std::string& location);
    // The first instance of the engine is created with "--no-ignore-config", "--media-library" and
    // `soutOption`; an existing instance is kept whatever its options. The chain (as ":sout=...")
    // and `mediaOptions` (such as ":sub-file=<path>") are also set on the medium.
    [[nodiscard]] int OpenForTranscoding(const std::string& path, const std::string& soutOption,
                                         const std::vector<std::string>& mediaOptions = {});

    // --- playback ---
    void Play();
    void Pause();
    void Stop();
    void CloseEngine();
    void SetVolume(int slider); // 0..80 -> libVLC 0..100
    void Seek(int percent);     // 0..100
    [[nodiscard]] int IsPlaying() const;
    [[nodiscard]] int64_t Duration() const; // ms, 0 without a player
    [[nodiscard]] int64_t Time() const;     // ms of the current position, 0 without a player
    void Mute(int on);
    void NextFrame();
    // Panoramic video: the file is read here and drawn over the view in screen space at the bottom
    // of the surface, timed by the player's clock (libVLC's own subtitle blending stays off, as it
    // would paint into the panorama's texture). Otherwise libVLC shows it. A file that cannot be
    // read leaves LastError() set and the subtitles shown before unchanged.
    void SetSubtitleFile(const std::string& path);
    // The subtitles drawn over the view (null: none).
    const SubtitleTrack* Subtitles() const { return subtitles_.get(); }
    // The media time the subtitles are drawn for now, in ms (any thread).
    [[nodiscard]] int64_t SubtitleClockMs() const;
    // 0, 90, 180, 270 degrees through libVLC's transform filter (0 removes it). With the non-stock
    // input-thread functions the running output is changed in place; on stock libVLC the filter is
    // set on the player and the medium re-opened at the current position (a new output starts:
    // cleanup, then format again). Needs an open medium.
    void SetVideoRotation(int angle);
    // The owner calls this when the playing notice reaches it (user-interface thread): a medium
    // re-opened while paused (stock rotation) is paused again once its new input plays.
    void PlayingNoticed();
    void TakeVideoSnapshot();
    // Recording covers the span between switching it on and off. A seekable source (a file, or a
    // location libVLC can seek in) is copied afterwards from the position at "on" to the position
    // at "off", so a pause or the copy's own speed cannot change its length; a live stream is copied
    // in real time from "on" until "off". Stopping playback or seeking ends a running recording.
    void ToggleRecording();
    // True from "on" until the recording ends (the mark of the caption bar).
    [[nodiscard]] bool RecordingActive() const { return recordSpan_ || (recordLive_ && recorder_.Active()); }
    // Milliseconds recorded so far (media time for a seekable source, wall time for a live one).
    [[nodiscard]] int64_t RecordingElapsedMs() const;
    // Releases a finished background copy; call now and then (the clock timer does).
    void PollRecording() { (void)recorder_.Poll(); }
    // Why the last finished copy failed, once ("" when it did not or was already taken).
    [[nodiscard]] std::string TakeRecordingError() { return recorder_.TakeFinishError(); }
    // True while a copy is still being written (also after "off", until the file is complete).
    [[nodiscard]] bool RecordingBusy() const { return recorder_.Active(); }
    // The file the last TakeVideoSnapshot / ToggleRecording start asked for ("" before any).
    const std::string& LastSnapshotPath() const { return lastSnapshotPath_; }
    const std::string& LastRecordingPath() const { return lastRecordingPath_; }
    // The folder holding snapshots/ and records/ (see EngineEnvironment::dataFolder).
    [[nodiscard]] std::string DataFolder() const;

    // Why the medium playing now did not play through, for the owner to say at its end: libVLC
    // reported an error, no picture was shown, or it stopped well before its known duration. ""
    // when it played (or nothing was opened). The reason carries libVLC's own last error where it
    // gave one. User-interface thread, before Stop() releases the player.
    [[nodiscard]] std::string PlaybackFailure() const;
    // libVLC's last error messages since the current player was made (newest last, at most a few).
    [[nodiscard]] std::vector<std::string> LibraryErrors() const;

    // --- view ---
    void ZoomStep(int step);
    void Drag(float dx, float dy);
    void Fling(float vx, float vy);
    void ResetView();
    void ApplyViewMode();
    void RenderTick();
    void SetViewMode(int mode) { viewMode_ = mode; }
    // The stitcher's rotation (0, 90, 180, 270) a camera file's picture is shown with, kept across
    // files and renderers.
    void SetStitchRotation(int degrees);
    int StitchRotation() const { return stitchRotation_; }
    int ViewMode() const { return viewMode_; }

    // --- media information ---
    void RefreshMediaInfoLines();
    const std::vector<std::string>& MediaInfoLines() const { return mediaInfoLines_; }

    // --- converter library (stitching and merge dialogs) ---
    [[nodiscard]] bool ConverterAvailable() const;
    [[nodiscard]] int SynthTrans(int argc, char** argv, int rotation, int reserved, int highQuality);
    void StopTranscoding();
    void SetPositionCallback(ConvertPositionCallback callback, void* user);
    // Why the last converter job failed, in the library's words; empty when it did not say (or an older
    // library has no such export). Call after the job has returned, on the thread that ran it or later.
    [[nodiscard]] std::string ConverterLastError() const;

    // --- state ---
    EngineState State() const { return state_; }
    int CameraType() const { return cameraType_; }
    int MediaWidth() const { return mediaWidth_; }
    // Size of the picture libVLC delivers now (0 before the first output); any thread.
    int OutputWidth() const { return outputWidth_.load(); }
    int OutputHeight() const { return outputHeight_.load(); }
    int MediaHeight() const { return mediaHeight_; }
    // A network stream's picture size as libVLC shows it, once its output runs ({0, 0} before). The
    // decoder's buffer (OutputWidth x OutputHeight) may hold a few lines more than the picture
    // (1280 x 642 for 1280 x 640); once the size is known the renderer shows just the picture and
    // MediaWidth/MediaHeight report it. User-interface thread.
    [[nodiscard]] SurfaceSize LearnStreamSize();
    int ProbedGlMajor() const { return probedGlMajor_; }
    bool PhotoShown() const { return photoShown_; }
    const float* LensTableA() const;
    const float* LensTableB() const;
    COpenglRender* Renderer() const { return renderer_.get(); }
    // The stored medium of the last local open (null before one), for diagnostics such as
    // libVLC's playback statistics. Owned by the engine; valid until the next open or close.
    libvlc_media_t* Media() const { return media_; }
    int Recording() const { return recording_; }
    int FirstRecordPending() const { return firstRecordPending_; }
    void SetFirstRecordPending(int pending) { firstRecordPending_ = pending; }
    float ZoomTarget() const { return zoomTarget_; }
    bool ZoomPending() const { return zoomPending_; }
    bool DragPending() const { return dragPending_; }
    bool FlingPending() const { return flingPending_; }
    const std::string& LastError() const { return lastError_; }
    // True when the last ProbeMedia or OpenMediaFile failed because the file itself is damaged (its
    // tables or frame size cannot be true, its picture cannot be decoded), not because of the
    // machine (OpenGL, libVLC, memory).
    bool LastFailureIsDamage() const { return lastFailureIsDamage_; }
    FrameStats Stats() const;

    // FFmpeg's own messages (its decoders inside libVLC print straight to standard error, such as
    // "get_buffer() failed" while an output closes) go to the engine's log instead: shown only when
    // that log is on, errors only unless everything is asked for. Process-wide; the player calls it
    // once at start.
    static void RouteLibavLog();

    // False when neither a sound server nor an ALSA card can be seen (libVLC then plays without
    // audio, unless the instance arguments choose an output).
    [[nodiscard]] static bool SoundDeviceLikely();

private:
    struct VoutRecord;
    struct LensTables;

    [[nodiscard]] bool Require(bool present, const char* symbol, const char* operation);
    [[nodiscard]] bool EnsureInstance(const std::vector<std::string>& arguments);
    enum class PlayerSource { File, Location };
    struct PlayerRequest {
        const std::string& text; // the path, or the location (URL)
        PlayerSource source;
        const char* what; // the source in messages: "the file", "the location", ...
        // Media options set before the player is made (":sout=...", ":sub-file=..."); may be null.
        const std::vector<std::string>* options = nullptr;
    };
    // The functions CreatePlayer calls; `operation` names the refused operation in LastError().
    [[nodiscard]] bool RequirePlayerFunctions(PlayerSource source, const char* operation);
    // The step every open shares: makes the media and a player on it in place of the previous
    // player, and records the source. False with LastError() set.
    [[nodiscard]] bool CreatePlayer(const PlayerRequest& request);
    // Options of display instances: the engine's own, then the environment's.
    std::vector<std::string> DisplayInstanceArguments() const;
    void EnsureRenderer();
    int RendererGlMajor() const;
    void ReleasePlayer();
    void ReleaseMedia();
    void AttachEvents(bool playingAndPaused);
    void InstallFrameCallbacks();
    void ApplyModeAfterOpen();
    void ClearPending();
    [[nodiscard]] std::string CaptureFolder(const char* sub);

    static void OnEvent(const libvlc_event_t* event, void* opaque);
    static void OnLibraryLog(void* data, int level, const libvlc_log_t* context, const char* format,
                             va_list args);
    mutable std::mutex logMutex_;
    std::set<std::string> loggedErrors_;
    std::vector<std::string> libraryErrors_; // the current player's, newest last (logMutex_)
    // Set on libVLC's error event; the frame count and the furthest position (per mille) the
    // current player reached, for PlaybackFailure.
    std::atomic<bool> playerFailed_{false};
    std::atomic<int> furthestPermille_{0};
    mutable std::atomic<int64_t> furthestTimeMs_{0};
    uint64_t framesAtOpen_ = 0;
    // Media time reached by playing: where it last started from (0 or the sought position) plus the
    // wall time played since, pauses left out. User-interface thread.
    int64_t playedBaseMs_ = 0;
    int64_t playedMs_ = 0;
    std::chrono::steady_clock::time_point playingSince_;
    [[nodiscard]] int64_t PlayedFromMs() const;
    static void OnPositionEvent(const libvlc_event_t* event, void* opaque);
    static unsigned OnFormat(void** opaque, char* chroma, unsigned* width, unsigned* height,
                             unsigned* pitches, unsigned* lines);
    static void OnCleanup(void* opaque);
    static void* OnLock(void* opaque, void** planes);
    static void OnUnlock(void* opaque, void* picture, void* const* planes);
    static void OnDisplay(void* opaque, void* picture);
    void Emit(EngineEvent code, int a, int b);
    // At the end of an output, when the engine's log is on: frames presented and libVLC's counts.
    void LogPlaybackReport(const VoutRecord& record);

    [[nodiscard]] int OpenPicture(const std::string& path);
    void RotateByAdapter(int angle);
    void RotateNative(int angle);

    EngineEnvironment env_;
    const VlcFunctionTable& fn_;
    MediaInfoLibrary& mediaInfoLibrary_;
    std::unique_ptr<MediaInfoObject> mediaInfo_;
    EngineOwner owner_;
    FrameObserver observer_;

    EngineState state_ = EngineState::None;
    std::vector<std::string> mediaInfoLines_;
    libvlc_instance_t* instance_ = nullptr;
    libvlc_media_player_t* player_ = nullptr;
    libvlc_media_t* media_ = nullptr;
    // What the current player plays, for the stock adapters that re-open it.
    std::string sourcePath_;
    bool sourceIsLocation_ = false;
    VideoWindowHandle window_;
    int probedGlMajor_ = 0;
    std::unique_ptr<COpenglRender> renderer_;
    bool rendererTried_ = false;
    float zoomTarget_ = 0.0f;
    bool zoomPending_ = false;
    float dragX_ = 0.0f, dragY_ = 0.0f;
    bool dragPending_ = false;
    float flingX_ = 0.0f, flingY_ = 0.0f;
    bool flingPending_ = false;
    bool photoShown_ = false;
    bool fallbackShown_ = false;
    int cameraType_ = 0;
    int mediaWidth_ = 0;
    int mediaHeight_ = 0;
    // The probed video's colour description (MediaInfo's words) and, from the open on, what the
    // format callback gives planar frames (written before the player starts, read on its output).
    std::string videoMatrix_;
    std::string videoRange_;
    YuvColour videoColour_;
    std::atomic<int> outputWidth_{0};
    std::atomic<int> outputHeight_{0};
    std::unique_ptr<LensTables> lens_;
    int viewMode_ = 2;
    int rotation_ = 0;
    bool repauseWhenPlaying_ = false;
    int stitchRotation_ = 0;
    mutable std::mutex sinkMutex_;
    EngineEventSink sink_;
    int recording_ = 0;
    int firstRecordPending_ = 1;
    VlcRecorder recorder_;
    void EndRecording();
    void SampleClock();
    void DropSubtitles();
    std::shared_ptr<SubtitleTrack> subtitles_;
    // The player's clock as last read on the user-interface thread, carried forward on the drawing
    // thread between reads (libVLC updates its time only a few times a second).
    mutable std::mutex clockMutex_;
    int64_t clockRawMs_ = -1;
    int64_t clockAnchorMs_ = 0;
    std::chrono::steady_clock::time_point clockAnchorAt_;
    bool clockRunning_ = false;
    bool recordSpan_ = false; // a seekable source is being recorded (copied when it ends)
    bool recordLive_ = false; // the recorder copies a live source in real time
    int64_t recordStartMs_ = 0;
    std::chrono::steady_clock::time_point recordWallStart_;
    std::string lastSnapshotPath_;
    std::string lastRecordingPath_;
    std::string lastError_;
    bool lastFailureIsDamage_ = false;
    std::set<std::string> reportedMissing_;

    std::atomic<uint64_t> statOutputs_{0};
    std::atomic<uint64_t> statCleanups_{0};
    std::atomic<uint64_t> statFrames_{0};
    std::atomic<uint64_t> statAllocations_{0};
};
