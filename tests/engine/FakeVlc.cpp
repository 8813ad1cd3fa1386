/*
 * Implements the FakeVlc doubles as free functions that the engine reaches through a
 * VlcFunctionTable, each of them reading or writing the global g_fake. The constructor points
 * g_fake at the newest FakeVlc and the destructor restores the previous one, so fakes nest like a
 * stack. Calls append text lines to log, handles are the addresses of the fake's int members so
 * that Which can name them again, and the callbacks the engine registers are stored for FireEvent
 * to invoke. A FakeVlc must be alive whenever a table function is called, because every double
 * dereferences g_fake.
 */
#include "FakeVlc.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

FakeVlc* g_fake = nullptr;

void Log(const std::string& line) {
    g_fake->log.push_back(line);
}
// Building a std::string from a null pointer is undefined, so null arguments are logged as
// "(null)" instead.
std::string Str(const char* s) {
    return s ? s : "(null)";
}
// Reinterprets the address of an int field as an opaque libVLC handle; distinct fields give
// distinct non-null pointers that Which and FireEvent can recognise.
template <typename T> T* Obj(int& o) {
    return reinterpret_cast<T*>(&o);
}

// Replaces instanceArgs with this call's argv and logs before checking failNew, so a test still
// sees the attempt when creation is made to fail.
libvlc_instance_t* New(int argc, const char* const* argv) {
    g_fake->instanceArgs.clear();
    for (int i = 0; i < argc; ++i) {
        g_fake->instanceArgs.push_back(argv[i]);
    }
    Log("new " + std::to_string(argc));
    return g_fake->failNew ? nullptr : Obj<libvlc_instance_t>(g_fake->instanceObj);
}
void Release(libvlc_instance_t*) {
    Log("release instance");
}
libvlc_media_t* MediaNewPath(libvlc_instance_t*, const char* path) {
    Log("media_new_path " + Str(path));
    // failMedia makes both the path and the location constructors return null.
    return g_fake->failMedia ? nullptr : Obj<libvlc_media_t>(g_fake->mediaObj);
}
libvlc_media_t* MediaNewLocation(libvlc_instance_t*, const char* url) {
    Log("media_new_location " + Str(url));
    return g_fake->failMedia ? nullptr : Obj<libvlc_media_t>(g_fake->mediaObj);
}
void MediaRelease(libvlc_media_t*) {
    Log("media_release");
}
void MediaAddOption(libvlc_media_t*, const char* option) {
    Log("media_add_option " + Str(option));
}
// The duration, time, position and is-playing queries write no log line, so tests can't count
// them; they only return the fake's settings.
libvlc_time_t MediaGetDuration(libvlc_media_t*) {
    return g_fake->duration;
}
libvlc_media_player_t* PlayerNew(libvlc_media_t*) {
    Log("player_new");
    return g_fake->failPlayer ? nullptr : Obj<libvlc_media_player_t>(g_fake->playerObj);
}
void PlayerRelease(libvlc_media_player_t*) {
    Log("player_release");
}
void PlayerStop(libvlc_media_player_t*) {
    Log("player_stop");
}
int PlayerPlay(libvlc_media_player_t*) {
    Log("player_play");
    return 0;
}
void PlayerPause(libvlc_media_player_t*) {
    Log("player_pause");
}
int PlayerIsPlaying(libvlc_media_player_t*) {
    return 1;
}
libvlc_time_t PlayerGetLength(libvlc_media_player_t*) {
    Log("player_get_length");
    return 1;
}
libvlc_time_t PlayerGetTime(libvlc_media_player_t*) {
    return g_fake->time;
}
float PlayerGetPosition(libvlc_media_player_t*) {
    return g_fake->position;
}
void PlayerSetPosition(libvlc_media_player_t*, float p) {
    Log("set_position " + std::to_string(p));
}
void PlayerSetMedia(libvlc_media_player_t*, libvlc_media_t*) {
    Log("player_set_media");
}
void PlayerNextFrame(libvlc_media_player_t*) {
    Log("next_frame");
}
void PlayerSetXwindow(libvlc_media_player_t*, uint32_t xid) {
    Log("set_xwindow " + std::to_string(xid));
}
libvlc_event_manager_t* EventManager(libvlc_media_player_t*) {
    return Obj<libvlc_event_manager_t>(g_fake->eventsObj);
}
int EventAttach(libvlc_event_manager_t*, libvlc_event_type_t type, libvlc_callback_t cb, void* data) {
    Log("attach " + std::to_string(type));
    g_fake->attached.push_back({static_cast<int>(type), cb, data});
    return 0;
}
void SetFormatCallbacks(libvlc_media_player_t*, libvlc_video_format_cb f, libvlc_video_cleanup_cb c) {
    Log("set_format_callbacks");
    g_fake->format = f;
    g_fake->cleanup = c;
}
void SetCallbacks(libvlc_media_player_t*, libvlc_video_lock_cb l, libvlc_video_unlock_cb u,
                  libvlc_video_display_cb d, void* opaque) {
    Log("set_callbacks");
    g_fake->lock = l;
    g_fake->unlock = u;
    g_fake->display = d;
    g_fake->videoOpaque = opaque;
}
int SetVolume(libvlc_media_player_t*, int v) {
    Log("set_volume " + std::to_string(v));
    return 0;
}
void SetMute(libvlc_media_player_t*, int on) {
    Log("set_mute " + std::to_string(on));
}
int SetSubtitle(libvlc_media_player_t*, const char* path) {
    Log("subtitle " + Str(path));
    return 1;
}
// A videoWidth of 0 means no size is known: -1 is returned and both outputs are left untouched.
// Only the width is checked, so a width of 640 with a height of 0 returns 0 and writes a height of
// 0.
int GetSize(libvlc_media_player_t*, unsigned, unsigned* w, unsigned* h) {
    if (g_fake->videoWidth == 0) {
        return -1;
    }
    *w = g_fake->videoWidth;
    *h = g_fake->videoHeight;
    return 0;
}
int TakeSnapshot(libvlc_media_player_t*, unsigned, const char* path, unsigned w, unsigned h) {
    Log("snapshot " + Str(path) + " " + std::to_string(w) + "x" + std::to_string(h));
    return 0;
}
// A negative inputObj makes the query report no input thread; the default 0 gives its address.
void* GetInputThread(libvlc_media_player_t*) {
    return g_fake->inputObj >= 0 ? &g_fake->inputObj : nullptr;
}
// Reads exactly two variadic arguments, a void*** and then a size_t*, whatever the query is. With
// outputs at 0 it returns -1 and writes neither; otherwise it mallocs an array of outputs pointers
// into voutObjs, which the caller owns and must free. outputs is expected to be from 1 to 4, the
// size of voutObjs.
int InputControl(void*, int query, ...) {
    Log("input_control " + std::to_string(query));
    va_list ap;
    va_start(ap, query);
    void*** objects = va_arg(ap, void***);
    size_t* count = va_arg(ap, size_t*);
    va_end(ap);
    if (g_fake->outputs == 0) {
        return -1;
    }
    *objects = static_cast<void**>(std::malloc(sizeof(void*) * static_cast<size_t>(g_fake->outputs)));
    for (int i = 0; i < g_fake->outputs; ++i) {
        (*objects)[i] = &g_fake->voutObjs[i];
    }
    *count = static_cast<size_t>(g_fake->outputs);
    return 0;
}
// Maps a handle back to a log name, for example the second video output to "vout1"; any unknown
// pointer gives "?".
std::string Which(void* object) {
    if (object == &g_fake->playerObj) {
        return "player";
    }
    if (object == &g_fake->inputObj) {
        return "input";
    }
    for (int i = 0; i < 4; ++i) {
        if (object == &g_fake->voutObjs[i]) {
            return "vout" + std::to_string(i);
        }
    }
    return "?";
}
void ObjectRelease(void* object) {
    Log("object_release " + Which(object));
}
void ConfigPutPsz(void* object, const char* name, const char* value) {
    Log("config_put " + Which(object) + " " + Str(name) + "=" + Str(value));
}
int VarSetChecked(void* object, const char* name, int type, const char* value) {
    Log("var_set " + Which(object) + " " + Str(name) + "=" + Str(value) + " type " + std::to_string(type));
    return 0;
}
int RecordStart(libvlc_media_player_t*, const char* path) {
    Log("record_start " + Str(path));
    return 0;
}
int RecordStop(libvlc_media_player_t*) {
    Log("record_stop");
    return 0;
}

} // namespace

