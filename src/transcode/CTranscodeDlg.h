#pragma once
// The transcoding dialog: a job list of source files, four settings pages and one transcoding
// session of its own. Start reads the pages' settings (also written out as the stream-output chain
// they describe) and runs the selected file through a job on FFmpeg's libraries on a worker
// thread; progress comes back as position notices and is shown in the list and the progress label.
// One job runs at a time. A job that fails, or writes no video for a source that has some, ends as
// "失败" with its reason, never as "完成".
//
// Output files: a job writes a hidden file beside the chosen one and gives it the chosen name
// only when it has ended (TranscodeOutputFile): an existing file is never written over, and a
// stopped or failed job leaves nothing under the chosen name.
//
// Threads: everything runs on the user-interface thread except the jobs' workers, which only post
// UM_POSITION / UM_ENGINE_NOTIFY to this dialog. Stop never waits for a worker. The session is
// destroyed first when the dialog goes (it waits for its workers), so no post can outlive it.
#include <QBasicTimer>
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

#include "engine/CPlayerEngine.h"
#include "transcode/TranscodeChain.h"
#include "transcode/TranscodeSession.h"

class CButtonEx;
class CTranscodePreviewDlg;
class CListCtrlCl;
class CTabCtrlEx;
class CTranscodeAudioDlg;
class CTranscodeNormalsetDlg;
class CTranscodeSubtitleDlg;
class CTranscodeVideoDlg;
class QLabel;

class CTranscodeDlg : public QWidget {
    Q_OBJECT
public:
    // Status texts of the job list's first column.
    static QString StatusAdded() { return QCoreApplication::translate("CTranscodeDlg", "未转换"); }
    static QString StatusRunning() { return QCoreApplication::translate("CTranscodeDlg", "转换中"); }
    static QString StatusDone() { return QCoreApplication::translate("CTranscodeDlg", "完成"); }
    static QString StatusStopped() { return QCoreApplication::translate("CTranscodeDlg", "已停止"); }
    static QString StatusFailed() { return QCoreApplication::translate("CTranscodeDlg", "失败"); }
    static constexpr int kProgressTimer = 1;
    static constexpr int kProgressPeriodMs = 250;

    using FileChooser = std::function<QStringList(QWidget* parent, const QString& filter)>;

    explicit CTranscodeDlg(QWidget* parent = nullptr, EngineEnvironment environment = {});
    ~CTranscodeDlg() override;

    // Appends one row per path (in order) and enables Delete and Empty.
    void AddFiles(const QStringList& paths);
    // Puts `path` at the top of the list and selects it, unless it is listed already or a job
    // is running (the main window hands over the file it has open).
    void AddFirstJob(const QString& path);
    // The Add button: a multi-selection open dialog, then AddFiles.
    void OnAdd();
    // The open dialog's filter: every container the player reads, the dialog's own outputs among them.
    static QString AddFilter();
    // The size column: whole MiB, or two decimals under 1 MiB ("0.35"; "0.01" at least for a file
    // that is not empty).
    static QString SizeText(qint64 bytes);
    void OnDelete();
    void OnEmpty();
    void OnStart();
    void OnPause();
    void OnStop();

    // The settings as the pages hold them now (the output path is the chosen one).
    TranscodeSettings ReadSettings() const;

    void SetFileChooser(FileChooser c) { m_fileChooser = std::move(c); }

    TranscodeSession& Session() { return *m_session; }
    CListCtrlCl* JobList() const { return m_list; }
    CTabCtrlEx* PageTab() const { return m_tab; }
    CTranscodeNormalsetDlg* GeneralPage() const { return m_general; }
    CTranscodeVideoDlg* VideoPage() const { return m_video; }
    CTranscodeAudioDlg* AudioPage() const { return m_audio; }
    CTranscodeSubtitleDlg* SubtitlePage() const { return m_subtitle; }
    CTranscodePreviewDlg* Preview() const { return m_preview; }
    // The close button: while a job runs, asks whether to stop it (No keeps the dialog open);
    // then ends the preview's session and hides the dialog.
    void HideDialog();
    QLabel* StatusLabel() const { return m_status; }
    QLabel* ProgressLabel() const { return m_progressLabel; }
    CButtonEx* Button(int id) const;
    int Progress() const { return m_progress; }
    // The chain of the job that was started last ("" before any).
    const std::string& LastChain() const { return m_lastChain; }

protected:
    bool event(QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    CButtonEx* MakeButton(int id, const QString& text);
    void InsertRow(int row, const QString& path);
    void ShowPage(int index);
    void SetInputsEnabled(bool enabled);
    void RefreshProgress();
    void OnEngineNotice(int code, qintptr serial);
    void OnRowClick(int row);
    void EndJob(qintptr serial);
    void Message(const QString& text);

    std::unique_ptr<TranscodeSession> m_session;
    CListCtrlCl* m_list;
    CButtonEx* m_add;
    CButtonEx* m_delete;
    CButtonEx* m_empty;
    CButtonEx* m_start;
    CButtonEx* m_pause;
    CButtonEx* m_stop;
    CButtonEx* m_close;
    CTabCtrlEx* m_tab;
    CTranscodeNormalsetDlg* m_general;
    CTranscodeVideoDlg* m_video;
    CTranscodeAudioDlg* m_audio;
    CTranscodeSubtitleDlg* m_subtitle;
    CTranscodePreviewDlg* m_preview;
    QLabel* m_status;
    QLabel* m_progressLabel;
    QBasicTimer m_timer;
    int m_progress = 0;
    int m_jobRow = -1;
    std::string m_lastChain;
    FileChooser m_fileChooser;
    QPoint m_dragOffset;
    bool m_dragging = false;
};
