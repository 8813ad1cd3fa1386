// libVLC's event callbacks and video-memory callbacks of CPlayerEngine.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/Log.h"
#include "engine/CPlayerEngineDetail.h"
#include "engine/VlcLibraries.h"

void CPlayerEngine::AttachEvents(bool playingAndPaused) {
    // Callers checked libvlc_media_player_event_manager and libvlc_event_attach.
    libvlc_event_manager_t* events = fn_.libvlc_media_player_event_manager(player_);
    if (!events) {
        return;
    }
    fn_.libvlc_event_attach(events, libvlc_MediaPlayerEndReached, &CPlayerEngine::OnEvent, this);
    // An input that fails (a stream that cannot be read or demuxed) ends without an end-reached
    // event: it is reported as an end, and PlaybackFailure says why.
    fn_.libvlc_event_attach(events, libvlc_MediaPlayerEncounteredError, &CPlayerEngine::OnEvent, this);
    if (playingAndPaused) {
        fn_.libvlc_event_attach(events, libvlc_MediaPlayerPlaying, &CPlayerEngine::OnEvent, this);
        fn_.libvlc_event_attach(events, libvlc_MediaPlayerPaused, &CPlayerEngine::OnEvent, this);
    }
    fn_.libvlc_event_attach(events, libvlc_MediaPlayerPositionChanged, &CPlayerEngine::OnPositionEvent, this);
}

void CPlayerEngine::Emit(EngineEvent code, int a, int b) {
    EngineEventSink sink;
    {
        std::lock_guard<std::mutex> lock(sinkMutex_);
        sink = sink_;
    }
    if (sink) {
        sink(*this, code, a, b);
    }
}

void CPlayerEngine::OnEvent(const libvlc_event_t* event, void* opaque) {
    auto* engine = static_cast<CPlayerEngine*>(opaque);
    if (!event || !engine) {
        return;
    }
    switch (event->type) {
    case libvlc_MediaPlayerPlaying: {
        const VlcFunctionTable& fn = engine->fn_;
        // Nothing here takes the player's lock (libvlc_media_player_get_length would): libVLC sends
        // this event holding its event lock, and Stop() on the UI thread holds the player's lock
        // while it waits for the thread that sends it; the two would wait for each other.
        libvlc_media_t* media = engine->media_;
        const int64_t duration =
            media && fn.libvlc_media_get_duration ? fn.libvlc_media_get_duration(media) : 0;
        // Only the low 32 bits travel with the notice.
        engine->Emit(EngineEvent::Playing, 0,
                     static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(duration))));
        break;
    }
    case libvlc_MediaPlayerPaused:
        engine->Emit(EngineEvent::Paused, 0, 0);
        break;
    case libvlc_MediaPlayerEndReached:
        engine->Emit(EngineEvent::EndReached, 0, 0);
        break;
    case libvlc_MediaPlayerEncounteredError:
        engine->playerFailed_ = true;
        engine->Emit(EngineEvent::EndReached, 0, 0);
        break;
    default:
        break;
    }
}

void CPlayerEngine::OnPositionEvent(const libvlc_event_t* event, void* opaque) {
    auto* engine = static_cast<CPlayerEngine*>(opaque);
    if (!event || !engine || event->type != libvlc_MediaPlayerPositionChanged) {
        return;
    }
    const double position = event->u.media_player_position_changed.new_position;
    // Truncated toward zero; out-of-range or NaN positions are held to 0..100.
    int percent = 0;
    if (position >= 1.0) {
        percent = 100;
    } else if (position > 0.0) {
        percent = static_cast<int>(position * 100.0);
    }
    const int permille = position >= 1.0 ? 1000 : (position > 0.0 ? static_cast<int>(position * 1000.0) : 0);
    int furthest = engine->furthestPermille_.load();
    while (permille > furthest && !engine->furthestPermille_.compare_exchange_weak(furthest, permille)) {
    }
    engine->Emit(EngineEvent::PositionChanged, percent, 0);
}

