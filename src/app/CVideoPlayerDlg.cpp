/*
 * Runs the main window, which owns the player engine, the video surface, the caption and bottom
 * bars, the floating toolbar, the menu and the helper dialogs. The engine reports back through two
 * paths installed at construction: owner callbacks for questions, sizes and render ticks, and an
 * event sink that only posts notices to this window. QBasicTimer members for the clock, bar
 * auto-hide, toolbar auto-hide, photo ticks and recording polls drive periodic work through
 * timerEvent. Layout comes from BarLayout::window on every show and resize. The toolbar, which is
 * its own top-level window, is placed separately in screen coordinates.
 */
#include "app/CVideoPlayerDlg.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>
#include <QWindow>

#include "app/BarLayout.h"
#include "app/CBOTTOMDLG.h"
#include "app/CBorderResizer.h"
#include "app/CCaptionDlg.h"
#include "app/CFloatDlg.h"
#include "base/Folders.h"
#include "base/OutputFolder.h"
#include "base/QtLog.h"
#include "dialogs/CNetStreamDlg.h"
#include "dialogs/CSubTitleDlg.h"
#include "dialogs/CVideoInfoDlg.h"
#include "skin/AppMessageBox.h"
#include "skin/AppMessages.h"
#include "skin/CMessageEvent.h"
#include "skin/CMyMenu.h"
#include "skin/CSkinFonts.h"
#include "skin/CSkinImage.h"
#include "skin/CSkinTint.h"
#include "skin/CVideoControl.h"
#include "skin/CVideoWindow.h"
#include "skin/EngineNotice.h"

using namespace orbi::app;

// The environment is copied into m_environment before it is moved into the engine, so the window
// keeps its own copy.
CVideoPlayerDlg::CVideoPlayerDlg(EngineEnvironment environment, QString outputFolder)
    : QDialog(nullptr, Qt::Window | Qt::FramelessWindowHint), m_outputFolder(std::move(outputFolder)) {
    // Construction: the engine binds its libraries; the skin and the neutral tint are set up.
    m_environment = environment;
    CPlayerEngine::RouteLibavLog();
    m_engine = std::make_unique<CPlayerEngine>(std::move(environment));
    m_subtitleDlg = std::make_unique<CSubTitleDlg>(this);
    m_netStreamDlg = std::make_unique<CNetStreamDlg>(this);
    CSkinImage::EnsureResources();
    setWindowIcon(QIcon(CSkinImage::PathOf(466)));
    m_idleLogo = CSkinImage::Load(153);
    CSkinTint::Reset();
    m_themeId = 2;
    qCDebug(orbi::base::lcApp) << "theme" << m_themeId;
    m_textFont = CSkinFonts::Song(14);
    InitDialog();
}

CVideoPlayerDlg::~CVideoPlayerDlg() {
    // The resizer is removed from the application's filters first, so no mouse event reaches it
    // while the window is torn down.
    qApp->removeEventFilter(m_resizer);
    // libVLC's threads must stop reporting before the window goes.
    m_engine->SetEventSink(nullptr);
    // The owner callbacks capture this, so they are cleared as well before the engine closes.
    m_engine->SetOwner({});
    m_engine->CloseEngine();
    delete m_menu;
    m_menu = nullptr;
    delete m_infoDlg;
}

void CVideoPlayerDlg::done(int result) {
    // libVLC's output thread draws on the video window until its player stops; hiding the window
    // under a running output lets the software rasteriser write into buffers that are gone.
    m_engine->SetEventSink(nullptr);
    // The sink is cleared first and the engine is stopped second, so events from the stopping
    // player are not posted to a window that is ending.
    m_engine->Stop();
    QDialog::done(result);
}

