// libVLC's event callbacks and video-memory callbacks of CPlayerEngine.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/Log.h"
#include "engine/CPlayerEngineDetail.h"

void CPlayerEngine::AttachEvents(bool playingAndPaused) {
    // Callers checked libvlc_media_player_event_manager and libvlc_event_attach.
    libvlc_event_manager_t* events = fn_.libvlc_media_player_event_manager(player_);
    if (!events) {
        return;
    }
    fn_.libvlc_event_attach(events, libvlc_MediaPlayerEndReached, &CPlayerEngine::OnEvent, this);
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
        auto* player = static_cast<libvlc_media_player_t*>(event->p_obj);
        if (player && fn.libvlc_media_player_get_length) {
            (void)fn.libvlc_media_player_get_length(player); // asked and ignored, as the owner expects
        }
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
    engine->Emit(EngineEvent::PositionChanged, percent, 0);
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
    const uint64_t bytes =
        static_cast<uint64_t>(*width) * static_cast<uint64_t>(*height) * VoutFrameBuffer::kBytesPerPixel;
    if (bytes == 0 || bytes > UINT32_MAX) {
        return 0; // no output for a picture of no size or one whose size does not fit the record
    }
    std::unique_ptr<VoutRecord> record(new (std::nothrow) VoutRecord());
    if (!record) {
        return 0;
    }
    record->frame.pixels.reset(new (std::nothrow) uint8_t[bytes]);
    if (!record->frame.pixels) {
        return 0; // the record goes with `record`
    }
    engine->statAllocations_.fetch_add(1, std::memory_order_relaxed);
    record->engine = engine;
    record->frame.renderer = renderer;
    record->frame.width = *width;
    record->frame.height = *height;
    record->frame.size = static_cast<uint32_t>(bytes);
    if (renderer) {
        const int init = renderer->InitShaders();
        if (init != 0) {
            orbi::base::Log::printf(orbi::base::LogCategory::kEngine, orbi::base::LogLevel::Warning,
                                    "InitShaders returned %d", init);
        }
    }
    std::memcpy(chroma, VoutFrameBuffer::kChroma, 4);
    pitches[0] = record->frame.Pitch();
    lines[0] = *height;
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
    planes[0] = record ? record->frame.pixels.get() : nullptr;
    return nullptr;
}

void CPlayerEngine::OnUnlock(void*, void*, void* const*) {}

void CPlayerEngine::OnDisplay(void* opaque, void*) {
    auto* record = static_cast<VoutRecord*>(opaque);
    if (!record) {
        return;
    }
    if (record->frame.renderer) {
        record->frame.renderer->DrawFrame(record->frame);
    }
    CPlayerEngine* engine = record->engine;
    if (engine) {
        engine->statFrames_.fetch_add(1, std::memory_order_relaxed);
        if (engine->observer_.display) {
            engine->observer_.display(record->frame);
        }
    }
}
