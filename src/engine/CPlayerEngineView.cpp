// View changes, render tick, rotation, snapshots and recordings of CPlayerEngine.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>

#include "base/CaptureNames.h"
#include "base/Failure.h"
#include "base/Folders.h"
#include "engine/CPlayerEngineDetail.h"
#include "render/CShapeModel.h"
#include "render/ViewInteraction.h"
#include "render/ViewMode.h"

using orbi::base::Fail;

namespace {

constexpr int kVarString = 0x40;   // libVLC-core variable type of a character string
constexpr int kQueryGetVouts = 43; // input query: the input's video outputs

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// `stem` + `extension`, or with "-1", "-2", ... before the extension when that file exists, so a
// capture never overwrites an earlier one.
std::string UniquePath(const std::string& stem, const std::string& extension) {
    std::string path = stem + extension;
    for (int n = 1; Exists(path) && n < 1000; ++n) {
        path = stem + "-" + std::to_string(n) + extension;
    }
    return path;
}

// Snapshots and recordings are named after the UTC time, every field zero-padded.
std::string CaptureStem(std::chrono::system_clock::time_point now) {
    return orbi::base::CaptureNames::recordName(orbi::base::CaptureNames::utcStamp(now));
}

} // namespace

void CPlayerEngine::ClearPending() {
    zoomPending_ = false;
    dragPending_ = false;
    flingPending_ = false;
}

void CPlayerEngine::ApplyModeAfterOpen() {
    renderer_->ResetAppliedMode();
    if (viewMode_ != -1) {
        renderer_->SetViewMode(viewMode_);
    }
    CShapeModel* mesh = renderer_->Current();
    zoomTarget_ = mesh ? static_cast<float>(mesh->fov) : renderer_->DefaultFov();
}

void CPlayerEngine::ZoomStep(int step) {
    if (viewMode_ == kModeFlat || !renderer_) {
        return;
    }
    zoomTarget_ = view::ZoomTarget(renderer_->Current(), renderer_->DefaultFov(), step);
    zoomPending_ = true;
}

void CPlayerEngine::Drag(float dx, float dy) {
    if (viewMode_ == kModeFlat) {
        return;
    }
    dragX_ = dx;
    dragY_ = dy;
    dragPending_ = true;
}

void CPlayerEngine::Fling(float vx, float vy) {
    if (viewMode_ == kModeFlat) {
        return;
    }
    flingX_ = vx;
    flingY_ = vy;
    flingPending_ = true;
}

void CPlayerEngine::ResetView() {
    dragX_ = dragY_ = flingX_ = flingY_ = 0.0f;
    dragPending_ = false;
    flingPending_ = false;
    if (!renderer_) {
        return;
    }
    CShapeModel* mesh = renderer_->Current();
    zoomTarget_ = mesh ? view::RequestReset(*mesh) : renderer_->DefaultFov();
}

void CPlayerEngine::SetStitchRotation(int degrees) {
    stitchRotation_ = degrees;
    if (renderer_) {
        renderer_->SetStitchRotation(degrees);
    }
}

void CPlayerEngine::ApplyViewMode() {
    if (!renderer_) {
        return;
    }
    if (viewMode_ == -1) {
        renderer_->ResetAppliedMode();
    } else {
        renderer_->SetViewMode(viewMode_);
    }
    if (owner_.focusVideoWindow) {
        owner_.focusVideoWindow();
    }
}

void CPlayerEngine::RenderTick() {
    SampleClock();
    if (!renderer_) {
        if (photoShown_ && fallbackShown_ && owner_.paintFallbackPicture) {
            owner_.paintFallbackPicture(mediaWidth_, mediaHeight_);
        }
        return;
    }
    CShapeModel* mesh = renderer_->Current();
    if (zoomPending_) {
        zoomPending_ = false;
        if (mesh) {
            mesh->SetFov(zoomTarget_);
        }
    }
    if (dragPending_ || flingPending_) {
        const SurfaceSize size = owner_.videoWindowSize ? owner_.videoWindowSize() : SurfaceSize{};
        const float diagonal = view::Diagonal(size.width, size.height);
        if (dragPending_) {
            dragPending_ = false;
            if (mesh) {
                view::ApplyDrag(*mesh, {dragX_, dragY_}, diagonal);
            }
        }
        if (flingPending_) {
            flingPending_ = false;
            if (mesh) {
                view::ApplyFling(*mesh, {flingX_, flingY_}, diagonal, renderer_->AppliedMode());
            }
        }
    }
    if (!photoShown_) {
        return; // video frames are drawn by the display callback
    }
    if (renderer_->GlMajor() >= 2) {
        renderer_->DrawFrame(static_cast<const uint8_t*>(nullptr));
    } else if (fallbackShown_ && owner_.paintFallbackPicture) {
        owner_.paintFallbackPicture(mediaWidth_, mediaHeight_);
    }
}

