// The main window: a borderless 1024 x 597 window drawn entirely from the skin, owning the playback
// engine, the video surface, the caption bar, the bottom bar, the view-mode toolbar, the auxiliary
// dialogs and the main menu. Everything that happens after start-up arrives as a numbered message
// (CMessageEvent, see AppMessages.h) and is dispatched by OnMessage.
//
// Threads: the window lives on the UI thread. libVLC's event thread reaches it only through the
// engine sink, which posts; the renderer's drawing thread only posts to the video surface. The
// position mutex guards the last position and the blocked flag against the sink's reports.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include <QBasicTimer>
#include <QDialog>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>

#include "engine/CPlayerEngine.h"

class CBOTTOMDLG;
class CBorderResizer;
class CCaptionDlg;
class CCompositeDlg;
class CFloatDlg;
class CMessageEvent;
class CMyMenu;
class CNetStreamDlg;
class CSubTitleDlg;
class CVideoControl;
class CVideoInfoDlg;
class CTranscodeDlg;
class QMenu;

class CVideoPlayerDlg : public QDialog {
    Q_OBJECT
public:
    // `environment` lets tests give the engine quiet libVLC arguments; the defaults are the real ones.
    // `outputFolder` empty: resolved from the output-folder file at initialisation.
    explicit CVideoPlayerDlg(EngineEnvironment environment = {}, QString outputFolder = {});
    ~CVideoPlayerDlg() override;

    // --- flows (also reachable through messages and menus) ---
    // The open-file dialog, then OpenChosenFile with its first selection.
    void OpenFileFlow();
    // The open flow from its third step on, for a path already chosen. True when it opened.
    bool OpenChosenFile(const QString& path);
    // Opens and plays a network location (what the network-stream dialog's OK does).
    bool OpenLocation(const QString& location);
    // Drop handler with a list of files (only the first is used).
    void DropFiles(const QStringList& files);
    void ShowMainMenu(const QPoint& topLeft);
    void ShowSurfaceMenu(const QPoint& globalPos);
    // ≡ → History: the recent files, one opened when picked.
    void ShowHistoryMenu(const QPoint& globalPos);
    // ≡ → Help: the program's name and version, the keys, where its files go.
    void ShowHelp();
    QString HelpText() const;
    QMenu* PopupMenu() const { return m_surfaceMenu; }
    void RunCommand(int commandId);
    // Lays out the surface and the bars for the current size.
    void LayoutWindow();

    // --- state for tests and the bars ---
    CPlayerEngine& Engine() { return *m_engine; }
    // The Converter window while it runs, else null.
    CCompositeDlg* Stitcher() const;
    CVideoControl* Surface() const { return m_surface; }
    CCaptionDlg* Caption() const { return m_caption; }
    CBOTTOMDLG* Bottom() const { return m_bottom; }
    CFloatDlg* Toolbar() const { return m_toolbar; }
    CMyMenu* MainMenu() const { return m_menu; }
    const QString& MediaPath() const { return m_mediaPath; }
    bool IsPhoto() const { return m_photo; }
    bool IsNotQualified() const { return m_notQualified; }
    // What the player says about a file it refuses because the file itself is damaged.
    static QString DamagedFileText();
    bool AutoHide() const { return m_autoHide; }
    bool IsWindowMaximized() const { return m_maximized; }
    int LastPosition();
    bool PositionBlocked();
    const QString& OutputFolderPath() const { return m_outputFolder; }
    const QString& ScreenshotPath() const { return m_screenshotPath; }
    bool TimerActive(int id) const;
    int ThemeId() const { return m_themeId; }

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    // Every way out (close button, menu, Ctrl+Q, the window manager) ends here: playback stops
    // before the window is hidden.
    void done(int result) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // Initialisation and shutdown.
    void InitDialog();
    void InstallSink();
    void InstallOwner();
    void ApplyTheme();