void CVideoPlayerDlg::InitDialog() {
    setObjectName("CVideoPlayerDlg");
    // An empty name makes the title the program name alone.
    UpdateWindowTitle(QString());
    setMinimumSize(kWindowWidth, kWindowHeight);
    // The window starts at the screen's top-left corner at its minimum size.
    setGeometry(0, 0, kWindowWidth, kWindowHeight);
    setMouseTracking(true);
    setAcceptDrops(true);
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_surface = new CVideoControl(this);
    m_surface->hide();
    m_surface->SetContextMenuProvider([this](const QPoint& pos) { ShowSurfaceMenu(pos); });
    // The renderer draws only what changed; a window uncovered again has lost its picture.
    m_surface->SetExposeHandler([this] {
        // The renderer may not exist yet, for example before anything is opened, so only an
        // existing one is invalidated.
        if (COpenglRender* renderer = m_engine->Renderer()) {
            renderer->Invalidate();
        }
    });
    VideoWindowHandle handle;
    handle.window = m_surface->VideoWindow();
    m_engine->SetVideoWindow(handle);
    InstallOwner();
    InstallSink();

    m_menu = new CMyMenu(this);
    m_menu->AddStandardItems();
    // Each menu action's data holds the command that RunCommand executes.
    connect(m_menu, &QMenu::triggered, this, [this](QAction* a) { RunCommand(a->data().toInt()); });

    ApplyTheme();

    // Both bars are children that post to this window. The toolbar only has this window as its
    // owner and is a top-level window of its own, so PlaceToolbar positions it in screen
    // coordinates.
    m_caption = new CCaptionDlg(this, this);
    m_bottom = new CBOTTOMDLG(this, this);
    m_caption->show();
    m_bottom->show();
    m_toolbar = new CFloatDlg(this);
    m_toolbar->hide();

    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // The earlier LayoutWindow call from ApplyTheme returned at once because the caption did not
    // exist yet, so this is the first real layout.
    LayoutWindow();

    // Without a given output folder, one is resolved under the temporary folder. A given folder
    // gets a trailing '/' added, so file names can be appended to it directly.
    if (m_outputFolder.isEmpty()) {
        m_outputFolder =
            QString::fromStdString(orbi::base::OutputFolder::resolve(orbi::base::Folders::temporaryFolder()));
    } else if (!m_outputFolder.endsWith('/')) {
        m_outputFolder += '/';
    }
    // The resizer stops offering edges while the window is maximised. It filters the whole
    // application because child widgets and the native video window receive the mouse events.
    m_resizer = new CBorderResizer(this, m_surface->VideoWindow(), [this] { return m_maximized; });
    qApp->installEventFilter(m_resizer);
}

void CVideoPlayerDlg::UpdateWindowTitle(const QString& name) {
    // What task bars and window switchers show: the open file first, then the program.
    const QString program = QStringLiteral("Orbivanta Player");
    // For example, the name "a.mp4" gives "a.mp4", an em dash, and then the program name.
    setWindowTitle(name.isEmpty() ? program : name + QStringLiteral(" \u2014 ") + program);
}

