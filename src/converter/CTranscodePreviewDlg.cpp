/*
 * Shows a preview panel that plays a video, or renders a photo, through its own CPlayerEngine into
 * a CVideoControl surface, and lets the user choose start and end points on a range slider. Engine
 * events arrive on engine threads and are only posted back. Each action (play toggles, seeks, end
 * notices, range changes) runs through event() and OnMessage on the UI thread, often posted in
 * pairs whose order matters. BeginFile resets per-file state and drops queued notices; Load then
 * posts a play toggle, while LoadPhoto opens the photo and starts its render timer. After the
 * first playing notice the slider is rescaled to milliseconds, the panel pauses on the first
 * frame, and range changes are reported to the parent as UM_PREVIEW_RANGE.
 */
#include "converter/CTranscodePreviewDlg.h"

#include <algorithm>
#include <limits>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QTimerEvent>

#include "convert/VideoTiming.h"
#include "converter/ConverterMessages.h"
#include "skin/AppMessageBox.h"
#include "skin/AppMessages.h"
#include "skin/CButtonEx.h"
#include "skin/CMessageEvent.h"
#include "skin/CRangeSlider.h"
#include "skin/CSkinFonts.h"
#include "skin/CSliderCtrlEx.h"
#include "skin/CVideoControl.h"
#include "skin/CVideoWindow.h"
#include "skin/EngineNotice.h"
#include "skin/SkinColors.h"
#include "skin/SkinIds.h"

using namespace orbi::app;
using namespace orbi::converter;

namespace {
// The message keys are only marked for translation here; they are translated with tr() where they
// are shown.
const char* const kNotQualified =
    QT_TRANSLATE_NOOP("CTranscodePreviewDlg", "This file is not captured by a qualified camera!");
const char* const kNeedOpenGl = QT_TRANSLATE_NOOP(
    "CTranscodePreviewDlg", "OpenGL2.0 is required. Please upgrade the driver of video card.");
// Origin carried by the end notice when the file ended by itself (a stop button press carries 0).
constexpr qintptr kEndedByItself = 1275;
constexpr int kPositionSliderId = 1043;

// The frame step used when the file's frame duration is unknown or under one millisecond.
constexpr int64_t kDefaultFrameMs = 40;
} // namespace

// Formats milliseconds as hours:minutes:seconds.tenths, with negative values shown as zero. For
// example, 3723456 ms gives 01:02:03.4. Hours are not wrapped, so 100 hours or more takes three
// digits.
QString CTranscodePreviewDlg::ThumbText(int64_t ms) {
    const auto t = static_cast<long long>(ms < 0 ? 0 : ms);
    return QString::asprintf("%02lld:%02lld:%02lld.%lld", t / 3600000, t / 60000 % 60, t / 1000 % 60,
                             t / 100 % 10);
}

// Converts milliseconds to a rounded percentage of the duration, clamped to 0..100. With a 90000
// ms duration, 45000 gives (4500000 + 45000) / 90000 = 50. Returns zero while no duration is
// known.
int CTranscodePreviewDlg::PercentOf(int64_t ms) const {
    return m_durationMs > 0
               ? static_cast<int>(std::clamp<int64_t>((ms * 100 + m_durationMs / 2) / m_durationMs, 0, 100))
               : 0;
}

// Treats m_current as a percentage of the duration: 37 of a 90000 ms duration gives 33300 ms.
int64_t CTranscodePreviewDlg::CurrentMs() const {
    return m_durationMs * m_current / 100;
}

