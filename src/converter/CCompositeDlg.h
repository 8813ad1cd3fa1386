// The "Converter" window (dialog 374): turns one camera file into an equirectangular panorama.
//
// The user picks the input (or the main window hands over the file it plays), the camera
// orientation, the quality and the output folder; the embedded preview panel plays the input and its
// range slider selects the part of a video to stitch. Start checks that the input comes from a
// supported camera and is not stitched already, names the output "<name>_orbivanta_<n>.mp4|.jpg"
// in the output folder, and runs the job on the dialog's worker thread: videos through the converter
// library (with progress and time left, Stop and cancel on close), photos through the photo stitcher.
// The result boxes are shown on the UI thread when the worker posts the end of a job; the window stays
// responsive while a job runs. The Merge button opens the merge dialog, the Upload button toggles the
// upload panel.
//
// Threads: the UI thread owns every widget and the job description; the worker is woken by an
// auto-reset event (mutex + condition variable) and only reads the job it was handed, calls the
// converter or the photo stitcher and posts UM_VIDEO_JOB_DONE. The converter's progress callback
// writes an atomic float from the library's thread. The destructor stops and joins the worker.
//
// The output folder is the setting shared with the main window (read when the dialog opens, written
// when it closes).
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QBasicTimer>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "converter/ProgressClock.h"
#include "engine/CPlayerEngine.h"

class CArcComboBox;
class CButtonEx;
class CMessageEvent;
class CMultiCompositeDlg;
class CTranscodePreviewDlg;
class CUploadDlg;
class QLabel;
class QLineEdit;
class QRadioButton;

class CCompositeDlg : public QDialog {
    Q_OBJECT
public:
    // `environment` configures the dialog's engines (its own for the converter and the calibration
    // check, the preview's and the merge dialog's). `outputFolder` overrides the setting when not
    // empty (tests); it must end with '/'.
    explicit CCompositeDlg(QWidget* parent, EngineEnvironment environment = {}, QString outputFolder = {});
    ~CCompositeDlg() override;

    // Hands over the file the main window plays (before the dialog is shown).
    void SetInput(const QString& path, bool photo);
    // The photo rule of the file chooser: ".jpg", ".jpeg" or ".bmp" at the end, any case.
    static bool IsPhotoName(const QString& path);

    // Start, Stop and Close as the buttons do them.
    void OnStart();
    void OnStop();
    void OnClose();
    // The file chooser's filter.
    static QString OpenFilter();

    bool Busy() const { return m_busy.load(); }
    float Progress() const { return m_progress.load(); }
    int SecondsLeft() const { return m_clock.SecondsLeft(); }
    const QString& OutputFolder() const { return m_outputFolder; }
    const QString& OutputPath() const { return m_outputPath; }
    const QString& InputPath() const { return m_inputPath; }
    void SetRotation(int degrees);
    int Rotation() const { return m_rotation; }
    void SetOutputFolder(const QString& folder);
    CTranscodePreviewDlg* Preview() const { return m_preview; }
    CUploadDlg* UploadPanel() const { return m_uploadPanel; }
    CArcComboBox* QualityBox() const { return m_quality; }
    CButtonEx* StartButton() const { return m_start; }
    CButtonEx* StopButton() const { return m_stop; }
    CButtonEx* AddFilesButton() const { return m_addFiles; }
    CButtonEx* MergeButton() const { return m_merge; }
    CButtonEx* UploadButton() const { return m_upload; }
    QLineEdit* OutputNameEdit() const { return m_outputName; }
    QLabel* ProgressLabel() const { return m_progressText; }
    QLabel* TimeLeftLabel() const { return m_timeLeftText; }
    // The vector of the last video job handed to the worker.
    std::vector<std::string> LastArguments() const;
    CMultiCompositeDlg* MergeDialog() const;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void reject() override;
    void done(int result) override;
    void showEvent(QShowEvent* e) override;

private:
    struct Job {
        bool photo = false;
        std::string input;
        std::string output;
        std::vector<std::string> arguments;
        int rotation = 0;
        int quality = 1;
    };

    void BuildControls();
    void OnMessage(const CMessageEvent& m);
    void Refresh();
    void RedrawStatus();
    void SetJobControlsEnabled(bool enabled);
    void ChooseInput();
    void BrowseFolder();
    void OpenOutputFolder();
    // Opens the merge window, with `files` in its list.
    void OpenMerge(const QStringList& files = {});
    void LoadIntoPreview();
    [[nodiscard]] bool CalibrationCheck();
    // The message for an input the calibration check refused (and the merge offered for a panorama).
    void RefuseInput();
    void HandJobToWorker(bool photo);
    void OnJobDone(int result, bool stopped, bool photo);
    void CancelAndWait();
    void SaveOutputFolder();
    void WorkerLoop();
    struct JobEnd {
        qintptr wParam = 0;
        qintptr lParam = 0;
    };
    [[nodiscard]] JobEnd RunJob(const Job& job);
    static void OnConverterPosition(float position, void* user);

    EngineEnvironment m_environment;
    std::unique_ptr<CPlayerEngine> m_engine;
    CTranscodePreviewDlg* m_preview = nullptr;
    CUploadDlg* m_uploadPanel = nullptr;
    QPointer<CMultiCompositeDlg> m_mergeDlg;

    CButtonEx* m_min = nullptr;
    CButtonEx* m_closeButton = nullptr;
    CButtonEx* m_addFiles = nullptr;
    CButtonEx* m_merge = nullptr;
    CButtonEx* m_upload = nullptr;
    CButtonEx* m_start = nullptr;
    CButtonEx* m_stop = nullptr;
    CButtonEx* m_browse = nullptr;
    CButtonEx* m_openDir = nullptr;
    CButtonEx* m_rotate[4] = {nullptr, nullptr, nullptr, nullptr};
    QRadioButton* m_radio[4] = {nullptr, nullptr, nullptr, nullptr};
    CArcComboBox* m_quality = nullptr;
    QLineEdit* m_outputPathEdit = nullptr;
    QLineEdit* m_outputName = nullptr;
    QLabel* m_rotationLabel = nullptr;
    QLabel* m_qualityLabel = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_pathLabel = nullptr;
    QLabel* m_progressText = nullptr;
    QLabel* m_timeLeftText = nullptr;

    QString m_inputPath;
    bool m_photo = false;
    bool m_handedOver = false;
    bool m_previewPending = false; // handed over before the window showed
    QString m_outputFolder;
    QString m_outputPath;
    int m_rotation = 0;
    bool m_jobIsPhoto = false;
    QString m_statusText; // replaces the progress text after a photo job

    orbi::converter::ProgressClock m_clock;
    QElapsedTimer m_monotonic;
    QBasicTimer m_progressTimer; // TIMER_JOB_PROGRESS

    // Shared with the worker.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    bool m_signalled = false; // the auto-reset work event
    Job m_job;
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_quit{false};
    std::atomic<float> m_progress{0.0f};
    std::thread m_worker;
};
