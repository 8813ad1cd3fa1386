// The main window's message table: one reaction per private message.
#include "app/CVideoPlayerDlg.h"

#include <QScreen>

#include "app/CBOTTOMDLG.h"
#include "app/CCaptionDlg.h"
#include "app/CFloatDlg.h"
#include "base/TimeText.h"
#include "converter/CCompositeDlg.h"
#include "dialogs/CNetStreamDlg.h"
#include "dialogs/CSubTitleDlg.h"
#include "dialogs/CVideoInfoDlg.h"
#include "skin/AppMessageBox.h"
#include "skin/AppMessages.h"
#include "skin/CMessageEvent.h"
#include "skin/CSliderVolume.h"
#include "skin/CVideoControl.h"

using namespace orbi::app;
using namespace orbi::base;

// Consumes every CMessageEvent and reports it handled, so QDialog never sees the private messages;
// any other event goes to the base class.
bool CVideoPlayerDlg::event(QEvent* e) {
    if (auto* m = CMessageEvent::Cast(e)) {
        OnMessage(*m);
        return true;
    }
    return QDialog::event(e);
}

// Read under m_positionMutex, the same lock that OnPosition, OnEngineNotify and OnEndReached take
// when they write the position.
int CVideoPlayerDlg::LastPosition() {
    std::lock_guard<std::mutex> lock(m_positionMutex);
    return m_lastPosition;
}

// Set by OnEndReached and cleared by the playing notice; while it is set, OnPosition keeps no new
// position.
bool CVideoPlayerDlg::PositionBlocked() {
    std::lock_guard<std::mutex> lock(m_positionMutex);
    return m_positionBlocked;
}

// Routes a stop through UM_ENGINE_NOTIFY, so it reaches OnEndReached by the same path as an end
// reported by the engine; only kEndFromMedia makes OnEndReached ask for a stream failure.
void CVideoPlayerDlg::SendEndNotice(qintptr origin) {
    CMessageEvent::Send(this, UM_ENGINE_NOTIFY, kNoticeEndReached, origin);
}