// previous_ keeps the outer fake so the destructor can reinstate it, which only works when fakes
// are destroyed in the reverse order of their creation.
FakeVlc::FakeVlc() : previous_(g_fake) {
    g_fake = this;
}
FakeVlc::~FakeVlc() {
    g_fake = previous_;
}
FakeVlc& FakeVlc::Current() {
    return *g_fake;
}

// Leaves the input-thread and record rows unset, so the engine sees a table with only the stock
// rows.
VlcFunctionTable FakeVlc::StockTable() const {
    VlcFunctionTable t;
    t.libvlc_new = New;
    t.libvlc_release = Release;
    t.libvlc_media_new_path = MediaNewPath;
    t.libvlc_media_new_location = MediaNewLocation;
    t.libvlc_media_release = MediaRelease;
    t.libvlc_media_add_option = MediaAddOption;
    t.libvlc_media_get_duration = MediaGetDuration;
    t.libvlc_media_player_new_from_media = PlayerNew;
    t.libvlc_media_player_release = PlayerRelease;
    t.libvlc_media_player_stop = PlayerStop;
    t.libvlc_media_player_play = PlayerPlay;
    t.libvlc_media_player_pause = PlayerPause;
    t.libvlc_media_player_is_playing = PlayerIsPlaying;
    t.libvlc_media_player_get_length = PlayerGetLength;
    t.libvlc_media_player_get_time = PlayerGetTime;
    t.libvlc_media_player_get_position = PlayerGetPosition;
    t.libvlc_media_player_set_position = PlayerSetPosition;
    t.libvlc_media_player_set_media = PlayerSetMedia;
    t.libvlc_media_player_next_frame = PlayerNextFrame;
    t.libvlc_media_player_set_xwindow = PlayerSetXwindow;
    t.libvlc_media_player_event_manager = EventManager;
    t.libvlc_event_attach = EventAttach;
    t.libvlc_video_set_format_callbacks = SetFormatCallbacks;
    t.libvlc_video_set_callbacks = SetCallbacks;
    t.libvlc_audio_set_volume = SetVolume;
    t.libvlc_audio_set_mute = SetMute;
    t.libvlc_video_set_subtitle_file = SetSubtitle;
    t.libvlc_video_get_size = GetSize;
    t.libvlc_video_take_snapshot = TakeSnapshot;
    t.config_PutPsz = ConfigPutPsz;
    t.var_SetChecked = VarSetChecked;
    t.input_Control = InputControl;
    t.vlc_object_release = ObjectRelease;
    return t;
}

