#pragma once
// The engine's table of library entry points: 64 libVLC / libVLC-core functions and the four
// exports of the converter library (libconvert.so), in the fixed order below. The table is plain
// data: the real one is filled by VlcLibraries (dlopen/dlsym), tests fill one with doubles.
//
// A null entry means "missing". Every caller checks the entries it needs before calling (see
// CPlayerEngine::Require); nothing is ever called through a null pointer.
//
// Rows marked non-stock are absent from a stock libVLC 3 build; the engine then uses its
// adapters on the stock API (rotation through the player's "video-filter" variable, VlcRecorder).
// The core rows are libvlccore's exported object API.

#include <cstdint>
#include <vlc/vlc.h>

// Signatures of the rows that stock libVLC headers do not declare.
extern "C" {
using VlcGetInputThreadFn = void* (*)(libvlc_media_player_t* player);
using VlcFourccDescriptionFn = const char* (*)(int category, uint32_t fourcc);
using VlcInputItemIsPreparsedFn = bool (*)(void* item);
using VlcInputItemGetDurationFn = int64_t (*)(void* item);
using VlcTracksGetArcFn = unsigned (*)(libvlc_media_t* media, libvlc_media_track_t*** tracks);
using VlcTracksLockFn = void (*)(libvlc_media_t* media);
using VlcObjectFindNameFn = void* (*)(void* object, const char* name);
using VlcMediaGetObjectArcFn = void* (*)(libvlc_media_t* media);
using VlcConfigPutPszFn = void (*)(void* object, const char* name, const char* value);
using VlcConfigGetPszFn = char* (*)(void* object, const char* name);
// var_SetChecked(object, name, type, value): value is a vlc_value_t passed by value; the engine
// only ever passes a character string (type 0x40), the union's pointer member.
using VlcVarSetCheckedFn = int (*)(void* object, const char* name, int type, const char* value);
using VlcInputControlFn = int (*)(void* input, int query, ...);
using VlcObjectReleaseFn = void (*)(void* object);
using VlcIsRecordableFn = int (*)(libvlc_media_player_t* player);
using VlcRecordStartFn = int (*)(libvlc_media_player_t* player, const char* path);
using VlcRecordStopFn = int (*)(libvlc_media_player_t* player);
using ConvertPositionCallback = void (*)(float position, void* user);
using ConvertSynthTransFn = int (*)(int argc, char** argv, int rotation, int reserved, int highQuality);
using ConvertStopFn = void (*)();
using ConvertSetPositionCallbackFn = void (*)(ConvertPositionCallback callback, void* user);
using ConvertSynthImageFn = int (*)(int argc, char** argv, int rotation, int reserved, int quality);
// Copies the reason of the last failed job into buffer (NUL-terminated, cut to size) and returns its
// length; with a null buffer only the length.
using ConvertLastErrorFn = int (*)(char* buffer, int size);
}

// Which library a row comes from.
enum class VlcLibrary : int { Vlc = 0, Core = 1, Convert = 2 };