// The engine state is read once, before the switch, and most cases test this snapshot;
// UM_NEXT_FRAME reads it again because NextFrame can change it.
void CVideoPlayerDlg::OnMessage(CMessageEvent& m) {
    const EngineState state = m_engine->State();
    const qintptr l = m.LParam();
    switch (m.Message()) {
    case UM_SCREENSHOT:
        OnScreenshot();
        break;
    case UM_TOGGLE_PLAY:
        OnTogglePlay();
        break;
    case UM_POSITION:
        OnPosition(static_cast<int>(l));
        break;
    case UM_SET_VOLUME:
        // Volume, seek and mute are dropped while nothing has been opened (state None).
        if (state != EngineState::None) {
            m_engine->SetVolume(static_cast<int>(l));
        }
        break;
    case UM_SEEK:
        if (state != EngineState::None) {
            // The target becomes the last position at once, so LastPosition reports it before any
            // later position message.
            m_lastPosition = static_cast<int>(l);
            m_engine->Seek(static_cast<int>(l));
        }
        break;
    case UM_SUBTITLE_FILE:
        OnSubtitleFile();
        break;
    case UM_OPEN_LOCATION:
        OnOpenLocation();
        break;
    case UM_EXIT:
        reject();
        break;
    case UM_MINIMIZE:
        showMinimized();
        break;
    case UM_CLOSE_TINT_POPUP:
        break; // the tint pop-up is never created
    case UM_MAIN_MENU:
        // The menu is anchored 130 px left of the window's right edge and 30 px below its top: a
        // window at x 0 and 1280 wide has right() 1279, so the menu x is 1279 + 1 - 130 = 1150.
        ShowMainMenu(QPoint(geometry().right() + 1 - 130, geometry().top() + 30));
        break;
    case UM_OPEN_FILE:
        // With a probed OpenGL major version below 2, current playback is ended as a user stop
        // before the open flow starts.
        if (m_engine->ProbedGlMajor() < 2) {
            SendEndNotice(kEndFromUser);
        }
        OpenFileFlow();
        break;
    case UM_NEXT_FRAME:
        m_engine->NextFrame();
        // ShowPauseImage(false) is the look OnTogglePlay uses after pausing, so a frame step that
        // leaves the engine paused keeps the button in that look.
        if (m_engine->State() == EngineState::Paused) {
            m_bottom->ShowPauseImage(false);
        }
        break;
    case UM_MUTE:
        if (state != EngineState::None) {
            m_engine->Mute(m.WParam() != 0 ? 1 : 0);
        }
        break;
    case UM_TOGGLE_MAXIMIZE:
        OnToggleMaximize(false);
        break;
    case UM_MAXIMIZE_LEGACY:
        // Both legacy messages take the legacy path: geometry changes, but auto-hide and the
        // caption's maximised look stay as they were, and the window is repainted at once.
        OnToggleMaximize(true);
        break;
    case UM_FULLSCREEN_LEGACY:
        OnToggleMaximize(true);
        break;
    case UM_ENGINE_NOTIFY:
        OnEngineNotify(static_cast<int>(m.WParam()), l);
        break;
    case UM_CAPTION_HOVER:
        // Hovering stops the auto-hide timer so the bar stays up; the caption is only brought back
        // in auto-hide mode, the bottom bar always.
        if (m_autoHide) {
            m_caption->show();
            KillTimer(TIMER_BARS_AUTOHIDE);
        }
        break;
    case UM_BOTTOM_HOVER:
        m_bottom->show();
        KillTimer(TIMER_BARS_AUTOHIDE);
        break;
    case UM_CAPTION_LEAVE:
    case UM_BOTTOM_LEAVE:
        if (m_autoHide) {
            // Leaving either bar restarts the hide timer only in auto-hide mode, which
            // OnToggleMaximize turns on when it maximises.
            StartTimer(TIMER_BARS_AUTOHIDE);
        }
        break;
    case UM_TOGGLE_TOOLBAR:
        OnToggleToolbar();
        break;
    case UM_OPEN_STITCHER:
        OnOpenStitcher();
        break;
    case UM_SHOW_TOOLBAR:
        OnShowToolbar();
        break;
    case UM_TOOLBAR_IDLE:
        if (m_toolbar->isVisible()) {
            StartTimer(TIMER_TOOLBAR_AUTOHIDE);
        }
        break;
    case UM_RENDER_TICK:
        // Render ticks reach the engine only while it plays or is paused.
        if (m_engine->IsPlaying() != 0 || state == EngineState::Paused) {
            m_engine->RenderTick();
        }
        break;
    case UM_DRAG: {
        // LParam carries the address of two floats, x then y; a null address is ignored.
        const auto* v = reinterpret_cast<const float*>(l);
        if (v != nullptr) {
            m_engine->Drag(v[0], v[1]);
        }
        break;
    }
    case UM_FLING: {
        const auto* v = reinterpret_cast<const float*>(l);
        if (v != nullptr) {
            m_engine->Fling(v[0], v[1]);
        }
        break;
    }
    case UM_ZOOM:
        m_engine->ZoomStep(static_cast<int>(l));
        break;
    case UM_VIEW_MODE:
        OnViewMode(static_cast<int>(l));
        break;
    case UM_DROP_FILES:
        // The current playback is ended as a user stop before the dropped files are opened.
        SendEndNotice(kEndFromUser);
        DropFiles(m_surface->TakeDroppedFiles());
        break;
    case UM_SURFACE_CLICK:
        if (m_toolbar->isVisible()) {
            m_toolbar->hide();
        }
        break;
    case UM_SCREENSHOT_SAVED:
        OnScreenshotSaved(l);
        break;
    case UM_STOP_AND_FORGET:
        // An end notice is sent only when something is open; m_mediaPath is cleared either way, so
        // with no stream location OnTogglePlay then returns without acting.
        if (state != EngineState::None && state != EngineState::Stopped) {
            SendEndNotice(kEndFromUser);
        }
        m_mediaPath.clear();
        break;
    case UM_SET_THEME:
        m_themeId = static_cast<int>(l);
        ApplyTheme();
        update();
        m_caption->update();
        m_bottom->update();
        break;
    case UM_SET_TINT:
        OnSetTint(static_cast<int>(m.WParam()), static_cast<int>(l));
        break;
    case UM_REPAINT_ALL:
        // The volume slider's background is reset before the repaint so that it is drawn again in
        // the new look.
        m_bottom->VolumeSlider()->ResetBackground();
        update();
        m_caption->update();
        m_bottom->update();
        break;
    case UM_ROTATE_LEFT:
    case UM_ROTATE_RIGHT:
        if (state != EngineState::None && state != EngineState::Stopped) {
            // Adding 270 turns by -90 modulo 360, so the angle stays in 0..359: 0 turned left
            // gives 270, and 270 turned right gives 0.
            const int step = m.Message() == UM_ROTATE_LEFT ? 270 : 90;
            m_toolbar->SetRotationAngle((m_toolbar->RotationAngle() + step) % 360);
            m_engine->SetVideoRotation(m_toolbar->RotationAngle());
        }
        break;
    case UM_VLC_SNAPSHOT:
        if (state != EngineState::None && state != EngineState::Stopped) {
            m_engine->TakeVideoSnapshot();
            // An engine error takes precedence; the saved path is shown only when there is no
            // error, and with neither nothing is shown.
            if (!m_engine->LastError().empty()) {
                AppMessageBox::show(this, QString::fromStdString(m_engine->LastError()));
            } else if (!m_engine->LastSnapshotPath().empty()) {
                AppMessageBox::show(
                    this,
                    tr("Snapshot saved to: %1").arg(QString::fromStdString(m_engine->LastSnapshotPath())),
                    tr("Finish"));
            }
        }
        break;
    case UM_TOGGLE_RECORD:
        OnToggleRecord();
        break;
    default:
        break; // loop, flipper and rewind of the hidden bottom-bar buttons are ignored
    }
}

