// The Converter window's jobs: the calibration check, handing a job to the worker, the worker loop,
// progress and time left, Stop, the result boxes, and closing with a job running.
#include "converter/CCompositeDlg.h"

#include <chrono>
#include <cstdio>

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimerEvent>

#include "base/Folders.h"
#include "base/OutputFolder.h"
#include "base/QtLog.h"
#include "calibration/StitchedFile.h"
#include "convert/PanoramaVideo.h"
#include "convert/convert.h"
#include "converter/CMultiCompositeDlg.h"
#include "converter/CTranscodePreviewDlg.h"
#include "converter/ConverterMessages.h"
#include "converter/DesktopOpener.h"
#include "converter/StitchArguments.h"
#include "converter/StitchOutputName.h"
#include "skin/AppMessageBox.h"
#include "skin/CArcComboBox.h"
#include "skin/CButtonEx.h"
#include "skin/CMessageEvent.h"
#include "stitching/PhotoStitcher.h"

using namespace orbi::app;
using namespace orbi::converter;

namespace {
const char* const kNotQualified =
    QT_TRANSLATE_NOOP("CCompositeDlg", "This file is not captured by a qualified camera!");
const char* const kAlreadyStitched = QT_TRANSLATE_NOOP("CCompositeDlg", "This file is already stitched.");
const char* const kOpenOutput =
    QT_TRANSLATE_NOOP("CCompositeDlg", "Do you want to open the output directory?");
const char* const kFinish = QT_TRANSLATE_NOOP("CCompositeDlg", "Finish");
const char* const kAlreadyPanorama = QT_TRANSLATE_NOOP(
    "CCompositeDlg", "This file is already a 2:1 panorama: it needs no stitching and plays as it is.");
const char* const kOfferMerge =
    QT_TRANSLATE_NOOP("CCompositeDlg", "Do you want to merge it with other panorama videos?");
const char* const kCannotCreateOutput = QT_TRANSLATE_NOOP("CCompositeDlg", "Failed to create output file.");
// Photo jobs report through the same notice as video jobs; wParam carries this flag in its high bits.
constexpr qintptr kPhotoJobFlag = qintptr(1) << 40;
} // namespace

CCompositeDlg::~CCompositeDlg() {
    m_preview->Shutdown();
    delete m_mergeDlg.data();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
        m_signalled = true;
    }
    if (m_busy.load() && !m_jobIsPhoto) {
        m_stopRequested = true;
        m_engine->StopTranscoding();
    }
    m_wake.notify_all();
    if (m_worker.joinable()) {
        m_worker.join();
    }
    m_engine->SetPositionCallback(nullptr, nullptr);
}

void CCompositeDlg::OnConverterPosition(float position, void* user) {
    if (user != nullptr) {
        static_cast<CCompositeDlg*>(user)->m_progress.store(position);
    }
}

bool CCompositeDlg::event(QEvent* e) {
    if (auto* m = CMessageEvent::Cast(e)) {
        OnMessage(*m);
        return true;
    }
    return QDialog::event(e);
}

void CCompositeDlg::OnMessage(const CMessageEvent& m) {
    switch (m.Message()) {
    case UM_MINIMIZE:
        // Only this window: minimising the player with it (the window system takes a modal dialog
        // along with its owner) left nothing on screen to come back to. The player stays, and
        // activating it brings this window back (eventFilter).
        if (QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr) {
            owner->removeEventFilter(this);
            owner->installEventFilter(this);
        }
        showMinimized();
        break;
    case UM_PHOTO_JOB:
        HandJobToWorker(true);
        break;
    case UM_VIDEO_JOB:
        HandJobToWorker(false);
        break;
    case UM_CANCEL_JOB:
        CancelAndWait();
        break;
    case UM_CLOSE_DIALOG:
        done(QDialog::Accepted);
        break;
    case UM_PREVIEW_RANGE:
        Refresh();
        break;
    case UM_OPEN_MERGE:
        OpenMerge();
        break;
    case UM_VIDEO_JOB_DONE:
        OnJobDone(static_cast<int>(static_cast<int32_t>(m.WParam() & 0xFFFFFFFF)), m.LParam() != 0,
                  (m.WParam() & kPhotoJobFlag) != 0);
        break;
    default:
        break;
    }
}

bool CCompositeDlg::eventFilter(QObject* watched, QEvent* e) {
    // The player is blocked while this modal window is open: when it is activated while this window
    // is minimised, this window comes back on top of it.
    if (parentWidget() != nullptr && watched == parentWidget()->window() &&
        e->type() == QEvent::WindowActivate && isMinimized()) {
        watched->removeEventFilter(this);
        showNormal();
        raise();
        activateWindow();
    }
    return QDialog::eventFilter(watched, e);
}

bool CCompositeDlg::CalibrationCheck() {
    if (m_inputPath.isEmpty()) {
        return false;
    }
    // The player's own probe: camera type from the record, size from the media information, lens
    // tables for that size. Only camera files of type 1 or 2 can be stitched.
    if (m_engine->ProbeMedia(m_photo, m_inputPath.toStdString()) != 0) {
        return false;
    }
    const int type = m_engine->CameraType();
    return type == 1 || type == 2;
}