// X(row number, library, symbol name, pointer type)
#define ORBI_VLC_FUNCTIONS(X)                                                                                \
    X(1, Vlc, libvlc_audio_get_volume, decltype(&::libvlc_audio_get_volume))                                 \
    X(2, Vlc, libvlc_audio_set_volume, decltype(&::libvlc_audio_set_volume))                                 \
    X(3, Vlc, libvlc_event_attach, decltype(&::libvlc_event_attach))                                         \
    X(4, Vlc, libvlc_media_new_path, decltype(&::libvlc_media_new_path))                                     \
    X(5, Vlc, libvlc_media_player_event_manager, decltype(&::libvlc_media_player_event_manager))             \
    X(6, Vlc, libvlc_media_player_get_length, decltype(&::libvlc_media_player_get_length))                   \
    X(7, Vlc, libvlc_media_player_get_position, decltype(&::libvlc_media_player_get_position))               \
    X(8, Vlc, libvlc_media_player_get_time, decltype(&::libvlc_media_player_get_time))                       \
    X(9, Vlc, libvlc_media_player_is_playing, decltype(&::libvlc_media_player_is_playing))                   \
    X(10, Vlc, libvlc_media_player_new_from_media, decltype(&::libvlc_media_player_new_from_media))          \
    X(11, Vlc, libvlc_media_player_next_frame, decltype(&::libvlc_media_player_next_frame))                  \
    X(12, Vlc, libvlc_media_player_pause, decltype(&::libvlc_media_player_pause))                            \
    X(13, Vlc, libvlc_media_player_play, decltype(&::libvlc_media_player_play))                              \
    X(14, Vlc, libvlc_media_player_release, decltype(&::libvlc_media_player_release))                        \
    X(15, Vlc, libvlc_media_player_set_xwindow, decltype(&::libvlc_media_player_set_xwindow))                \
    X(16, Vlc, libvlc_video_set_format_callbacks, decltype(&::libvlc_video_set_format_callbacks))            \
    X(17, Vlc, libvlc_video_set_callbacks, decltype(&::libvlc_video_set_callbacks))                          \
    X(18, Vlc, libvlc_media_player_set_position, decltype(&::libvlc_media_player_set_position))              \
    X(19, Vlc, libvlc_media_player_stop, decltype(&::libvlc_media_player_stop))                              \
    X(20, Vlc, libvlc_media_release, decltype(&::libvlc_media_release))                                      \
    X(21, Vlc, libvlc_new, decltype(&::libvlc_new))                                                          \
    X(22, Vlc, libvlc_release, decltype(&::libvlc_release))                                                  \
    X(23, Vlc, libvlc_media_new_location, decltype(&::libvlc_media_new_location))                            \
    X(24, Vlc, libvlc_video_set_subtitle_file, decltype(&::libvlc_video_set_subtitle_file))                  \
    X(25, Vlc, libvlc_media_tracks_get, decltype(&::libvlc_media_tracks_get))                                \
    X(26, Vlc, libvlc_media_get_tracks_info, decltype(&::libvlc_media_get_tracks_info))                      \
    X(27, Vlc, libvlc_media_parse, decltype(&::libvlc_media_parse))                                          \
    X(28, Vlc, libvlc_get_input_thread, VlcGetInputThreadFn)                                                 \
    X(29, Core, vlc_fourcc_GetDescription, VlcFourccDescriptionFn)                                           \
    X(30, Vlc, libvlc_video_get_track_description, decltype(&::libvlc_video_get_track_description))          \
    X(31, Vlc, libvlc_media_tracks_release, decltype(&::libvlc_media_tracks_release))                        \
    X(32, Vlc, libvlc_media_get_duration, decltype(&::libvlc_media_get_duration))                            \
    X(33, Core, input_item_IsPreparsed, VlcInputItemIsPreparsedFn)                                           \
    X(34, Core, input_item_GetDuration, VlcInputItemGetDurationFn)                                           \
    X(35, Vlc, libvlc_audio_get_channel, decltype(&::libvlc_audio_get_channel))                              \
    X(36, Vlc, libvlc_audio_output_list_get, decltype(&::libvlc_audio_output_list_get))                      \
    X(37, Vlc, libvlc_audio_get_track, decltype(&::libvlc_audio_get_track))                                  \
    X(38, Vlc, libvlc_audio_get_track_description, decltype(&::libvlc_audio_get_track_description))          \
    X(39, Vlc, libvlc_audio_get_track_count, decltype(&::libvlc_audio_get_track_count))                      \
    X(40, Vlc, libvlc_media_is_parsed, decltype(&::libvlc_media_is_parsed))                                  \
    X(41, Vlc, libvlc_media_player_get_fps, decltype(&::libvlc_media_player_get_fps))                        \
    X(42, Vlc, libvlc_video_get_title_description, decltype(&::libvlc_video_get_title_description))          \
    X(43, Vlc, libvlc_media_tracks_get_arc, VlcTracksGetArcFn)                                               \
    X(44, Vlc, libvlc_media_tracks_get_lock, VlcTracksLockFn)                                                \
    X(45, Vlc, libvlc_media_tracks_get_unlock, VlcTracksLockFn)                                              \
    X(46, Vlc, libvlc_audio_set_mute, decltype(&::libvlc_audio_set_mute))                                    \
    X(47, Vlc, libvlc_media_add_option, decltype(&::libvlc_media_add_option))                                \
    X(48, Vlc, libvlc_media_player_set_media, decltype(&::libvlc_media_player_set_media))                    \
    X(49, Vlc, libvlc_video_set_format, decltype(&::libvlc_video_set_format))                                \
    X(50, Vlc, libvlc_media_player_new, decltype(&::libvlc_media_player_new))                                \
    X(51, Vlc, libvlc_video_get_crop_geometry, decltype(&::libvlc_video_get_crop_geometry))                  \
    X(52, Core, vlc_object_find_name, VlcObjectFindNameFn)                                                   \
    X(53, Vlc, libvlc_media_get_object_arc, VlcMediaGetObjectArcFn)                                          \
    X(54, Core, config_PutPsz, VlcConfigPutPszFn)                                                            \
    X(55, Core, config_GetPsz, VlcConfigGetPszFn)                                                            \
    X(56, Core, var_SetChecked, VlcVarSetCheckedFn)                                                          \
    X(57, Core, input_Control, VlcInputControlFn)                                                            \
    X(58, Core, vlc_object_release, VlcObjectReleaseFn)                                                      \
    X(59, Vlc, libvlc_video_take_snapshot, decltype(&::libvlc_video_take_snapshot))                          \
    X(60, Vlc, libvlc_video_get_size, decltype(&::libvlc_video_get_size))                                    \
    X(61, Vlc, libvlc_media_player_is_recordable, VlcIsRecordableFn)                                         \
    X(62, Vlc, libvlc_media_player_is_recording, VlcIsRecordableFn)                                          \
    X(63, Vlc, libvlc_media_player_record_start, VlcRecordStartFn)                                           \
    X(64, Vlc, libvlc_media_player_record_stop, VlcRecordStopFn)                                             \
    X(65, Convert, synth_trans, ConvertSynthTransFn)                                                         \
    X(66, Convert, stop_transcoding, ConvertStopFn)                                                          \
    X(67, Convert, setposition_callback, ConvertSetPositionCallbackFn)                                       \
    X(68, Convert, synth_image, ConvertSynthImageFn)                                                         \
    X(69, Vlc, libvlc_media_player_get_state, decltype(&::libvlc_media_player_get_state))                    \
    X(70, Vlc, libvlc_media_player_is_seekable, decltype(&::libvlc_media_player_is_seekable))                \
    X(71, Vlc, libvlc_log_set, decltype(&::libvlc_log_set))                                                  \
    X(72, Convert, convert_last_error, ConvertLastErrorFn)

