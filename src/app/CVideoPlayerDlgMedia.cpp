// Opening media (dialog, drop, re-open), the media-opened update, the menus and their commands.
#include "app/CVideoPlayerDlg.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

#include <QCursor>

#include "app/CBOTTOMDLG.h"
#include "app/CCaptionDlg.h"
#include "app/CFloatDlg.h"
#include "app/CSurfaceMenu.h"
#include "app/RecentFiles.h"
#include "base/QtLog.h"
#include "calibration/PictureSignature.h"
#include "dialogs/CNetStreamDlg.h"
#include "dialogs/CSettingDlg.h"
#include "dialogs/CSubTitleDlg.h"
#include "dialogs/CVideoInfoDlg.h"
#include "dialogs/DarkFileDialog.h"
#include "skin/AppMessageBox.h"
#include "skin/AppMessages.h"
#include "skin/CMessageEvent.h"
#include "skin/CMyMenu.h"
#include "skin/CVideoControl.h"
#include "skin/CVideoWindow.h"
#include "transcode/CTranscodeDlg.h"

using namespace orbi::app;

namespace {
// The upper-case patterns cover file systems that match extensions case-sensitively; the second
// entry lists every file.
const char* const kOpenFilter = "Files (*.jpg *.jpeg *.png *.bmp *.rm *.rmvb *.flv *.f4v *.avi *.3gp *.mp4 "
                                "*.wmv *.mpeg *.mpga *.asf *.dat "
                                "*.mov *.JPG *.JPEG *.PNG *.BMP *.MP4 *.MOV);;All Files (*)";
const char* const kNotQualified = "This file is not captured by a qualified camera!";
const char* const kNeedOpenGl = "OpenGL2.0 is required. Please upgrade the driver of video card.";
} // namespace

QString CVideoPlayerDlg::LocalPath(const QString& path) {
    // Absolute and without doubled slashes: a file named like an address ("http://host/x.mp4" taken
    // relative to the current folder) is opened, shown and titled as the local file it is.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString CVideoPlayerDlg::DamagedFileText() {
    return tr("文件已损坏或不完整，无法打开。");
}

bool CVideoPlayerDlg::IsPictureFile(const QString& path) {
    // By content: a panorama named ".JPEG", ".png" or without an extension is still a picture.
    return orbi::PictureSignature::OfFile(path.toStdString()) != orbi::PictureSignature::Kind::None;
}

// Only '/' is looked for, which matches LocalPath's output: "/home/u/a.mp4" gives "a.mp4", and a
// path without a slash is returned whole.
QString CVideoPlayerDlg::FileNameOf(const QString& path) {
    const int slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.mid(slash + 1);
}

// A cancelled dialog changes nothing. Only the first selected file is opened, after the top
// 30-pixel strip right of the first sixth of the width is marked for repaint.
void CVideoPlayerDlg::OpenFileFlow() {
    const QStringList files = DarkFileDialog::OpenFiles(this, QString(), kOpenFilter);
    if (files.isEmpty()) {
        return;
    }
    update(QRect(width() / 6, 0, width() - width() / 6, 30));
    OpenChosenFile(files.first());
}

bool CVideoPlayerDlg::OpenChosenFile(const QString& path) {
    m_mediaPath = LocalPath(path);
    // Both a refusal (-1) and a failed open (0) return false.
    return OpenCurrent(true, true) == 1;
}