void CCompositeDlg::OnStart() {
    if (m_busy.load()) {
        return;
    }
    if (!CalibrationCheck()) {
        RefuseInput();
        return;
    }
    // The job writes into the output folder: a folder that is gone or read-only fails now, not after
    // the whole stitch.
    const QFileInfo folder(m_outputFolder);
    if (m_outputFolder.isEmpty() || !folder.isDir() || !folder.isWritable()) {
        AppMessageBox::show(this, tr(kCannotCreateOutput));
        return;
    }
    m_start->setEnabled(false);
    m_stop->setEnabled(!m_photo);
    m_stopRequested = false;
    SetJobControlsEnabled(false);
    CMessageEvent::Post(this, m_photo ? UM_PHOTO_JOB : UM_VIDEO_JOB);
}

void CCompositeDlg::RefuseInput() {
    const std::string path = m_inputPath.toStdString();
    // A panorama already (ours or another program's) needs no stitching: say so, and offer what can
    // be done with it instead of leaving the user at "not captured by a qualified camera".
    const bool twoToOne = !m_inputPath.isEmpty() && m_engine->MediaHeight() > 0 &&
                          m_engine->MediaWidth() == 2 * m_engine->MediaHeight();
    if (m_inputPath.isEmpty()) {
        AppMessageBox::show(this, tr(kNotQualified));
    } else if (m_photo) {
        AppMessageBox::show(this, orbi::IsEquirectangularPanoramaJpeg(path)
                                      ? tr(kAlreadyStitched)
                                      : (twoToOne ? tr(kAlreadyPanorama) : tr(kNotQualified)));
    } else if (orbi::convert::PanoramaVideo::IsMarked(path)) {
        if (AppMessageBox::show(this, tr(kAlreadyStitched) + "\n" + tr(kOfferMerge), QString(),
                                QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok) {
            OpenMerge({m_inputPath});
        }
    } else {
        AppMessageBox::show(this, twoToOne ? tr(kAlreadyPanorama) : tr(kNotQualified));
    }
}

void CCompositeDlg::SetJobControlsEnabled(bool enabled) {
    m_addFiles->setEnabled(enabled);
    m_merge->setEnabled(enabled);
    for (int i = 0; i < 4; ++i) {
        m_rotate[i]->setEnabled(enabled);
        m_radio[i]->setEnabled(enabled);
    }
    m_quality->setEnabled(enabled);
    m_browse->setEnabled(enabled);
}

void CCompositeDlg::HandJobToWorker(bool photo) {
    Job job;
    job.photo = photo;
    job.input = m_inputPath.toStdString();
    job.quality = m_quality->currentIndex();
    job.rotation = m_rotation;
    job.output = StitchOutputName::Pick(m_outputFolder.toStdString(), job.input, photo);
    m_outputPath = QString::fromStdString(job.output);
    m_outputName->setText(QString::fromStdString(StitchOutputName::FileNameOf(job.output)));
    if (!photo) {
        const StitchSpan span = StitchArguments::SpanOf(m_preview->RangeStartMs(), m_preview->RangeEndMs(),
                                                        m_preview->DurationMs());
        job.arguments = StitchArguments::Build(job.quality, job.input, job.output, span);
        m_progress.store(0.0f);
        m_clock.Start(m_monotonic.elapsed());
        m_progressTimer.start(kJobProgressPeriodMs, this);
    }
    m_jobIsPhoto = photo;
    m_statusText.clear();
    RedrawStatus();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_job = std::move(job);
        // busy is set here, not by the worker, so that no second job can slip in before it wakes.
        m_busy = true;
        m_signalled = true;
    }
    m_wake.notify_one();
}

std::vector<std::string> CCompositeDlg::LastArguments() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_job.arguments;
}

void CCompositeDlg::WorkerLoop() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_signalled; });
            m_signalled = false; // auto-reset
            if (m_quit.load()) {
                break;
            }
            job = m_job;
        }
        const JobEnd end = RunJob(job);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopRequested = false;
            m_busy = false;
        }
        m_idle.notify_all();
        // Idle before the notice goes out: its handler may start the next job at once.
        CMessageEvent::Post(this, UM_VIDEO_JOB_DONE, end.wParam, end.lParam);
        if (m_quit.load()) {
            break;
        }
    }
}

CCompositeDlg::JobEnd CCompositeDlg::RunJob(const Job& job) {
    if (job.photo) {
        orbi::StitchPhotoOptions options;
        options.rotation = job.rotation;
        options.qualityIndex = job.quality;
        const int result = orbi::StitchPhoto(job.input, job.output, options);
        return {kPhotoJobFlag | static_cast<quint32>(result), 0};
    }
    std::vector<std::string> args = job.arguments;
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    const int result = m_engine->SynthTrans(static_cast<int>(argv.size()), argv.data(), job.rotation, 0,
                                            StitchArguments::HighQuality(job.quality));
    const bool stopped = m_stopRequested.load();
    if (stopped && result == CONVERT_OK) {
        // The job had already written its whole file when the stop came: the user asked for no output.
        // A stopped job never created the output name itself, so nothing else is removed.
        std::remove(job.output.c_str());
    }
    return {static_cast<quint32>(result), stopped ? 1 : 0};
}