// The range slider is shown, not the position slider. It stays disabled until a video is paused,
// and the play button stays disabled until the first playing notice. Engine hooks are installed
// last, once every widget they touch exists.
CTranscodePreviewDlg::CTranscodePreviewDlg(QWidget* parent, EngineEnvironment environment) : QWidget(parent) {
    setObjectName("CTranscodePreviewDlg");
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_engine = std::make_unique<CPlayerEngine>(std::move(environment));

    m_surface = new CVideoControl(this);
    m_surface->setObjectName("previewSurface");
    // Shown when a file is opened: the native window is created for the renderer then.
    m_surface->hide();
    m_play = new CButtonEx(this);
    m_play->setObjectName("previewPlay");
    m_play->setFocusPolicy(Qt::NoFocus);
    m_stop = new CButtonEx(this);
    m_stop->setObjectName("previewStop");
    m_stop->setFocusPolicy(Qt::NoFocus);
    m_stop->SetImages(SkinId::PreviewStopNormal, SkinId::PreviewStopHover, SkinId::PreviewStopPressed,
                      QBrush(SkinColors::DialogBackground()));
    ShowPlayLook(false);
    connect(m_play, &QAbstractButton::clicked, this, [this] { OnPlayClicked(); });
    // The stop button posts the same end notice the engine sends, but with origin 0, so
    // OnEndOrStop stops without rewinding and replaying.
    connect(m_stop, &QAbstractButton::clicked, this,
            [this] { CMessageEvent::Post(this, UM_ENGINE_NOTIFY, kNoticeEndReached, 0); });

    m_position = new CSliderCtrlEx(this);
    m_position->setObjectName("previewPosition");
    m_position->SetRange(0, 100);
    m_range = new CRangeSlider(this, 0);
    m_range->setObjectName("previewRange");
    m_range->SetImages(SkinId::RangeTrack, SkinId::RangeSpan, SkinId::RangeMarker);
    m_range->SetThumbSize(13);
    m_range->SetMinMax(0, 100);
    m_range->SetStart(0);
    m_range->SetEnd(100);

    QFont font = CSkinFonts::Song(14);
    font.setStyleStrategy(QFont::PreferAntialias);
    m_startLabel = new QLabel(ThumbText(0), this);
    m_endLabel = new QLabel(ThumbText(0), this);
    for (QLabel* label : {m_startLabel, m_endLabel}) {
        label->setFont(font);
        label->setAutoFillBackground(true);
        QPalette pal = label->palette();
        pal.setColor(QPalette::Window, SkinColors::DialogBackground());
        pal.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(pal);
    }
    m_endLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_position->hide();
    m_range->show();
    m_range->setEnabled(false);
    // Focus by click or Tab, for stepping a thumb frame by frame.
    m_range->setFocusPolicy(Qt::StrongFocus);
    // The filter catches arrow keys on the range slider for frame stepping.
    m_range->installEventFilter(this);
    m_play->setEnabled(false);
    InstallEngineHooks();
}

CTranscodePreviewDlg::~CTranscodePreviewDlg() {
    Shutdown();
}

// Hooks are cleared before the engine closes. With m_hooksInstalled false, the next BeginFile
// installs them again.
void CTranscodePreviewDlg::Shutdown() {
    // libVLC's threads must stop reporting and drawing before the panel's window goes.
    m_engine->SetEventSink(nullptr);
    m_engine->SetOwner({});
    m_engine->CloseEngine();
    StopTimers();
    m_pauseOnFirstFrame = false;
    m_path.clear();
    m_hooksInstalled = false;
    // Nothing draws into the surface any more: hidden, the panel shows its black picture area instead
    // of whatever the window system left in it (another window's picture once it is shown again).
    m_surface->hide();
}

void CTranscodePreviewDlg::InstallEngineHooks() {
    m_hooksInstalled = true;
    EngineOwner owner;
    // Before a new open while something is open: stop it, as the stop button would.
    owner.endNotice = [this](CPlayerEngine&) { OnEndOrStop(0); };
    // Reports the surface in device pixels: a surface 400 wide at a ratio of 1.5 reports 600.
    owner.videoWindowSize = [this] {
        const qreal dpr = m_surface->devicePixelRatioF();
        return SurfaceSize{int(m_surface->width() * dpr), int(m_surface->height() * dpr)};
    };
    // The surface is held through a QPointer, which turns null once the surface is destroyed.
    QPointer<CVideoControl> surface = m_surface;
    owner.renderCallbacks.renderTick = [surface] { CMessageEvent::Post(surface.data(), UM_RENDER_TICK); };
    m_engine->SetOwner(std::move(owner));

    QPointer<CTranscodePreviewDlg> self = this;
    m_engine->SetEventSink([self](CPlayerEngine&, EngineEvent code, int a, int b) {
        // Event thread: post only, and only while the panel exists.
        if (self.isNull()) {
            return;
        }
        // Each engine event carries kEndedByItself as its origin, which lets OnEndOrStop tell a
        // natural end from a stop press.
        EngineNotice::Post(self.data(), static_cast<int>(code), a, b, kEndedByItself);
    });
}