void CVideoPlayerDlg::OnPosition(int percent) {
    const EngineState s = m_engine->State();
    // Only Playing or Paused positions are kept, and a position of 0 is never stored, so a zero
    // report cannot overwrite the last position.
    if ((s != EngineState::Playing && s != EngineState::Paused) || percent == 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_positionMutex);
    if (!m_positionBlocked) {
        m_lastPosition = percent;
    }
}

void CVideoPlayerDlg::OnTogglePlay() {
    // Nothing to play when neither a file path nor a stream location is known.
    if (m_mediaPath.isEmpty() && m_location.isEmpty()) {
        return;
    }
    switch (m_engine->State()) {
    case EngineState::Playing:
        m_engine->Pause();
        m_bottom->ShowPauseImage(false);
        break;
    case EngineState::Paused:
        m_engine->Play();
        m_bottom->ShowPauseImage(true);
        break;
    case EngineState::Opened:
        break;
    case EngineState::None:
    case EngineState::Stopped:
        // A stream location takes precedence over a file; OpenLocation sets the button itself,
        // while for a file the playing look is set only when OpenCurrent does not return -1.
        if (!m_location.isEmpty()) {
            (void)OpenLocation(m_location);
        } else if (OpenCurrent(false, false) != -1) {
            m_bottom->ShowPauseImage(true);
        }
        break;
    }
}

// lParam is the end origin for end notices and, for playing notices, a value handed to
// TimeText::format as the duration.
void CVideoPlayerDlg::OnEngineNotify(int code, qintptr lParam) {
    switch (code) {
    case kNoticeEndReached:
        OnEndReached(lParam == kEndFromMedia);
        break;
    case kNoticePaused:
        m_bottom->ShowPauseImage(false);
        break;
    case kNoticePlaying: {
        // The block scope releases the lock before the engine and the widgets are called.
        std::lock_guard<std::mutex> lock(m_positionMutex);
        m_positionBlocked = false;
    }
        m_engine->PlayingNoticed();
        m_bottom->ShowPauseImage(m_engine->State() != EngineState::Paused);
        // Values below 1 leave the duration text and the info dialog untouched.
        if (lParam >= 1) {
            if (m_infoDlg != nullptr && m_infoDlg->isVisible()) {
                m_engine->RefreshMediaInfoLines();
                CMessageEvent::Post(m_infoDlg.data(), UM_REFRESH_INFO);
            }
            m_bottom->SetDurationText(QString::fromStdString(TimeText::format(static_cast<quint32>(lParam))));
        }
        break;
    default:
        break;
    }
}