void CCompositeDlg::OnJobDone(int result, bool stopped, bool photo) {
    if (photo) {
        const bool ok = result == 0;
        m_statusText = ok ? tr("Image stitching done") : tr("Image stitching failure");
        m_start->setEnabled(!ok);
        m_stop->setEnabled(false);
        SetJobControlsEnabled(true);
        RedrawStatus();
        if (!ok) {
            AppMessageBox::show(this, tr("This stitching is failed."));
        } else if (AppMessageBox::show(this, tr(kOpenOutput), tr(kFinish),
                                       QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok) {
            (void)DesktopOpener::OpenFolder(m_outputFolder);
        }
        return;
    }
    m_progressTimer.stop();
    if (stopped) {
        if (!m_quit.load()) {
            Refresh();
            SetJobControlsEnabled(true);
        }
        return;
    }
    m_progress.store(result == CONVERT_OK ? 100.0f : 0.0f);
    m_start->setEnabled(result != CONVERT_OK);
    m_clock.Update(m_progress.load(), m_monotonic.elapsed());
    RedrawStatus();
    SetJobControlsEnabled(true);
    m_stop->setEnabled(false);
    if (result == CONVERT_ERR_CREATE_OUTPUT) {
        AppMessageBox::show(this, tr(kCannotCreateOutput));
    } else if (result != CONVERT_OK) {
        AppMessageBox::show(this, QString::asprintf("Failed to convert(errno=%d).", result));
    } else if (AppMessageBox::show(this, tr(kOpenOutput), tr(kFinish),
                                   QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok) {
        (void)DesktopOpener::OpenFolder(m_outputFolder);
    }
}

void CCompositeDlg::timerEvent(QTimerEvent* e) {
    if (e->timerId() == m_progressTimer.timerId()) {
        m_clock.Update(m_progress.load(), m_monotonic.elapsed());
        RedrawStatus();
        return;
    }
    QDialog::timerEvent(e);
}

void CCompositeDlg::RedrawStatus() {
    if (!m_statusText.isEmpty()) {
        m_progressText->setText(m_statusText);
        m_timeLeftText->setText(QString());
        return;
    }
    const float progress = m_progress.load();
    // While a job runs, 0 % means nothing is written yet (time left unknown), not "nothing left".
    if (!m_progressTimer.isActive() && (progress == 0.0f || progress == 100.0f)) {
        m_clock.Reset();
    }
    m_progressText->setText(QString::fromStdString(ProgressClock::ProgressText(progress)));
    m_timeLeftText->setText(QString::fromStdString(ProgressClock::TimeLeftText(m_clock.SecondsLeft())));
}

void CCompositeDlg::OnStop() {
    if (m_jobIsPhoto || !m_busy.load()) {
        return;
    }
    m_progressTimer.stop();
    m_stopRequested = true;
    m_engine->StopTranscoding();
    m_progress.store(0.0f);
    RedrawStatus();
    // Start comes back when the worker reports the stopped job, so that no second job is queued
    // behind the one still winding down.
    m_start->setEnabled(false);
    m_stop->setEnabled(false);
}

void CCompositeDlg::SaveOutputFolder() {
    if (!m_outputFolder.isEmpty()) {
        const std::string temp = orbi::base::Folders::temporaryFolder();
        if (temp.empty() || !orbi::base::OutputFolder::writeIni(orbi::base::OutputFolder::iniPath(temp),
                                                                m_outputFolder.toStdString())) {
            qCWarning(orbi::base::lcConverter) << "the output folder setting could not be written";
        }
    }
}

void CCompositeDlg::OnClose() {
    SaveOutputFolder();
    if (m_busy.load()) {
        if (AppMessageBox::show(this, tr("Do you want to cancel the stitching?"), QString(),
                                QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok) {
            return;
        }
        CMessageEvent::Post(this, UM_CANCEL_JOB);
    }
    CMessageEvent::Post(this, UM_CLOSE_DIALOG);
}

void CCompositeDlg::reject() {
    // Escape and the window manager's close go the same way as the Close button.
    OnClose();
}

void CCompositeDlg::CancelAndWait() {
    if (!m_busy.load()) {
        return;
    }
    m_progressTimer.stop();
    m_quit = true;
    if (!m_jobIsPhoto) {
        m_stopRequested = true;
        m_engine->StopTranscoding();
    }
    // The converter returns within a second of the stop request; a photo job ends by itself.
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait_for(lock, std::chrono::seconds(30), [this] { return !m_busy.load(); });
    lock.unlock();
    m_progress.store(0.0f);
    RedrawStatus();
    m_start->setEnabled(true);
    m_stop->setEnabled(false);
}