void CTranscodePreviewDlg::BeginFile(const QString& path, bool photo) {
    if (!m_hooksInstalled) {
        InstallEngineHooks();
    }
    // The old session is stopped before queued notices are dropped, and only then is the new path
    // stored, so nothing queued for the old file acts on the new one.
    if (!m_path.isEmpty()) {
        // Stop what plays now: the open that follows must not race a queued stop.
        OnEndOrStop(0);
    }
    DropQueuedNotices();
    m_path = path;
    m_photo = photo;
    m_firstPlay = !photo;
    m_startMs = 0;
    m_current = 0;
    m_activeThumb = 0;
    if (photo) {
        m_durationMs = 0; // a video's length is kept until its next playing notice
    }
    // For a video, the end point starts at the last known length until OnPlaying replaces it.
    m_endMs = m_durationMs;
    m_frameMs = kDefaultFrameMs;
    if (!photo) {
        // The frame duration in microseconds becomes a whole-millisecond step: 41708 us gives 41
        // ms. Below 1000 us the default step stays.
        const int64_t frameUs = orbi::convert::VideoTiming::FrameDurationUs(path.toStdString());
        if (frameUs >= 1000) {
            m_frameMs = frameUs / 1000;
        }
    }
    m_startLabel->setText(ThumbText(0));
    m_range->SetStart(0);
    m_range->SetEnd(m_range->Max());
    m_range->SetPosition(0);
    m_range->setEnabled(false);
}

// The toggle is posted, so OnTogglePlay opens and plays the file only after BeginFile's state is
// in place.
void CTranscodePreviewDlg::Load(const QString& path) {
    BeginFile(path, false);
    CMessageEvent::Post(this, UM_TOGGLE_PLAY);
}

// A photo is opened at once and never played: the play button stays off and the photo timer drives
// rendering. Returns false, after a message, when ProbeMedia is non-zero or OpenMediaFile does not
// return 1.
bool CTranscodePreviewDlg::LoadPhoto(const QString& path) {
    BeginFile(path, true);
    m_play->setEnabled(false);
    m_endLabel->setText(ThumbText(0));
    const std::string file = path.toStdString();
    if (m_engine->ProbeMedia(true, file) != 0) {
        AppMessageBox::show(this, tr(kNotQualified));
        return false;
    }
    PrepareVideoWindow();
    if (m_engine->OpenMediaFile(file, true) != 1) {
        AppMessageBox::show(this, tr(kNeedOpenGl));
        return false;
    }
    m_photoTimer.start(kPreviewPhotoPeriodMs, this);
    return true;
}

void CTranscodePreviewDlg::DropQueuedNotices() {
    // Notices of the previous file still queued (its end, its playing notice, a pending toggle)
    // would act on the new one: the session is stopped, so they are dropped.
    QCoreApplication::removePostedEvents(this, CMessageEvent::EventType());
}

// The surface is shown first so its video window can take a native handle. winId() creates the
// handle if needed, and both the window and its id go to the engine.
void CTranscodePreviewDlg::PrepareVideoWindow() {
    m_surface->show();
    VideoWindowHandle handle;
    handle.window = m_surface->VideoWindow();
    handle.xid = static_cast<unsigned long>(m_surface->VideoWindow()->winId());
    m_engine->SetVideoWindow(handle);
}

void CTranscodePreviewDlg::OnPlayClicked() {
    if (m_path.isEmpty() || m_photo) {
        return;
    }
    // At or past the end point, a seek to the start point is posted ahead of the toggle, so
    // playback resumes from the range start.
    if (CurrentMs() >= m_endMs) {
        CMessageEvent::Post(this, UM_SEEK, 0, PercentOf(m_startMs));
    }
    CMessageEvent::Post(this, UM_TOGGLE_PLAY);
}

bool CTranscodePreviewDlg::event(QEvent* e) {
    if (auto* m = CMessageEvent::Cast(e)) {
        OnMessage(*m);
        return true;
    }
    return QWidget::event(e);
}