int CVideoPlayerDlg::OpenCurrent(bool clearPhoto, bool stopOnRefuse) {
    // With clearPhoto false the photo flag is kept, so a flag set by DropFiles before its posted
    // re-open survives; it is then only ever set here, from the file's content.
    if (clearPhoto && m_photo) {
        m_photo = false;
        KillTimer(TIMER_PHOTO_TICK);
    }
    if (IsPictureFile(m_mediaPath)) {
        m_photo = true;
    }
    m_notQualified = false;
    const std::string path = m_mediaPath.toStdString();
    m_location.clear();
    // A nonzero probe result is a refusal: the caption and title are blanked, the toolbar hidden
    // and a box names the cause.
    if (m_engine->ProbeMedia(m_photo, path) != 0) {
        // Nothing plays after a refusal (what played is stopped), so the caption names nothing.
        m_caption->SetTitle(QString());
        UpdateWindowTitle(QString());
        // The stop notice goes out only when asked for and only when the engine has something
        // loaded.
        if (stopOnRefuse && m_engine->State() != EngineState::None) {
            CMessageEvent::Post(this, UM_ENGINE_NOTIFY, kNoticeEndReached, kEndFromUser);
        }
        m_notQualified = true;
        m_toolbar->hide();
        AppMessageBox::show(this,
                            m_engine->LastFailureIsDamage() ? DamagedFileText() : QString(kNotQualified));
        return -1;
    }
    // Configured from what the probe found, before the file is opened.
    m_toolbar->Configure(m_photo, m_engine->CameraType(), m_engine->MediaWidth(), m_engine->MediaHeight());
    // The renderer opens its GL context on the native video window, which exists only once the
    // surface has been shown.
    const bool wasVisible = m_surface->isVisible();
    PrepareVideoWindow();
    if (m_engine->OpenMediaFile(path, m_photo) != 1) {
        // The surface is hidden again only if it was hidden before, so a failed open leaves the
        // window as it was.
        if (!wasVisible) {
            m_surface->hide();
        }
        // A damaged file is named as such; every other cause gets the one fixed sentence. The
        // engine's reason goes to the log.
        qCWarning(orbi::base::lcApp) << "open failed:" << m_engine->LastError().c_str();
        AppMessageBox::show(this, m_engine->LastFailureIsDamage() ? DamagedFileText() : QString(kNeedOpenGl));
        return 0;
    }
    // Only a successful open enters the recent list.
    RecentFiles::Add(m_mediaPath);
    // Pictures run on the photo tick; videos start playing, then get the engine sink and the clock
    // timer.
    if (m_photo) {
        StartTimer(TIMER_PHOTO_TICK);
    } else {
        m_engine->Play();
        InstallSink();
        StartTimer(TIMER_CLOCK);
    }
    MediaOpened(m_mediaPath);
    return 1;
}

void CVideoPlayerDlg::PrepareVideoWindow() {
    // show comes first: winId needs the native window that showing creates.
    m_surface->show();
    VideoWindowHandle handle;
    handle.window = m_surface->VideoWindow();
    handle.xid = static_cast<unsigned long>(m_surface->VideoWindow()->winId());
    m_engine->SetVideoWindow(handle);
}

void CVideoPlayerDlg::MediaOpened(const QString& pathOrLocation) {
    m_surface->show();
    const bool location = pathOrLocation.contains("://");
    const QString name = location ? pathOrLocation : FileNameOf(pathOrLocation);
    m_caption->SetTitle(name);
    UpdateWindowTitle(name);
    m_bottom->ResetMute();
    // A pending subtitle is used once, with the first video; it is cleared before ApplySubtitle,
    // and a picture leaves it waiting.
    if (!m_pendingSubtitle.isEmpty() && !m_photo) {
        const QString subtitle = m_pendingSubtitle;
        m_pendingSubtitle.clear();
        ApplySubtitle(subtitle);
    }
    update();
}

// Sets the path and photo flag itself and leaves the open to the posted UM_TOGGLE_PLAY, handled
// later on the UI thread. An empty list does nothing.
void CVideoPlayerDlg::DropFiles(const QStringList& files) {
    if (files.isEmpty()) {
        return;
    }
    m_mediaPath.clear();
    if (m_photo) {
        m_photo = false;
        KillTimer(TIMER_PHOTO_TICK);
    }
    m_mediaPath = LocalPath(files.first());
    if (IsPictureFile(m_mediaPath)) {
        m_photo = true;
    }
    CMessageEvent::Post(this, UM_TOGGLE_PLAY);
}

void CVideoPlayerDlg::ShowMainMenu(const QPoint& topLeft) {
    m_menu->popup(topLeft);
}