VlcFunctionTable FakeVlc::FullTable() const {
    VlcFunctionTable t = StockTable();
    t.libvlc_get_input_thread = GetInputThread;
    t.libvlc_media_player_record_start = RecordStart;
    t.libvlc_media_player_record_stop = RecordStop;
    return t;
}

bool FakeVlc::Called(const std::string& prefix) const {
    return IndexOf(prefix) >= 0;
}

// rfind(prefix, 0) == 0 is a starts-with test, so with the log {"player_new", "player_play",
// "media_release"}, Count("player") returns 2.
int FakeVlc::Count(const std::string& prefix) const {
    int n = 0;
    for (const auto& line : log) {
        n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return n;
}

// Tests compare two results of this to check call order; it gives -1 on an empty log and 0 for an
// empty prefix when any line exists.
int FakeVlc::IndexOf(const std::string& prefix) const {
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].rfind(prefix, 0) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The event is zeroed first, so every payload except the new position of PositionChanged reads as
// zero, and p_obj is the player handle. Matching callbacks run synchronously on the caller's
// thread in the order they were attached; when none match, nothing happens.
void FakeVlc::FireEvent(int type, float newPosition) {
    libvlc_event_t event;
    std::memset(&event, 0, sizeof event);
    event.type = type;
    event.p_obj = &playerObj;
    if (type == libvlc_MediaPlayerPositionChanged) {
        event.u.media_player_position_changed.new_position = newPosition;
    }
    for (const auto& a : attached) {
        if (a.type == type) {
            a.callback(&event, a.data);
        }
    }
}