std::string CPlayerEngine::DataFolder() const {
    if (!env_.dataFolder.empty()) {
        return env_.dataFolder;
    }
    const std::string home = orbi::base::Folders::dataHome();
    return (home.empty() ? std::string(".") : home) + "/orbivanta-player";
}

std::string CPlayerEngine::CaptureFolder(const char* sub) {
    const std::string folder = DataFolder() + "/" + sub;
    if (!orbi::base::Folders::makeFolders(folder, 0700)) {
        return Fail(lastError_, "The folder " + folder + " cannot be created.", std::string());
    }
    return folder + "/";
}

void CPlayerEngine::TakeVideoSnapshot() {
    lastError_.clear();
    if (!player_ || !ORBI_REQUIRE(libvlc_video_get_size, "Snapshot") ||
        !ORBI_REQUIRE(libvlc_video_take_snapshot, "Snapshot")) {
        return;
    }
    unsigned width = 200;
    unsigned height = 200;
    (void)fn_.libvlc_video_get_size(player_, 0, &width, &height); // keeps 200 x 200 without an output
    const std::string folder = CaptureFolder("snapshots");
    if (folder.empty()) {
        return;
    }
    const auto now = env_.clock ? env_.clock() : std::chrono::system_clock::now();
    lastSnapshotPath_ = UniquePath(folder + CaptureStem(now), ".png");
    if (fn_.libvlc_video_take_snapshot(player_, 0, lastSnapshotPath_.c_str(), width, height) != 0) {
        lastError_ = "libVLC could not take the snapshot.";
    }
}

void CPlayerEngine::ToggleRecording() {
    if (state_ == EngineState::Stopped) {
        return;
    }
    lastError_.clear();
    const bool native = fn_.libvlc_media_player_record_start && fn_.libvlc_media_player_record_stop;
    if (recording_) {
        if (native && player_) {
            fn_.libvlc_media_player_record_stop(player_);
        }
        EndRecording();
        recording_ = 0;
        return;
    }
    if (!player_) {
        return Fail(lastError_, "Recording needs an open medium.");
    }
    const std::string folder = CaptureFolder("records");
    if (folder.empty()) {
        return;
    }
    const auto now = env_.clock ? env_.clock() : std::chrono::system_clock::now();
    // MP4 is what the recording is muxed into, so the name says so.
    lastRecordingPath_ = UniquePath(folder + CaptureStem(now), ".mp4");
    recordWallStart_ = std::chrono::steady_clock::now();
    recordStartMs_ = Time();
    if (native) {
        fn_.libvlc_media_player_record_start(player_, lastRecordingPath_.c_str());
        recording_ = 1;
        return;
    }
    const bool seekable =
        fn_.libvlc_media_player_is_seekable && fn_.libvlc_media_player_is_seekable(player_) != 0;
    if (seekable && recorder_.CanCopySpans()) {
        // Nothing is written yet: the span is copied once its end is known.
        recordSpan_ = true;
        recording_ = 1;
    } else if (recorder_.Start(instance_, sourcePath_, sourceIsLocation_, recordStartMs_, -1,
                               lastRecordingPath_, &lastError_)) {
        recordLive_ = true;
        recording_ = 1;
    }
}

void CPlayerEngine::EndRecording() {
    if (recordSpan_) {
        recordSpan_ = false;
        int64_t endMs = Time();
        if (endMs <= recordStartMs_ && player_ && fn_.libvlc_media_player_get_state &&
            fn_.libvlc_media_player_get_state(player_) == libvlc_Ended) {
            endMs = Duration(); // the source ended while recording: the span runs to its end
        }
        if (endMs > recordStartMs_) {
            (void)recorder_.Start(instance_, sourcePath_, sourceIsLocation_, recordStartMs_, endMs,
                                  lastRecordingPath_, &lastError_);
        } else {
            lastError_ = "Nothing was recorded: playback did not move while recording.";
        }
    } else if (recordLive_) {
        recorder_.Stop();
    }
    recordLive_ = false;
}