void CVideoPlayerDlg::ShowSurfaceMenu(const QPoint& globalPos) {
    // The surface and history menus share m_surfaceMenu, so building either deletes the last one
    // of either kind.
    delete m_surfaceMenu;
    auto* menu = new CSurfaceMenu(this);
    m_surfaceMenu = menu;
    const EngineState s = m_engine->State();
    // media is anything loaded and not stopped; rotation, recording and snapshot also need it not
    // to be a picture.
    const bool media = s != EngineState::None && s != EngineState::Stopped;
    const bool video = media && !m_photo;
    menu->AddCommand(tr("转码…"), ID_TRANSCODE);
    CSurfaceMenu* rotate = menu->AddSubMenu(tr("画面旋转"));
    const int angles[4] = {0, 90, 180, 270};
    for (int i = 0; i < 4; ++i) {
        QAction* a = rotate->AddCommand(QString::fromUtf8("%1°").arg(angles[i]), ID_ROTATE_0 + i);
        a->setCheckable(true);
        // The check mark follows the toolbar's angle, which RunCommand keeps equal to the engine's
        // rotation.
        a->setChecked(m_toolbar->RotationAngle() == angles[i]);
    }
    rotate->setEnabled(video);
    QAction* record = menu->AddCommand(
        m_engine->Recording() != 0 && m_engine->FirstRecordPending() == 0 ? tr("停止录制") : tr("开始录制"),
        ID_RECORD);
    record->setEnabled(video);
    QAction* snapshot = menu->AddCommand(tr("原始画面快照"), UM_VLC_SNAPSHOT);
    snapshot->setEnabled(video);
    menu->addSeparator();
    // The negative id lets the handler tell this entry apart before falling back to RunCommand; it
    // is enabled for loaded media or a picture.
    QAction* flat = menu->AddCommand(tr("2D 视图"), -kViewFlat - 1);
    flat->setEnabled(media || m_photo);
    connect(menu, &QMenu::triggered, this, [this](QAction* a) {
        const int command = a->data().toInt();
        if (command == UM_VLC_SNAPSHOT) {
            CMessageEvent::Post(this, UM_VLC_SNAPSHOT);
        } else if (command == -kViewFlat - 1) {
            CMessageEvent::Post(this, UM_VIEW_MODE, 0, kViewFlat);
        } else {
            RunCommand(command);
        }
    });
    menu->popup(globalPos);
}

void CVideoPlayerDlg::RunCommand(int commandId) {
    // Unknown ids are ignored.
    switch (commandId) {
    case ID_OPEN_FILE:
        OpenFileFlow();
        break;
    case ID_NET_STREAM:
        m_netStreamDlg->exec(); // posts UM_OPEN_LOCATION itself on OK
        break;
    case ID_SUBTITLE:
        m_subtitleDlg->exec(); // posts UM_SUBTITLE_FILE itself on OK
        break;
    case ID_SETTINGS: {
        CSettingDlg dlg(this);
        dlg.exec();
        break;
    }
    case ID_PROPERTIES:
        OnProperties();
        break;
    case ID_EXIT:
        // reject ends in done, which stops playback before the window hides.
        reject();
        break;
    case ID_ROTATE_0:
    case ID_ROTATE_90:
    case ID_ROTATE_180:
    case ID_ROTATE_270:
        // The four ids are used as ID_ROTATE_0 plus 0 to 3, as the surface menu builds them, so
        // ID_ROTATE_180 gives 2 × 90 = 180. Nothing happens without media.
        if (m_engine->State() != EngineState::None) {
            const int angle = (commandId - ID_ROTATE_0) * 90;
            m_toolbar->SetRotationAngle(angle);
            m_engine->SetVideoRotation(angle);
        }
        break;
    case ID_RECORD:
        // Posted rather than run directly, so recording is toggled by the message handler.
        CMessageEvent::Post(this, UM_TOGGLE_RECORD);
        break;
    case ID_TRANSCODE:
        OnTranscode();
        break;
    case ID_PLAY_HISTORY:
        ShowHistoryMenu(QCursor::pos());
        break;
    case ID_HELP:
        ShowHelp();
        break;
    default:
        break;
    }
}