    // The message table.
    void OnMessage(CMessageEvent& m);
    void OnTogglePlay();
    void OnEngineNotify(int code, qintptr lParam);
    void OnEndReached(bool fromMedia);
    void OnPosition(int percent);
    void OnToggleMaximize(bool legacy);
    void OnShowToolbar();
    void OnToggleToolbar();
    void OnOpenStitcher();
    void OnToggleRecord();
    void OnViewMode(int mode);
    void OnSetTint(int which, int value);
    void OnScreenshot();
    void OnScreenshotSaved(qintptr lParam);
    void OnSubtitleFile();
    void ApplySubtitle(const QString& path);
    void OnOpenLocation();
    void OnRotate(int angle);
    void OnProperties();
    void OnTranscode();
    void SendEndNotice(qintptr origin);

    // Opening.
    // Opens m_mediaPath once it is chosen: probes it (a refused file shows the not-qualified box),
    // sets up the toolbar for its kind, hands the engine the video window, opens it, and starts
    // playback or the photo tick. `clearPhoto` false for the toggle-play re-open, which also posts
    // no stop notice for a refused file. Returns 1 opened, 0 open failed, -1 refused.
    int OpenCurrent(bool clearPhoto, bool stopOnRefuse);
    void MediaOpened(const QString& pathOrLocation);
    // Shows the surface so that its native window exists, and hands that window to the engine.
    void PrepareVideoWindow();
    static bool IsPictureFile(const QString& path);
    static QString LocalPath(const QString& path);
    // "NAME — Orbivanta Player", or the program's name alone when nothing is named.
    void UpdateWindowTitle(const QString& name);
    static QString FileNameOf(const QString& path);

    // Toolbar and bars.
    void PlaceToolbar();
    void ShowBars(bool caption, bool bottom);
    // The caption bar's recording mark follows the engine (clock timer, record toggles, stops).
    void UpdateRecordingMark();
    void StartTimer(int id);
    void KillTimer(int id);
    bool StitcherVisible() const;

    // What the engines of the windows this one opens (the Converter window) are made with.
    EngineEnvironment m_environment;
    std::unique_ptr<CPlayerEngine> m_engine;
    // The Converter window while it runs (modal).
    QPointer<CCompositeDlg> m_stitcher;
    CVideoControl* m_surface = nullptr;
    CCaptionDlg* m_caption = nullptr;
    CBOTTOMDLG* m_bottom = nullptr;
    CFloatDlg* m_toolbar = nullptr;
    std::unique_ptr<CSubTitleDlg> m_subtitleDlg;
    std::unique_ptr<CNetStreamDlg> m_netStreamDlg;
    QPointer<CVideoInfoDlg> m_infoDlg;
    QPointer<CTranscodeDlg> m_transcodeDlg;
    CMyMenu* m_menu = nullptr;
    QMenu* m_surfaceMenu = nullptr;

    QString m_mediaPath;
    // A subtitle file chosen while nothing played: shown with the next video that opens.
    QString m_pendingSubtitle;
    // The network location playing (empty for files); its size is known once a picture arrived.
    QString m_location;
    bool m_streamSized = false;
    void CheckStreamSize();
    bool m_photo = false;
    bool m_notQualified = false;
    bool m_autoHide = false;
    bool m_maximized = false;
    QRect m_normalGeometry;

    std::mutex m_positionMutex;
    int m_lastPosition = 0;
    bool m_positionBlocked = false;

    QString m_outputFolder;
    QString m_screenshotPath;
    int m_themeId = 2;
    QFont m_textFont;
    QImage m_idleLogo;

    QBasicTimer m_clockTimer;
    QBasicTimer m_barsTimer;
    QBasicTimer m_toolbarTimer;
    QBasicTimer m_photoTimer;
    bool m_recordingWatched = false; // a recording ran at the last look (its end is announced)
    QBasicTimer m_recordTimer;       // the recording mark and the background copy, until it is written
    CBorderResizer* m_resizer = nullptr;
};
