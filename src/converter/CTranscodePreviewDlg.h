// The preview panel (dialog 362): plays one file through a panorama session of its own, drawn by the
// panorama renderer on its own video surface, and carries a range slider whose start and end thumbs
// limit the stretch the preview plays. The Converter window reads the range to pick the part of a
// video to stitch; the transcoding dialog embeds the same panel to look at a job's file.
//
// The range is kept in milliseconds (the slider runs over the whole duration once it is known), so a
// long video can still be cut at any frame: with the slider focused, Left and Right move the thumb
// last used (the start thumb at first) by one frame; Up picks the end thumb, Down the start thumb.
// The labels show tenths of a second. Seeking and the position reports stay in whole percent of the
// player's position (what libVLC's position events carry).
//
// Life of a preview: Load() stops what plays, opens the file and plays it until the first playing
// notice, which writes the whole duration into the end label and pauses as soon as the first frame
// is drawn (within a second at most), so the first frame stays on screen. Play plays up to the end
// thumb, where playback pauses and jumps back to the start thumb; at the end of the file the file is
// reopened, paused and rewound. LoadPhoto() shows a picture redrawn every 25 ms instead.
//
// Messages (message events posted to the panel, numbers from skin/AppMessages.h):
//   UM_TOGGLE_PLAY          open-and-play when closed or stopped, else pause/play
//   UM_POSITION   lParam    percent reported by the session (0 ignored)
//   UM_SEEK       lParam    percent to seek to
//   UM_ENGINE_NOTIFY wParam kNoticeEndReached (lParam kEndFromUser: the file ended by itself),
//                           kNoticePaused, kNoticePlaying (lParam = duration in ms)
//   UM_RANGE_NOTIFY lParam  0 start thumb, 1 end thumb, 2 click between the thumbs
//   UM_RENDER_TICK, UM_DRAG, UM_FLING, UM_ZOOM from the video surface
// The panel posts UM_PREVIEW_RANGE to its parent whenever a thumb moved.
//
// Threads: the session's events arrive on libVLC's threads and are only posted to the panel;
// everything else runs on the UI thread.
#pragma once

#include <cstdint>
#include <memory>

#include <QBasicTimer>
#include <QString>
#include <QWidget>

#include "engine/CPlayerEngine.h"

class CButtonEx;
class CMessageEvent;
class CRangeSlider;
class CSliderCtrlEx;
class CVideoControl;
class QLabel;

class CTranscodePreviewDlg : public QWidget {
    Q_OBJECT
public:
    // `environment` configures the panel's own engine (tests pass quiet libVLC arguments).
    explicit CTranscodePreviewDlg(QWidget* parent, EngineEnvironment environment = {});
    ~CTranscodePreviewDlg() override;

    // Ends the session and frees libVLC. Owners call it before the window holding the panel is
    // hidden or destroyed: libVLC's thread draws into the panel's native window until then (a
    // top-level window is unmapped and torn down before its children are destroyed). Idempotent;
    // the destructor calls it too. A later Load() starts a new session.
    void Shutdown();

    // Stops what plays, then opens `path` (UTF-8) as a video and pauses on its first frame.
    void Load(const QString& path);
    // Shows a camera or panorama picture. False (after the not-qualified or OpenGL box) when it
    // cannot be shown.
    bool LoadPhoto(const QString& path);

    // The range in milliseconds (start < end; the end is the duration until a thumb moves, 0 before
    // the first playing notice) and the duration of the loaded video in ms (0 until it played once).
    int64_t RangeStartMs() const { return m_startMs; }
    int64_t RangeEndMs() const { return m_endMs; }
    int Current() const { return m_current; }
    int64_t DurationMs() const { return m_durationMs; }
    const QString& Path() const { return m_path; }
    CPlayerEngine& Engine() { return *m_engine; }
    // A loaded picture is being redrawn (a stopped one keeps whatever the screen last held).
    bool PhotoRedrawing() const { return m_photoTimer.isActive(); }

    CRangeSlider* RangeSlider() const { return m_range; }
    CButtonEx* PlayButton() const { return m_play; }
    CButtonEx* StopButton() const { return m_stop; }
    QLabel* StartLabel() const { return m_startLabel; }
    QLabel* EndLabel() const { return m_endLabel; }
    CVideoControl* Surface() const { return m_surface; }

    // "hh:mm:ss.t" (tenths, truncated) of a time in ms; hours grow past two digits.
    static QString ThumbText(int64_t ms);
    // Milliseconds one frame lasts in the loaded video (40 when the file names no frame rate).
    int64_t FrameMs() const { return m_frameMs; }

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void OnMessage(const CMessageEvent& m);
    // What Load() and LoadPhoto() share: stop the current file, drop its queued notices, rewind the
    // range to the whole file.
    void BeginFile(const QString& path, bool photo);
    void OnTogglePlay();
    void OpenAndPlay();
    void OnEndOrStop(qintptr origin);
    void OnPlaying(int64_t durationMs);
    void PauseForFirstFrame();
    void OnRangeNotify(int what);
    // Moves the last-used thumb by `frames` frames (the keyboard).
    void StepThumb(int frames);
    // Whole percent of the duration (seeks and the auto-rewind work in percent) and back.
    int PercentOf(int64_t ms) const;
    int64_t CurrentMs() const;
    void OnPlayClicked();
    void ShowPlayLook(bool pauseLook);
    void InstallEngineHooks();
    void PrepareVideoWindow();
    void StopTimers();
    void DropQueuedNotices();

    std::unique_ptr<CPlayerEngine> m_engine;
    CVideoControl* m_surface = nullptr;
    CButtonEx* m_play = nullptr;
    CButtonEx* m_stop = nullptr;
    CSliderCtrlEx* m_position = nullptr;
    CRangeSlider* m_range = nullptr;
    QLabel* m_startLabel = nullptr;
    QLabel* m_endLabel = nullptr;
    QBasicTimer m_positionTimer; // TIMER_PREVIEW_POSITION
    QBasicTimer m_photoTimer;    // TIMER_PREVIEW_PHOTO

    QString m_path;
    bool m_photo = false;
    bool m_firstPlay = false;
    bool m_pauseOnFirstFrame = false;
    bool m_hooksInstalled = false;
    int64_t m_startMs = 0;
    int64_t m_endMs = 0;
    int64_t m_frameMs = 40;
    int m_activeThumb = 0; // 0 start, 1 end: the one the keyboard moves
    int m_current = 0;
    int64_t m_durationMs = 0;
};