void CVideoPlayerDlg::InstallOwner() {
    EngineOwner owner;
    // The engine's end notice is reported as kEndBeforeOpen.
    owner.endNotice = [this](CPlayerEngine&) { SendEndNotice(kEndBeforeOpen); };
    owner.askPlayWithoutPanorama = [this] {
        // Returns true only when OK is chosen.
        return AppMessageBox::show(
                   this,
                   "The driver of Video Card does not support OpenGL2.0. Do you want to play as "
                   "non-panoramic video?",
                   QString(), QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    owner.focusVideoWindow = [this] { m_surface->setFocus(Qt::OtherFocusReason); };
    owner.videoWindowSize = [this] {
        // The size is given in device pixels: an 800×450 surface at ratio 1.5 gives 1200×675.
        const qreal dpr = m_surface->devicePixelRatioF();
        return SurfaceSize{int(m_surface->width() * dpr), int(m_surface->height() * dpr)};
    };
    // The render callbacks hold only a QPointer to the surface and post messages to it; they keep
    // no pointer to this window.
    QPointer<CVideoControl> surface = m_surface;
    owner.renderCallbacks.renderTick = [surface] { CMessageEvent::Post(surface.data(), UM_RENDER_TICK); };
    owner.renderCallbacks.screenshotSaved = [surface](const std::string&, bool written) {
        // The last argument is 1 when the screenshot was written and 2 when it was not.
        CMessageEvent::Post(surface.data(), UM_SCREENSHOT_SAVED, 0, written ? 1 : 2);
    };
    m_engine->SetOwner(std::move(owner));
}

// The engine numbers its events as the notices EngineNotice posts.
static_assert(static_cast<int>(EngineEvent::EndReached) == kNoticeEndReached &&
              static_cast<int>(EngineEvent::Paused) == kNoticePaused &&
              static_cast<int>(EngineEvent::Playing) == kNoticePlaying &&
              static_cast<int>(EngineEvent::PositionChanged) == kNoticePositionChanged);

void CVideoPlayerDlg::InstallSink() {
    QPointer<CVideoPlayerDlg> self = this;
    m_engine->SetEventSink([self](CPlayerEngine&, EngineEvent code, int a, int b) {
        // Event thread: post only, and only while the window still exists.
        if (self.isNull()) {
            return;
        }
        // Engine event codes pass straight through as notice numbers, which the static_assert
        // above keeps in step, and the end reason is tagged kEndFromMedia.
        EngineNotice::Post(self.data(), static_cast<int>(code), a, b, kEndFromMedia);
    });
}

void CVideoPlayerDlg::ApplyTheme() {
    // A theme id of -1 falls back to theme 2, and only theme 2 reloads the menu images.
    if (m_themeId == -1) {
        m_themeId = 2;
    }
    if (m_themeId == 2 && m_menu != nullptr) {
        m_menu->ReloadImages();
    }
    if (m_bottom != nullptr) {
        // The play button is given its current play or pause state again, which makes it take its
        // image once more.
        m_bottom->ShowPauseImage(m_bottom->ShowsPauseImage());
    }
    LayoutWindow();
}

void CVideoPlayerDlg::LayoutWindow() {
    // Nothing is laid out until the caption exists, because ApplyTheme calls this earlier in
    // InitDialog.
    if (m_caption == nullptr) {
        return;
    }
    const auto r = BarLayout::window(width(), height());
    m_surface->setGeometry(r.surface);
    m_caption->setGeometry(r.caption);
    m_caption->LayoutButtons();
    PlaceToolbar();
    m_bottom->setGeometry(r.bottom);
    m_bottom->LayoutControls();
    update();
}

void CVideoPlayerDlg::PlaceToolbar() {
    if (m_toolbar == nullptr) {
        return;
    }
    const QRect g = geometry();
    // The toolbar's screen rectangle starts 29 pixels below the window's top and spans the full
    // width, so it overlaps the 30-pixel caption's last pixel row.
    m_toolbar->setGeometry(g.left(), g.top() + 29, g.width(), kToolbarHeight);
    m_toolbar->LayoutButtons();
}

// Unknown ids report false here and are ignored by StartTimer and KillTimer.
bool CVideoPlayerDlg::TimerActive(int id) const {
    switch (id) {
    case TIMER_CLOCK:
        return m_clockTimer.isActive();
    case TIMER_BARS_AUTOHIDE:
        return m_barsTimer.isActive();
    case TIMER_TOOLBAR_AUTOHIDE:
        return m_toolbarTimer.isActive();
    case TIMER_PHOTO_TICK:
        return m_photoTimer.isActive();
    default:
        return false;
    }
}

void CVideoPlayerDlg::StartTimer(int id) {
    switch (id) {
    case TIMER_CLOCK:
        m_clockTimer.start(kClockPeriodMs, this);
        break;
    case TIMER_BARS_AUTOHIDE:
        m_barsTimer.start(kAutoHidePeriodMs, this);
        break;
    case TIMER_TOOLBAR_AUTOHIDE:
        m_toolbarTimer.start(kAutoHidePeriodMs, this);
        break;
    case TIMER_PHOTO_TICK:
        // The photo tick uses a precise timer, while the other timers use QBasicTimer's default
        // coarse type.
        m_photoTimer.start(kPhotoTickPeriodMs, Qt::PreciseTimer, this);
        break;
    default:
        break;
    }
}

void CVideoPlayerDlg::KillTimer(int id) {
    switch (id) {
    case TIMER_CLOCK:
        m_clockTimer.stop();
        break;
    case TIMER_BARS_AUTOHIDE:
        m_barsTimer.stop();
        break;
    case TIMER_TOOLBAR_AUTOHIDE:
        m_toolbarTimer.stop();
        break;
    case TIMER_PHOTO_TICK:
        m_photoTimer.stop();
        break;
    default:
        break;
    }
}

void CVideoPlayerDlg::timerEvent(QTimerEvent* e) {
    if (e->timerId() == m_clockTimer.timerId()) {
        // Each clock tick passes the stored position percent and the engine's current time to the
        // bottom bar, and refreshes the recording mark and the stream size at the same rate.
        const long long ms = m_engine->Time();
        m_bottom->Clock(m_lastPosition, ms);
        UpdateRecordingMark();
        CheckStreamSize();
    } else if (e->timerId() == m_barsTimer.timerId()) {
        // A bar under the pointer stays: it may have been shown under a pointer that has not moved
        // since (no enter event then), and hiding it would swallow the click the user is making.
        const QPoint pointer = mapFromGlobal(QCursor::pos());
        const bool pointerOnBar = (m_caption->isVisible() && m_caption->geometry().contains(pointer)) ||
                                  (m_bottom->isVisible() && m_bottom->geometry().contains(pointer));
        // The bars also stay while the toolbar is open. The timer is stopped only once the bars
        // are hidden, so until then it keeps checking on every period.
        if (!m_toolbar->isVisible() && !pointerOnBar) {
            ShowBars(false, false);
            KillTimer(TIMER_BARS_AUTOHIDE);
        }
    } else if (e->timerId() == m_toolbarTimer.timerId()) {
        // With auto-hide on, the caption stays only while the pointer is inside it, and the bottom
        // bar hides. The toolbar always hides, so this timer fires once.
        if (m_autoHide) {
            m_caption->setVisible(m_caption->IsMouseInside());
            m_bottom->hide();
        }
        m_toolbar->hide();
        KillTimer(TIMER_TOOLBAR_AUTOHIDE);
    } else if (e->timerId() == m_recordTimer.timerId()) {
        UpdateRecordingMark();
    } else if (e->timerId() == m_photoTimer.timerId()) {
        m_engine->RenderTick();
    } else {
        QDialog::timerEvent(e);
    }
}

void CVideoPlayerDlg::UpdateRecordingMark() {
    // Polling comes first so that the error and the state are current. finished is true only on
    // the tick where recording changes from watched to idle: if one tick sees it active and the
    // next sees it idle, the saved message appears once. An error message takes the place of the
    // saved message.
    m_engine->PollRecording();
    const std::string failed = m_engine->TakeRecordingError();
    const bool recording = m_engine->RecordingActive() || m_engine->RecordingBusy();
    const bool finished = m_recordingWatched && !recording;
    m_recordingWatched = recording;
    if (!failed.empty()) {
        AppMessageBox::show(this, QString::fromStdString(failed));
    } else if (finished && QFileInfo::exists(QString::fromStdString(m_engine->LastRecordingPath()))) {
        // Said like a screenshot's: where the file went.
        AppMessageBox::show(
            this, tr("Recording saved to: %1").arg(QString::fromStdString(m_engine->LastRecordingPath())),
            tr("Finish"));
    }
    m_caption->SetRecordingMark(m_engine->RecordingActive(), m_engine->RecordingElapsedMs());
    // While recording is active or busy, a 250 ms timer keeps polling alongside the clock. It
    // stops once both are false.
    if (m_engine->RecordingActive() || m_engine->RecordingBusy()) {
        if (!m_recordTimer.isActive()) {
            m_recordTimer.start(250, this);
        }
    } else {
        m_recordTimer.stop();
    }
}

void CVideoPlayerDlg::ShowBars(bool caption, bool bottom) {
    m_caption->setVisible(caption);
    m_bottom->setVisible(bottom);
}

void CVideoPlayerDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    LayoutWindow();
}

void CVideoPlayerDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(1, 0, 0));
    const EngineState s = m_engine->State();
    // The idle logo is drawn only when no media is loaded or playback is stopped.
    if ((s == EngineState::None || s == EngineState::Stopped) && !m_idleLogo.isNull()) {
        const int w = m_idleLogo.width();
        const int h = m_idleLogo.height();
        // room is the height left between the 30-pixel caption and the 55-pixel bottom bar. A
        // taller logo shows only its middle band, placed just below the caption: a 600-high logo
        // in a 500-high window gives room 415, so source rows 92 to 506 are drawn at y 30.
        // Otherwise the logo is centred, and that includes the case where room is not positive.
        const int room = height() - 85;
        if (h > room && room > 0) {
            // Only the middle band fits between the bars.
            const QRect src(0, (h - room) / 2, w, room);
            p.drawImage(QPoint((width() - w) / 2, 30), m_idleLogo, src);
        } else {
            p.drawImage(QPoint((width() - w) / 2, (height() - h) / 2), m_idleLogo);
        }
    }
}