void CVideoPlayerDlg::OnEndReached(bool fromMedia) {
    // Asked before the stop releases the player that knows: a stream that could not be opened or
    // read to its end is named with libVLC's reason instead of just going back to the logo.
    const QString failure = fromMedia && !m_location.isEmpty() && m_engine->State() != EngineState::Stopped
                                ? QString::fromStdString(m_engine->PlaybackFailure())
                                : QString();
    {
        std::lock_guard<std::mutex> lock(m_positionMutex);
        // Blocking and zeroing under the lock keeps late position messages from bringing back a
        // position after the stop; the playing notice unblocks.
        m_positionBlocked = true;
        m_lastPosition = 0;
    }
    m_bottom->ShowPauseImage(false);
    m_engine->Stop();
    UpdateRecordingMark();
    // Rotation, clock, photo timer, clock text, surface and duration are all reset after Stop, so
    // the next media starts from a neutral view.
    m_toolbar->SetRotationAngle(0);
    KillTimer(TIMER_CLOCK);
    if (m_photo) {
        KillTimer(TIMER_PHOTO_TICK);
    }
    m_bottom->Clock(0, 0);
    m_surface->hide();
    m_bottom->SetDurationText(TimeText::kNeutral);
    m_bottom->ShowPauseImage(false);
    if (!m_location.isEmpty()) {
        // A stream that ended shows nothing any more; play opens it again and names it again.
        m_caption->SetTitle(QString());
        UpdateWindowTitle(QString());
    }
    update();
    // The failure is shown last, after the window is back to its stopped state.
    if (!failure.isEmpty()) {
        AppMessageBox::show(this, tr("this stream cannot be played: %1").arg(failure));
    }
}

void CVideoPlayerDlg::OnToggleMaximize(bool legacy) {
    // Restoring uses the geometry saved when maximising; without legacy it also leaves auto-hide
    // mode, stops the hide timer and shows both bars.
    if (m_maximized) {
        m_maximized = false;
        setGeometry(m_normalGeometry);
        if (!legacy) {
            m_autoHide = false;
            m_caption->SetMaximizedLook(false);
            KillTimer(TIMER_BARS_AUTOHIDE);
            ShowBars(true, true);
        }
    } else {
        // Maximised by hand: a frameless window is not reliably maximised by every window manager.
        m_normalGeometry = geometry();
        m_maximized = true;
        if (QScreen* s = screen()) {
            setGeometry(s->availableGeometry());
        }
        if (!legacy) {
            m_autoHide = true;
            m_caption->SetMaximizedLook(true);
            StartTimer(TIMER_BARS_AUTOHIDE);
        }
    }
    // The state is also exposed as a dynamic property, which style sheet property selectors can
    // match.
    setProperty("orbiMaximized", m_maximized);
    if (legacy) {
        repaint();
    }
    // Focus goes back to the video surface after either change.
    m_surface->setFocus(Qt::OtherFocusReason);
}

void CVideoPlayerDlg::OnShowToolbar() {
    // No toolbar while the caption is hidden or the stitcher dialog is visible, and nothing is
    // done when it is already up.
    if (!m_caption->isVisible() || StitcherVisible()) {
        return;
    }
    if (m_toolbar->isVisible()) {
        return;
    }
    PlaceToolbar();
    m_toolbar->update();
    // A picture counts as shown only when the engine shows a photo and the photo timer runs; the
    // toolbar also needs a qualified source.
    const bool pictureShown = m_photo && m_engine->PhotoShown() && m_photoTimer.isActive();
    if (!m_notQualified && (m_engine->State() != EngineState::None || pictureShown)) {
        m_toolbar->show();
        KillTimer(TIMER_TOOLBAR_AUTOHIDE);
    }
}

void CVideoPlayerDlg::OnToggleToolbar() {
    if (m_toolbar->isVisible()) {
        m_toolbar->hide();
    } else {
        PlaceToolbar();
        m_toolbar->show();
    }
}

void CVideoPlayerDlg::OnOpenStitcher() {
    // The toolbar is hidden on every request; a second request while the dialog exists does
    // nothing more.
    m_toolbar->hide();
    if (m_stitcher) {
        return;
    }
    auto* dlg = new CCompositeDlg(this, m_environment, m_outputFolder);
    // Stored before exec, so StitcherVisible and Stitcher see the dialog while its modal loop
    // runs.
    m_stitcher = dlg;
    if (!m_mediaPath.isEmpty() && !dlg->Busy()) {
        dlg->SetInput(m_mediaPath, m_photo);
    }
    // Playback stops once the dialog shows: its preview plays the file instead.
    CMessageEvent::Post(this, UM_ENGINE_NOTIFY, kNoticeEndReached, kEndFromUser);
    // exec blocks until the dialog closes; the output folder is read afterwards and the dialog is
    // deleted here.
    dlg->exec();
    // The Converter window may have changed the output folder; screenshots follow it.
    if (!dlg->OutputFolder().isEmpty()) {
        m_outputFolder = dlg->OutputFolder();
    }
    delete dlg;
}