void CPlayerEngine::LogPlaybackReport(const VoutRecord& record) {
    using orbi::base::Log;
    if (!Log::enabled(orbi::base::LogCategory::kEngine)) {
        return;
    }
    // libVLC's own statistics of the medium, looked up outside the table: diagnostics only.
    libvlc_media_stats_t stats{};
    using StatsFn = int (*)(libvlc_media_t*, libvlc_media_stats_t*);
    auto getStats = env_.functions ? nullptr
                                   : reinterpret_cast<StatsFn>(VlcLibraries::Process().Symbol(
                                         VlcLibrary::Vlc, "libvlc_media_get_stats"));
    const bool known = getStats && media_ && getStats(media_, &stats) != 0;
    Log::printf(
        orbi::base::LogCategory::kEngine, orbi::base::LogLevel::Info,
        "playback report: %llu frames presented (drawn and swapped); libVLC decoded %d, displayed %d, "
        "lost %d%s; drawing took %.1f ms a frame on average, %.1f ms at most",
        static_cast<unsigned long long>(record.presented), stats.i_decoded_video, stats.i_displayed_pictures,
        stats.i_lost_pictures, known ? "" : " (libVLC statistics unavailable)",
        record.presented ? record.drawSeconds * 1000.0 / static_cast<double>(record.presented) : 0.0,
        record.drawMaxSeconds * 1000.0);
}

void CPlayerEngine::InstallFrameCallbacks() {
    fn_.libvlc_video_set_format_callbacks(player_, &CPlayerEngine::OnFormat, &CPlayerEngine::OnCleanup);
    fn_.libvlc_video_set_callbacks(player_, &CPlayerEngine::OnLock, &CPlayerEngine::OnUnlock,
                                   &CPlayerEngine::OnDisplay, this);
}

unsigned CPlayerEngine::OnFormat(void** opaque, char* chroma, unsigned* width, unsigned* height,
                                 unsigned* pitches, unsigned* lines) {
    auto* engine = static_cast<CPlayerEngine*>(*opaque);
    *opaque = nullptr;
    if (!engine) {
        return 0;
    }
    COpenglRender* renderer = engine->renderer_.get();
    orbi::base::Log::printf(orbi::base::LogCategory::kEngine, orbi::base::LogLevel::Debug,
                            "video format %ux%u, renderer %p", *width, *height, static_cast<void*>(renderer));
    engine->outputWidth_.store(static_cast<int>(*width));
    engine->outputHeight_.store(static_cast<int>(*height));
    // The decoder's own planar 4:2:0 pictures are taken as they are (the shader converts them);
    // any other chroma is converted by libVLC into packed RGB.
    const std::string offered(chroma, strnlen(chroma, 4));
    // Surfaces of hardware decoders (VA-API, VDPAU) would need a copy back and a conversion; such
    // outputs are refused so libVLC moves on to software pictures at once instead of starting an
    // output for each decoder it probes.
    for (const char* hardware : {"VAOP", "VDV0", "VDV2", "VDV4", "VDOR"}) {
        if (offered == hardware) {
            orbi::base::Log::printf(orbi::base::LogCategory::kEngine, orbi::base::LogLevel::Debug,
                                    "hardware surfaces %s refused", hardware);
            return 0;
        }
    }
    const bool planar = offered == "I420" || offered == "J420";
    // H.264 decoders add lines (and codecs may add columns) beyond the picture. Asking for the file's
    // own size lets libVLC copy the picture instead of rescaling it onto the padded size.
    const auto fit = [](unsigned offeredSize, int fileSize) {
        return fileSize > 0 && offeredSize >= static_cast<unsigned>(fileSize) &&
                       offeredSize - static_cast<unsigned>(fileSize) < 32
                   ? static_cast<unsigned>(fileSize)
                   : offeredSize;
    };
    *width = fit(*width, engine->mediaWidth_);
    *height = fit(*height, engine->mediaHeight_);
    std::unique_ptr<VoutRecord> record(new (std::nothrow) VoutRecord());
    if (!record) {
        return 0;
    }
    VoutFrameBuffer& frame = record->frame;
    if (!frame.Layout(planar ? FrameChroma::I420 : FrameChroma::Rv32, *width, *height)) {
        return 0; // no output for a picture of no size or one whose size does not fit the record
    }
    frame.colour = engine->videoColour_;
    if (offered == "J420") {
        frame.colour.fullRange = true;
    }
    if (renderer) {
        renderer->SetVideoChroma(frame.chroma);
        int init = renderer->InitShaders();
        if (init != 0 && frame.chroma == FrameChroma::I420) {
            // The planar program did not build on this driver: fall back to libVLC's RGB.
            orbi::base::Log::printf(orbi::base::LogCategory::kEngine, orbi::base::LogLevel::Warning,
                                    "InitShaders returned %d for planar video; trying RV32", init);
            renderer->SetVideoChroma(FrameChroma::Rv32);
            if (!frame.Layout(FrameChroma::Rv32, *width, *height)) {
                return 0;
            }
            init = renderer->InitShaders();
        }
        if (init != 0) {
            orbi::base::Log::printf(orbi::base::LogCategory::kEngine, orbi::base::LogLevel::Warning,
                                    "InitShaders returned %d", init);
        }
    }
    frame.pixels.reset(new (std::nothrow) uint8_t[frame.size]);
    if (!frame.pixels) {
        if (renderer) {
            renderer->ReleaseShaders();
        }
        return 0; // the record goes with `record`
    }
    engine->statAllocations_.fetch_add(1, std::memory_order_relaxed);
    record->engine = engine;
    frame.renderer = renderer;
    if (renderer) {
        // Before libVLC's clock starts on the first picture: the drawing's one-time costs paid here
        // instead of on the first frames (which then came late and were dropped). Nothing is shown.
        std::memset(frame.pixels.get(), 0, frame.size);
        renderer->WarmUp(frame);
    }
    if (frame.chroma == FrameChroma::Rv32) {
        std::memcpy(chroma, VoutFrameBuffer::kChroma, 4);
    }
    for (int i = 0; i < frame.PlaneCount(); ++i) {
        pitches[i] = frame.planes[static_cast<size_t>(i)].pitch;
        lines[i] = frame.planes[static_cast<size_t>(i)].lines;
    }
    engine->statOutputs_.fetch_add(1, std::memory_order_relaxed);
    if (engine->observer_.format) {
        engine->observer_.format(record->frame);
    }
    *opaque = record.release();
    return 1;
}