void CVideoPlayerDlg::resizeEvent(QResizeEvent*) {
    LayoutWindow();
}

void CVideoPlayerDlg::moveEvent(QMoveEvent*) {
    // Moving the dialog does not move the separate toolbar window, so it is placed again, but only
    // while it is visible.
    if (m_toolbar != nullptr && m_toolbar->isVisible()) {
        PlaceToolbar();
    }
}

void CVideoPlayerDlg::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    // Pointer moves are ignored while a manual resize runs.
    if (m_resizer->IsResizing()) {
        return;
    }
    if (m_autoHide) {
        // With auto-hide on, the pointer in the top 30 or bottom 55 pixels brings back that bar
        // and stops the hide timer.
        if (pos.y() <= 30) {
            m_caption->show();
            KillTimer(TIMER_BARS_AUTOHIDE); // as when the pointer enters the bar itself
        } else if (pos.y() >= height() - 55) {
            m_bottom->show();
            KillTimer(TIMER_BARS_AUTOHIDE);
        }
    }
    // In the band from y 30 to 60 the toolbar is requested only when the stitcher is hidden, the
    // caption is shown, the toolbar is hidden and no photo is open. Anywhere else an idle message
    // is posted.
    if (pos.y() >= 30 && pos.y() <= 60) {
        if (!StitcherVisible() && m_caption->isVisible() && !m_toolbar->isVisible() && !m_photo) {
            CMessageEvent::Post(this, UM_SHOW_TOOLBAR);
        }
    } else {
        CMessageEvent::Post(this, UM_TOOLBAR_IDLE);
    }
}