bool CVideoPlayerDlg::StitcherVisible() const {
    return m_stitcher && m_stitcher->isVisible();
}

void CVideoPlayerDlg::OnViewMode(int mode) {
    COpenglRender* renderer = m_engine->Renderer();
    // The direction and reset modes only steer the renderer or the engine; every other value
    // becomes the engine's view mode.
    if (mode == kViewDirection) {
        if (renderer != nullptr) {
            renderer->SetDirection(m_toolbar->Direction());
        }
    } else if (mode == kViewReset) {
        m_engine->ResetView();
    } else {
        m_engine->SetViewMode(mode);
        // Only modes from kViewSphere to kViewLayer are selected on the toolbar.
        if (mode >= kViewSphere && mode <= kViewLayer) {
            m_toolbar->Select(mode); // keeps the toolbar right when the mode came from elsewhere
        }
        // The mode is applied only once a renderer exists.
        if (renderer != nullptr) {
            m_engine->ApplyViewMode();
        }
    }
}

void CVideoPlayerDlg::OnSubtitleFile() {
    const QString path = m_subtitleDlg->Path();
    const EngineState s = m_engine->State();
    if (path.isEmpty()) {
        return;
    }
    // With nothing playing, or a photo shown, the path is kept in m_pendingSubtitle instead of
    // being applied.
    if (s == EngineState::None || s == EngineState::Stopped || m_photo) {
        // Kept for the next video rather than dropped without a word.
        m_pendingSubtitle = path;
        AppMessageBox::show(this,
                            tr("The subtitles will be shown with the next video you open: %1").arg(path));
        return;
    }
    ApplySubtitle(path);
}

void CVideoPlayerDlg::ApplySubtitle(const QString& path) {
    m_engine->SetSubtitleFile(path.toStdString());
    // The engine reports a failure through LastError, which is shown as is.
    if (!m_engine->LastError().empty()) {
        AppMessageBox::show(this, QString::fromStdString(m_engine->LastError()));
    }
}

void CVideoPlayerDlg::OnOpenLocation() {
    (void)OpenLocation(m_netStreamDlg->Location());
}

bool CVideoPlayerDlg::OpenLocation(const QString& location) {
    // Visibility is recorded first, so a failed open hides the surface again only when it was
    // hidden before.
    const bool wasVisible = m_surface->isVisible();
    PrepareVideoWindow();
    // Only a return of 1 counts as success; it leaves photo mode and replaces the file path with
    // the location.
    if (m_engine->OpenMediaLocation(location.toStdString()) == 1) {
        if (m_photo) {
            m_photo = false;
            KillTimer(TIMER_PHOTO_TICK);
        }
        m_mediaPath.clear();
        m_location = location;
        // No panorama views until the stream's size is known (CheckStreamSize).
        m_streamSized = false;
        m_notQualified = true;
        m_toolbar->hide();
        m_engine->Play();
        m_bottom->ShowPauseImage(true);
        InstallSink();
        StartTimer(TIMER_CLOCK);
        MediaOpened(location);
        return true;
    }
    if (!wasVisible) {
        m_surface->hide();
    }
    AppMessageBox::show(
        this, tr("this stream cannot be played: %1").arg(QString::fromStdString(m_engine->LastError())));
    return false;
}

void CVideoPlayerDlg::CheckStreamSize() {
    // Runs at most once per stream: m_streamSized stops further checks, and nothing happens until
    // the engine has an output width.
    if (m_location.isEmpty() || m_streamSized || m_engine->OutputWidth() <= 0) {
        return;
    }
    // The decoder's buffer may be a few lines taller than the picture: the size libVLC shows decides.
    const SurfaceSize shown = m_engine->LearnStreamSize();
    if (shown.width <= 0) {
        return; // the output is starting; asked again at the next tick
    }
    m_streamSized = true;
    const int w = shown.width;
    const int h = shown.height;
    // Only a 2:1 picture qualifies for panorama: 3840 x 1920 turns the planet view on, while 1920
    // x 1080 stays unqualified and is not checked again.
    if (h > 0 && w == 2 * h) {
        m_notQualified = false;
        m_toolbar->Configure(false, 0, w, h);
        OnViewMode(kViewPlanet);
    }
}

// Returns the dialog pointer without transferring ownership; OnOpenStitcher deletes the dialog
// after exec.
CCompositeDlg* CVideoPlayerDlg::Stitcher() const {
    return m_stitcher.data();
}
