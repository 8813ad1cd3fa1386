// Private message numbers of the Converter window, its preview panel and the merge dialog. Their
// meaning is local to those windows (the main window's own numbers are in skin/AppMessages.h; some
// numbers are shared on purpose: the preview's play toggle, seek and end notice reuse the main
// window's UM_TOGGLE_PLAY, UM_SEEK and UM_ENGINE_NOTIFY codes).
#pragma once

#include "skin/AppMessages.h"

namespace orbi::converter {

using orbi::app::kWmUser;

// Preview panel -> its parent: the range thumbs moved (start or end).
constexpr int UM_PREVIEW_RANGE = kWmUser + 267; // 1291

// Converter window to itself.
constexpr int UM_PHOTO_JOB = kWmUser + 261;    // 1285 run the photo job on the UI thread
constexpr int UM_VIDEO_JOB = kWmUser + 262;    // 1286 hand the video job to the worker
constexpr int UM_CANCEL_JOB = kWmUser + 265;   // 1289 cancel the running video job and wait
constexpr int UM_CLOSE_DIALOG = kWmUser + 266; // 1290 end the dialog
constexpr int UM_OPEN_MERGE = kWmUser + 269;   // 1293 run the merge dialog
// Worker -> Converter window: a video job ended; wParam = the converter's result, lParam = 1 when it
// was stopped. The result boxes are shown here, on the UI thread.
constexpr int UM_VIDEO_JOB_DONE = kWmUser + 272; // 1296

// Merge dialog to itself.
constexpr int UM_MERGE_CLOSE = kWmUser + 270; // 1294
constexpr int UM_MERGE_START = kWmUser + 271; // 1295
// Merge worker -> merge dialog: the merge ended; wParam = the converter's result.
constexpr int UM_MERGE_DONE = kWmUser + 273; // 1297

// Timer ids.
constexpr int TIMER_PREVIEW_POSITION = 1; // preview: position marker, 250 ms
constexpr int TIMER_PREVIEW_PHOTO = 5;    // preview: picture redraw, 25 ms
constexpr int TIMER_JOB_PROGRESS = 2;     // Converter window: progress and time left, 1000 ms
constexpr int kPreviewPositionPeriodMs = 250;
constexpr int kPreviewPhotoPeriodMs = 25;
constexpr int kJobProgressPeriodMs = 1000;

} // namespace orbi::converter