void CTranscodePreviewDlg::OnMessage(const CMessageEvent& m) {
    // The state is read once on entry. Several cases post follow-up messages instead of acting
    // directly, so those messages keep their order in the queue.
    const EngineState state = m_engine->State();
    const qintptr l = m.LParam();
    switch (m.Message()) {
    case UM_TOGGLE_PLAY:
        OnTogglePlay();
        break;
    case UM_POSITION:
        // A zero position is ignored. On reaching the end point, a pause toggle and then a seek to
        // the start are posted, so playback halts at the range end and rewinds.
        if ((state == EngineState::Playing || state == EngineState::Paused) && l != 0) {
            m_current = static_cast<int>(l);
            if (CurrentMs() >= m_endMs) {
                CMessageEvent::Post(this, UM_TOGGLE_PLAY);
                CMessageEvent::Post(this, UM_SEEK, 0, PercentOf(m_startMs));
            }
        }
        break;
    case UM_SEEK:
        if (state != EngineState::None) {
            m_current = static_cast<int>(l);
            m_engine->Seek(m_current);
        }
        break;
    case UM_ENGINE_NOTIFY:
        if (m.WParam() == kNoticeEndReached) {
            OnEndOrStop(l);
        } else if (m.WParam() == kNoticePaused) {
            ShowPlayLook(false);
        } else if (m.WParam() == kNoticePlaying) {
            // The playing notice carries the duration in LParam as an unsigned 32-bit value, which
            // is read back without sign extension.
            OnPlaying(static_cast<int64_t>(static_cast<quint32>(l)));
        }
        break;
    case UM_RANGE_NOTIFY:
        OnRangeNotify(static_cast<int>(l));
        break;
    case WM_HSCROLL:
        // A move of the position slider seeks to its percentage, except a move to 100.
        if (reinterpret_cast<QWidget*>(l) == m_position && m_position->GetPos() != 100) {
            CMessageEvent::Post(this, UM_SEEK, 0, m_position->GetPos());
        }
        break;
    case UM_RENDER_TICK:
        if (state == EngineState::Playing || state == EngineState::Paused) {
            m_engine->RenderTick();
        }
        // Every render tick also checks for a pending first-frame pause.
        PauseForFirstFrame();
        break;
    case UM_DRAG:
    case UM_FLING:
        // Drag and fling messages carry a pointer to two floats in LParam; a null pointer is
        // ignored.
        if (const auto* v = reinterpret_cast<const float*>(l)) {
            if (m.Message() == UM_DRAG) {
                m_engine->Drag(v[0], v[1]);
            } else {
                m_engine->Fling(v[0], v[1]);
            }
        }
        break;
    case UM_ZOOM:
        m_engine->ZoomStep(static_cast<int>(l));
        break;
    default:
        break; // the surface's main-window notices (toolbar, maximise, drops) mean nothing here
    }
}

void CTranscodePreviewDlg::OnTogglePlay() {
    // An empty path or a photo never plays. Pausing enables the range slider so the points can be
    // set on a still frame, and Opened does nothing.
    if (m_path.isEmpty() || m_photo) {
        return;
    }
    switch (m_engine->State()) {
    case EngineState::None:
    case EngineState::Stopped:
        OpenAndPlay();
        break;
    case EngineState::Playing:
        m_engine->Pause();
        m_position->hide();
        m_range->show();
        m_range->setEnabled(true);
        break;
    case EngineState::Paused:
        m_engine->Play();
        m_position->hide();
        m_range->show();
        break;
    case EngineState::Opened:
        break;
    }
}

// On a failed probe or open, the message is shown and nothing is played.
void CTranscodePreviewDlg::OpenAndPlay() {
    const std::string file = m_path.toStdString();
    if (m_engine->ProbeMedia(false, file) != 0) {
        AppMessageBox::show(this, tr(kNotQualified));
        return;
    }
    PrepareVideoWindow();
    if (m_engine->OpenMediaFile(file, false) != 1) {
        AppMessageBox::show(this, tr(kNeedOpenGl));
        return;
    }
    m_engine->Play();
    m_surface->show();
    m_position->hide();
    m_range->show();
}