int64_t CPlayerEngine::RecordingElapsedMs() const {
    if (recordSpan_) {
        const int64_t ms = Time() - recordStartMs_;
        return ms > 0 ? ms : 0;
    }
    if (recordLive_ && recorder_.Active()) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     recordWallStart_)
            .count();
    }
    return 0;
}

void CPlayerEngine::SetVideoRotation(int angle) {
    if (!player_) {
        return Fail(lastError_, "Rotation needs an open medium.");
    }
    const bool native = fn_.libvlc_get_input_thread && fn_.input_Control && fn_.vlc_object_release &&
                        fn_.config_PutPsz && fn_.var_SetChecked;
    if (native) {
        RotateNative(angle);
    } else {
        RotateByAdapter(angle);
    }
}

void CPlayerEngine::RotateNative(int angle) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", angle);
    void* input = fn_.libvlc_get_input_thread(player_);
    if (!input) {
        return Fail(lastError_, "The picture cannot be rotated before playback has started.");
    }
    void** outputs = nullptr;
    size_t count = 0;
    const int query = fn_.input_Control(input, kQueryGetVouts, &outputs, &count);
    fn_.vlc_object_release(input); // the input was handed over with a reference
    if (query != 0 || count == 0 || !outputs) {
        std::free(outputs);
        return Fail(lastError_, "The picture cannot be rotated before it is shown.");
    }
    for (size_t i = 1; i < count; ++i) {
        fn_.vlc_object_release(outputs[i]);
    }
    void* output = outputs[0];
    std::free(outputs);
    if (angle == 0) {
        fn_.var_SetChecked(output, "video-filter", kVarString, "");
    } else {
        fn_.config_PutPsz(output, "transform-type", text);
        fn_.var_SetChecked(output, "transform-type", kVarString, text);
        fn_.config_PutPsz(output, "video-filter", "transform");
        fn_.var_SetChecked(output, "video-filter", kVarString, "transform");
    }
    fn_.vlc_object_release(output);
    rotation_ = angle;
}

void CPlayerEngine::RotateByAdapter(int angle) {
    // Stock libVLC has no input-thread access, and a media option does not reach the video output
    // (outputs belong to the player, not to the input). The player is itself a libVLC object whose
    // "video-filter" variable every new output inherits, so the filter goes there, with its type as
    // a module option, and the medium is re-opened at the current position to get a new output.
    const char* op = "Rotation";
    if (!ORBI_REQUIRE(var_SetChecked, op) || !ORBI_REQUIRE(libvlc_media_player_get_position, op) ||
        !ORBI_REQUIRE(libvlc_media_player_set_position, op) || !ORBI_REQUIRE(libvlc_media_player_play, op) ||
        !ORBI_REQUIRE(libvlc_media_player_pause, op) || !ORBI_REQUIRE(libvlc_media_player_stop, op)) {
        return;
    }
    const std::string filter = angle == 0 ? std::string() : "transform{type=" + std::to_string(angle) + "}";
    if (fn_.var_SetChecked(player_, "video-filter", kVarString, filter.c_str()) != 0) {
        return Fail(lastError_, "libVLC refused the rotation filter.");
    }
    rotation_ = angle;
    if (state_ != EngineState::Playing && state_ != EngineState::Paused) {
        return; // the first output of the next play picks the filter up
    }
    const float position = fn_.libvlc_media_player_get_position(player_);
    EndRecording();                        // the re-opened input starts a new timeline
    fn_.libvlc_media_player_stop(player_); // the old output's cleanup runs here
    fn_.libvlc_media_player_play(player_);
    if (position > 0.0f) {
        fn_.libvlc_media_player_set_position(player_, position);
    }
    // libVLC's pause toggles by whether the input plays yet: asked at once it would find the new
    // input still opening and let it play. The pause follows its playing event (PlayingNoticed).
    repauseWhenPlaying_ = state_ == EngineState::Paused;
}

void CPlayerEngine::PlayingNoticed() {
    if (!repauseWhenPlaying_) {
        return;
    }
    repauseWhenPlaying_ = false;
    if (player_ && state_ == EngineState::Paused && fn_.libvlc_media_player_pause &&
        fn_.libvlc_media_player_is_playing && fn_.libvlc_media_player_is_playing(player_) != 0) {
        fn_.libvlc_media_player_pause(player_);
    }
}
