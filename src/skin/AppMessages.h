// Private message numbers of the main window and the ids that travel with them.
//
// Every window of the player talks to the main window by posting (or, when a pointer is lent for
// the duration of the call, sending) a message event carrying (number, wParam, lParam). The numbers
// are WM_USER + N with WM_USER = 1024 and must not change: bars, dialogs, the renderer and the
// engine sink all use them.
#pragma once

namespace orbi::app {

constexpr int kWmUser = 1024;

// Messages handled by the main window.
constexpr int UM_SCREENSHOT = kWmUser + 110;        // 1134 toolbar SnapShot
constexpr int UM_STOP_AND_FORGET = kWmUser + 203;   // 1227
constexpr int UM_TOGGLE_PLAY = kWmUser + 205;       // 1229 play button, drop handler
constexpr int UM_SET_THEME = kWmUser + 206;         // 1230 lParam theme id
constexpr int UM_SET_TINT = kWmUser + 207;          // 1231 wParam 1030..1032, lParam value
constexpr int UM_REPAINT_ALL = kWmUser + 208;       // 1232
constexpr int UM_POSITION = kWmUser + 210;          // 1234 lParam percent
constexpr int UM_SET_VOLUME = kWmUser + 211;        // 1235 wParam 1021, lParam 0..80
constexpr int UM_SEEK = kWmUser + 212;              // 1236 wParam 1020, lParam 0..99
constexpr int UM_SUBTITLE_FILE = kWmUser + 213;     // 1237
constexpr int UM_OPEN_LOCATION = kWmUser + 214;     // 1238
constexpr int UM_REFRESH_INFO = kWmUser + 215;      // 1239 to the properties dialog
constexpr int UM_EXIT = kWmUser + 217;              // 1241
constexpr int UM_MAXIMIZE_LEGACY = kWmUser + 218;   // 1242
constexpr int UM_MINIMIZE = kWmUser + 219;          // 1243
constexpr int UM_CLOSE_TINT_POPUP = kWmUser + 220;  // 1244
constexpr int UM_MAIN_MENU = kWmUser + 221;         // 1245
constexpr int UM_FULLSCREEN_LEGACY = kWmUser + 223; // 1247
constexpr int UM_OPEN_FILE = kWmUser + 224;         // 1248
constexpr int UM_NEXT_FRAME = kWmUser + 231;        // 1255
constexpr int UM_MUTE = kWmUser + 232;              // 1256 wParam 1 mute / 0 unmute
constexpr int UM_TOGGLE_MAXIMIZE = kWmUser + 233;   // 1257
constexpr int UM_ENGINE_NOTIFY = kWmUser + 238;     // 1262 wParam EngineEvent code
constexpr int UM_CAPTION_HOVER = kWmUser + 240;     // 1264
constexpr int UM_CAPTION_LEAVE = kWmUser + 241;     // 1265
constexpr int UM_BOTTOM_HOVER = kWmUser + 242;      // 1266
constexpr int UM_BOTTOM_LEAVE = kWmUser + 243;      // 1267
constexpr int UM_TOGGLE_TOOLBAR = kWmUser + 245;    // 1269
constexpr int UM_ROTATE_LEFT = kWmUser + 246;       // 1270
constexpr int UM_ROTATE_RIGHT = kWmUser + 247;      // 1271
constexpr int UM_OPEN_STITCHER = kWmUser + 248;     // 1272
constexpr int UM_SHOW_TOOLBAR = kWmUser + 249;      // 1273
constexpr int UM_TOOLBAR_IDLE = kWmUser + 250;      // 1274
constexpr int UM_VLC_SNAPSHOT = kWmUser + 254;      // 1278
constexpr int UM_TOGGLE_RECORD = kWmUser + 255;     // 1279
constexpr int UM_RENDER_TICK = kWmUser + 256;       // 1280 renderer -> surface -> main window
constexpr int UM_DRAG = kWmUser + 257;              // 1281 sent, lParam -> float[2]
constexpr int UM_FLING = kWmUser + 258;             // 1282 sent, lParam -> float[2]
constexpr int UM_ZOOM = kWmUser + 259;              // 1283 lParam minus the wheel delta
constexpr int UM_VIEW_MODE = kWmUser + 260;         // 1284 lParam mode
constexpr int UM_DROP_FILES = kWmUser + 263;        // 1287 lParam -> QStringList
constexpr int UM_SURFACE_CLICK = kWmUser + 264;     // 1288 sent
constexpr int UM_SCREENSHOT_SAVED = kWmUser + 268;  // 1292 renderer -> surface -> main window

// Bottom-bar buttons that the main window ignores (hidden controls).
constexpr int UM_LOOP_IGNORED = kWmUser + 227;    // 1251
constexpr int UM_FLIPPER_IGNORED = kWmUser + 222; // 1246
constexpr int UM_REWIND_IGNORED = kWmUser + 230;  // 1254

// Engine notice codes carried in wParam of UM_ENGINE_NOTIFY.
constexpr int kNoticeEndReached = 1258;
constexpr int kNoticePaused = 1259;
constexpr int kNoticePlaying = 1260;
constexpr int kNoticePositionChanged = 1261;

// Origin codes in lParam of an EndReached notice; all three are handled alike.
constexpr int kEndFromMedia = 1276;
constexpr int kEndFromUser = 1275;
constexpr int kEndBeforeOpen = 0;

// wParam values the sliders attach to their messages.
constexpr int kSeekSliderTag = 1020;
constexpr int kVolumeSliderTag = 1021;

// Tint slider ids carried in wParam of UM_SET_TINT.
constexpr int kTintHue = 1030;
constexpr int kTintSaturation = 1031;
constexpr int kTintBrightness = 1032;

// Timer ids of the main window (id 2 is unused).
constexpr int TIMER_CLOCK = 1;
constexpr int TIMER_BARS_AUTOHIDE = 3;
constexpr int TIMER_TOOLBAR_AUTOHIDE = 4;
constexpr int TIMER_PHOTO_TICK = 5;
constexpr int kClockPeriodMs = 500;
constexpr int kAutoHidePeriodMs = 3000;
constexpr int kPhotoTickPeriodMs = 25;

// View modes carried by UM_VIEW_MODE.
constexpr int kViewSphere = 0;
constexpr int kViewTile = 1;
constexpr int kViewPlanet = 2;
constexpr int kViewHalfball = 3;
constexpr int kViewIndome = 4;
constexpr int kViewLayer = 5;
constexpr int kViewFlat = 6;
constexpr int kViewDirection = 8;
constexpr int kViewReset = 9;

// Menu command ids.
constexpr int ID_OPEN_FILE = 32772;
constexpr int ID_NET_STREAM = 32789;
constexpr int ID_SUBTITLE = 32786;
constexpr int ID_PLAY_HISTORY = 32781;
constexpr int ID_HELP = 32780;
constexpr int ID_SETTINGS = 32782;
constexpr int ID_PROPERTIES = 32792;
constexpr int ID_EXIT = 32779;
constexpr int ID_ROTATE_0 = 32799;
constexpr int ID_ROTATE_90 = 32800;
constexpr int ID_ROTATE_180 = 32801;
constexpr int ID_ROTATE_270 = 32802;
constexpr int ID_RECORD = 32803;
constexpr int ID_TRANSCODE = 32807;

// Fixed geometry of the main window.
constexpr int kWindowWidth = 1024;
constexpr int kWindowHeight = 597;
constexpr int kCaptionHeight = 30;
constexpr int kBottomBarHeight = 55;
constexpr int kToolbarHeight = 30;
constexpr int kResizeBorder = 5;

} // namespace orbi::app