// Some rows are deprecated in the libVLC headers; they are only looked up, never called.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
struct VlcFunctionTable {
#define ORBI_VLC_MEMBER(row, lib, name, type) type name = nullptr;
    ORBI_VLC_FUNCTIONS(ORBI_VLC_MEMBER)
#undef ORBI_VLC_MEMBER

    static constexpr int kRowCount = 72;
    struct Row {
        int number;
        VlcLibrary library;
        const char* name;
    };
    // The rows in table order.
    static const Row kRows[kRowCount];

    // The entry of row `index` (0-based) as an untyped pointer, and setting it (for loaders and
    // tests that fill the table by name). Out-of-range indexes give null / do nothing.
    [[nodiscard]] void* Entry(int index) const;
    void SetEntry(int index, void* pointer);
    // 0-based index of `name`, or -1.
    [[nodiscard]] static int IndexOf(const char* name);
};
#pragma GCC diagnostic pop

// The stock libVLC event types the engine attaches (values of libvlc_event_e).
inline constexpr int kVlcEventPlaying = libvlc_MediaPlayerPlaying;                 // 260
inline constexpr int kVlcEventPaused = libvlc_MediaPlayerPaused;                   // 261
inline constexpr int kVlcEventEndReached = libvlc_MediaPlayerEndReached;           // 265
inline constexpr int kVlcEventPositionChanged = libvlc_MediaPlayerPositionChanged; // 268
static_assert(kVlcEventPlaying == 260 && kVlcEventPaused == 261 && kVlcEventEndReached == 265 &&
              kVlcEventPositionChanged == 268);