void CVideoPlayerDlg::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        // A left press on the window's own area becomes UM_SURFACE_CLICK.
        CMessageEvent::Send(this, UM_SURFACE_CLICK);
    }
}

void CVideoPlayerDlg::mouseReleaseEvent(QMouseEvent*) {}

void CVideoPlayerDlg::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Space:
        e->accept(); // the main window never ends through its default or cancel key
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

void CVideoPlayerDlg::dragEnterEvent(QDragEnterEvent* e) {
    // Only drags that carry URLs are accepted; the drop then keeps just the local files among
    // them.
    if (e->mimeData()->hasUrls()) {
        e->acceptProposedAction();
    }
}

void CVideoPlayerDlg::dropEvent(QDropEvent* e) {
    QStringList files;
    for (const QUrl& url : e->mimeData()->urls()) {
        if (url.isLocalFile()) {
            files << url.toLocalFile();
        }
    }
    // The drop is accepted even when none of its URLs is local, and DropFiles then gets an empty
    // list.
    e->acceptProposedAction();
    // Like a drop on the surface: stop what plays, or the drop's play toggle would only pause it.
    const EngineState state = m_engine->State();
    if (!files.isEmpty() && state != EngineState::None && state != EngineState::Stopped) {
        // The user end is sent only when there are files and something is loaded.
        SendEndNotice(kEndFromUser);
    }
    DropFiles(files);
}