void CTranscodePreviewDlg::OnPlaying(int64_t durationMs) {
    // Each playing notice restarts the position timer and shows the pause look. The rest runs only
    // for the first notice after a load or a natural end.
    m_positionTimer.start(kPreviewPositionPeriodMs, this);
    ShowPlayLook(true);
    if (!m_firstPlay) {
        return;
    }
    m_firstPlay = false;
    m_play->setEnabled(true);
    if (durationMs > 0) {
        m_durationMs = durationMs;
        // The slider runs over the whole duration in milliseconds.
        const int max = static_cast<int>(std::min<int64_t>(durationMs, std::numeric_limits<int>::max()));
        m_range->SetMinMax(0, max);
        m_range->SetStart(0);
        m_range->SetEnd(max);
        m_startMs = 0;
        m_endMs = max;
        m_endLabel->setText(ThumbText(m_endMs));
        // Pause as soon as the first frame is on screen, so that a loaded file shows it: libVLC
        // draws nothing for a session paused before its first picture. A file that draws nothing
        // within a second is paused all the same.
        m_pauseOnFirstFrame = true;
        QTimer::singleShot(1000, this, [this] { PauseForFirstFrame(); });
    }
}

// Runs at most once per armed playing notice, from whichever comes first, a render tick or the
// one-second timer. Clearing the flag first turns the later call into a no-op.
void CTranscodePreviewDlg::PauseForFirstFrame() {
    if (!m_pauseOnFirstFrame) {
        return;
    }
    m_pauseOnFirstFrame = false;
    // At once rather than posted: a queued toggle would open the next file if one is loaded first.
    if (m_engine->State() == EngineState::Playing) {
        OnTogglePlay();
    }
}

// A natural end puts the marker at the duration clamped into the range, re-arms the first-play
// steps, and posts a toggle followed by a seek to the start. Both are handled after the Stop
// below, so the file reopens and plays from the start point. A stop press only stops.
void CTranscodePreviewDlg::OnEndOrStop(qintptr origin) {
    if (origin == kEndedByItself) {
        m_range->SetPosition(static_cast<int>(std::clamp(m_durationMs, m_startMs, m_endMs)));
        m_firstPlay = true;
        CMessageEvent::Post(this, UM_TOGGLE_PLAY);
        CMessageEvent::Post(this, UM_SEEK, 0, PercentOf(m_startMs));
    }
    m_pauseOnFirstFrame = false;
    m_engine->Stop();
    m_current = 0;
    StopTimers();
    ShowPlayLook(false);
}

// A value of 0 means the start thumb moved, 1 the end thumb, and 2 a seek. A thumb move pauses
// playback before its seek, but a seek does not pause, and only thumb moves are reported to the
// parent.
void CTranscodePreviewDlg::OnRangeNotify(int what) {
    if (m_engine->State() == EngineState::Playing && what != 2) {
        CMessageEvent::Post(this, UM_TOGGLE_PLAY);
    }
    if (what == 0) {
        m_startMs = m_range->Start();
        m_activeThumb = 0;
        CMessageEvent::Post(this, UM_SEEK, 0, PercentOf(m_startMs));
        m_startLabel->setText(ThumbText(m_startMs));
    } else if (what == 1) {
        m_endMs = m_range->End();
        m_activeThumb = 1;
        CMessageEvent::Post(this, UM_SEEK, 0, PercentOf(m_endMs));
        m_endLabel->setText(ThumbText(m_endMs));
    } else if (what == 2) {
        CMessageEvent::Post(this, UM_SEEK, 0, PercentOf(m_range->SeekValue()));
    }
    if (what == 0 || what == 1) {
        CMessageEvent::Post(parentWidget(), UM_PREVIEW_RANGE);
    }
}