void CVideoPlayerDlg::ShowHistoryMenu(const QPoint& globalPos) {
    delete m_surfaceMenu;
    auto* menu = new CSurfaceMenu(this);
    m_surfaceMenu = menu;
    const QStringList files = RecentFiles::Load();
    for (const QString& file : files) {
        QAction* a = menu->addAction(FileNameOf(file));
        a->setToolTip(file);
        a->setData(file);
    }
    // The placeholder carries no data, so picking it hits the empty-path return below.
    if (files.isEmpty()) {
        menu->addAction(tr("No files opened yet"))->setEnabled(false);
    }
    menu->setToolTipsVisible(true);
    connect(menu, &QMenu::triggered, this, [this](QAction* a) {
        const QString path = a->data().toString();
        if (path.isEmpty()) {
            return;
        }
        // Like a drop: whatever plays stops first.
        const EngineState state = m_engine->State();
        // As with a drop, loaded media that is not already stopped gets a user end notice before
        // the new file is taken.
        if (state != EngineState::None && state != EngineState::Stopped) {
            SendEndNotice(kEndFromUser);
        }
        DropFiles({path});
    });
    menu->popup(globalPos);
}

QString CVideoPlayerDlg::HelpText() const {
    // Snapshots and recordings go under the engine's data folder; screenshots go to the output
    // folder.
    const QString data = QString::fromStdString(m_engine->DataFolder());
    return tr("Orbivanta Player V1.0.7\n\n"
              "Keys on the picture:\n"
              "  Left, Right, Up, Down: turn the view by 5 degrees\n"
              "  + and -: zoom in and out (also the mouse wheel)\n"
              "  Space: play or pause\n"
              "  F or a double click: maximise or restore; Esc restores\n"
              "  Right and Down in the bottom bar: one frame on\n"
              "Drag to look around; release while moving to fling.\n\n"
              "Where files go:\n"
              "  Screenshots: %1\n"
              "  Snapshots: %2\n"
              "  Recordings: %3\n"
              "  Settings and history: %4")
        .arg(m_outputFolder, data + "/snapshots/", data + "/records/", RecentFiles::SettingsPath());
}

void CVideoPlayerDlg::ShowHelp() {
    AppMessageBox::show(this, HelpText(), tr("Help"));
}

void CVideoPlayerDlg::OnProperties() {
    // The dialog is created once; the QPointer turns null if it is destroyed, and it is then made
    // anew.
    if (m_infoDlg == nullptr) {
        m_infoDlg = new CVideoInfoDlg(this);
    }
    // Lines are refreshed only while media is loaded; otherwise the last ones stay.
    if (m_engine->State() != EngineState::None) {
        m_engine->RefreshMediaInfoLines();
        m_infoDlg->SetLines(&m_engine->MediaInfoLines());
    }
    m_infoDlg->show();
    // Centred on this window each time it is shown.
    m_infoDlg->move(geometry().center() - m_infoDlg->rect().center());
    m_infoDlg->raise();
    CMessageEvent::Post(m_infoDlg.data(), UM_REFRESH_INFO);
}

void CVideoPlayerDlg::OnTranscode() {
    if (m_transcodeDlg == nullptr) {
        // Created once, modeless; closing only hides it, so its jobs and settings survive.
        m_transcodeDlg = new CTranscodeDlg(this);
        m_transcodeDlg->resize(660, 640);
    }
    // Only an existing regular file is added, so an empty path or a network location adds no job.
    if (!m_mediaPath.isEmpty() && QFileInfo(m_mediaPath).isFile()) {
        m_transcodeDlg->AddFirstJob(m_mediaPath);
    }
    m_transcodeDlg->show();
    m_transcodeDlg->raise();
    m_transcodeDlg->activateWindow();
}