void CPlayerEngine::OnCleanup(void* opaque) {
    orbi::base::Log::write(orbi::base::LogCategory::kEngine, orbi::base::LogLevel::Debug, "video cleanup");
    std::unique_ptr<VoutRecord> record(static_cast<VoutRecord*>(opaque));
    if (!record) {
        return;
    }
    if (record->frame.renderer) {
        record->frame.renderer->ReleaseShaders();
    }
    CPlayerEngine* engine = record->engine;
    if (engine) {
        engine->LogPlaybackReport(*record);
        engine->statCleanups_.fetch_add(1, std::memory_order_relaxed);
        if (engine->observer_.cleanup) {
            engine->observer_.cleanup();
        }
    }
}

void* CPlayerEngine::OnLock(void* opaque, void** planes) {
    auto* record = static_cast<VoutRecord*>(opaque);
    if (record && record->engine && record->engine->observer_.lock) {
        record->engine->observer_.lock();
    }
    if (!record) {
        planes[0] = nullptr;
        return nullptr;
    }
    for (int i = 0; i < record->frame.PlaneCount(); ++i) {
        planes[i] = record->frame.pixels.get() + record->frame.planes[static_cast<size_t>(i)].offset;
    }
    return nullptr;
}

void CPlayerEngine::OnUnlock(void*, void*, void* const*) {}

void CPlayerEngine::OnDisplay(void* opaque, void*) {
    auto* record = static_cast<VoutRecord*>(opaque);
    if (!record) {
        return;
    }
    if (record->frame.renderer) {
        const auto start = std::chrono::steady_clock::now();
        record->frame.renderer->DrawFrame(record->frame);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        record->drawSeconds += seconds;
        record->drawMaxSeconds = std::max(record->drawMaxSeconds, seconds);
        ++record->presented;
    }
    CPlayerEngine* engine = record->engine;
    if (engine) {
        engine->statFrames_.fetch_add(1, std::memory_order_relaxed);
        if (engine->observer_.display) {
            engine->observer_.display(record->frame);
        }
    }
}