bool CTranscodePreviewDlg::eventFilter(QObject* watched, QEvent* e) {
    // Arrow keys act only while the range slider is enabled and a duration is known. Left and
    // Right step the active thumb one frame, and Up and Down select the end or the start thumb.
    if (watched == m_range && e->type() == QEvent::KeyPress && m_range->isEnabled() && m_durationMs > 0) {
        switch (static_cast<QKeyEvent*>(e)->key()) {
        case Qt::Key_Left:
            StepThumb(-1);
            return true;
        case Qt::Key_Right:
            StepThumb(1);
            return true;
        case Qt::Key_Up:
            m_activeThumb = 1;
            return true;
        case Qt::Key_Down:
            m_activeThumb = 0;
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// With a 40 ms frame, start 0 and end 1000, stepping the start thumb right gives 40, never past
// end minus a frame (960). The end thumb stays between start plus a frame (or the duration, if
// smaller) and the slider maximum.
void CTranscodePreviewDlg::StepThumb(int frames) {
    // The thumbs keep at least one frame between them.
    const int64_t step = frames * m_frameMs;
    if (m_activeThumb == 0) {
        const int64_t v = std::clamp<int64_t>(m_startMs + step, 0, std::max<int64_t>(0, m_endMs - m_frameMs));
        m_range->SetStart(static_cast<int>(v));
        OnRangeNotify(0);
    } else {
        const int64_t v = std::clamp<int64_t>(m_endMs + step, std::min(m_durationMs, m_startMs + m_frameMs),
                                              m_range->Max());
        m_range->SetEnd(static_cast<int>(v));
        OnRangeNotify(1);
    }
}

// pauseLook is true while playing, so the button then offers pause.
void CTranscodePreviewDlg::ShowPlayLook(bool pauseLook) {
    const QBrush fill(SkinColors::DialogBackground());
    if (pauseLook) {
        m_play->SetImages(SkinId::PauseNormal, SkinId::PauseHover, SkinId::PausePressed, fill);
    } else {
        m_play->SetImages(SkinId::PlayNormal, SkinId::PlayHover, SkinId::PlayPressed, fill);
    }
    m_play->update();
}

void CTranscodePreviewDlg::StopTimers() {
    m_positionTimer.stop();
    m_photoTimer.stop();
}

// The position timer moves the marker, clamped to the range (with the end raised to the start if
// it is below), and also the hidden position slider unless it is being dragged. The photo timer
// renders one frame per tick.
void CTranscodePreviewDlg::timerEvent(QTimerEvent* e) {
    if (e->timerId() == m_positionTimer.timerId()) {
        m_range->SetPosition(
            static_cast<int>(std::clamp(CurrentMs(), m_startMs, std::max(m_startMs, m_endMs))));
        if (!m_position->IsDragging()) {
            m_position->SetPos(m_current);
        }
    } else if (e->timerId() == m_photoTimer.timerId()) {
        m_engine->RenderTick();
    } else {
        QWidget::timerEvent(e);
    }
}

// The picture height a, four fifths of the height plus 18, is shared with paintEvent: a height of
// 300 gives 258, and the controls sit below the picture.
void CTranscodePreviewDlg::resizeEvent(QResizeEvent*) {
    const int w = width();
    const int h = height();
    const int a = h * 4 / 5 + 18;
    m_surface->setGeometry(13, 20, w - 26, a);
    m_play->setGeometry(w / 2 - 9, h - 20, 18, 16);
    m_stop->setGeometry(10, a + 20, 20, 20);
    m_position->setGeometry(50, a + 22, w - 63, 15);
    m_range->setGeometry(13, a + 22, w - 26, 16);
    // Wide enough for the tenths of a second.
    m_startLabel->setGeometry(13, h - 18, 80, 14);
    m_endLabel->setGeometry(w - 94, h - 18, 81, 14);
}

// Paints the black picture area behind the surface, then a rounded frame of four quarter arcs and
// four lines; Qt arc angles are in sixteenths of a degree.
void CTranscodePreviewDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width();
    const int h = height();
    const int a = h * 4 / 5 + 18;
    p.fillRect(rect(), SkinColors::DialogBackground());
    p.fillRect(13, 20, w - 26, a, Qt::black);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(SkinColors::FrameLine(), 1));
    p.drawArc(w - 23, 10, 20, 20, 0, 90 * 16);
    p.drawArc(3, 10, 20, 20, 90 * 16, 90 * 16);
    p.drawArc(w - 23, h - 23, 20, 20, 270 * 16, 90 * 16);
    p.drawArc(3, h - 23, 20, 20, 180 * 16, 90 * 16);
    p.drawLine(13, 10, w - 13, 10);
    p.drawLine(13, h - 3, w - 13, h - 3);
    p.drawLine(3, 18, 3, h - 13);
    p.drawLine(w - 3, 18, w - 3, h - 13);
}
