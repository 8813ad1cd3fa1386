// CTranscodeDlg: the job list and the life of a job (start, pause, stop, end).
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>

#include "converter/CTranscodePreviewDlg.h"
#include "engine/MediaInfoLibrary.h"
#include "skin/AppMessages.h"
#include "skin/CButtonEx.h"
#include "skin/CListCtrlCl.h"
#include "skin/CTabCtrlEx.h"
#include "transcode/CNormaSetAudioCodecDlg.h"
#include "transcode/CNormalSetResolutionDlg.h"
#include "transcode/CNormalSetVideoCodecDlg.h"
#include "transcode/CTranscodeAudioDlg.h"
#include "transcode/CTranscodeDlg.h"
#include "transcode/CTranscodeNormalsetDlg.h"
#include "transcode/CTranscodeSubtitleDlg.h"
#include "transcode/CTranscodeVideoDlg.h"
#include "transcode/TranscodeFormats.h"

#include <algorithm>

// Does nothing unless the session's state is None, so a running or paused job keeps its row at the
// index m_jobRow holds; inserting at row 0 would otherwise shift that row down unnoticed. A path
// already in column 5 (the full path) is not added twice.
void CTranscodeDlg::AddFirstJob(const QString& path) {
    if (m_session->State() != EngineState::None) {
        return;
    }
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        if (m_list->GetItemText(row, 5) == path) {
            return;
        }
    }
    InsertRow(0, path);
    m_list->SetSelectedRow(0);
    m_delete->setEnabled(true);
    m_empty->setEnabled(true);
}

// Fills one row: status, the name after the last '/', the picture size, the file size, the
// extension, and the full path in column 5. Every other method reads column 5 back as the job's
// source.
void CTranscodeDlg::InsertRow(int row, const QString& path) {
    m_list->InsertItem(row, StatusAdded());
    const QString name = path.mid(path.lastIndexOf('/') + 1);
    m_list->SetItemText(row, 1, name);
    // The picture's own size; a file whose size cannot be read shows none (never a made-up one).
    const MediaPixelSize size = MediaInfoLibrary::Process().ReadSize(path.toStdString(), false);
    m_list->SetItemText(row, 2,
                        size.width > 0 && size.height > 0 ? QString("%1*%2").arg(size.width).arg(size.height)
                                                          : QString());
    // A file that cannot be opened leaves the size column empty rather than showing 0.
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        m_list->SetItemText(row, 3, SizeText(file.size()));
    }
    // Without a '.', lastIndexOf gives -1, so the whole name lands in the extension column: "clip"
    // shows "clip".
    m_list->SetItemText(row, 4, name.mid(name.lastIndexOf('.') + 1));
    m_list->SetItemText(row, 5, path);
    for (int column : {1, 5}) {
        if (QTableWidgetItem* item = m_list->item(row, column)) {
            item->setToolTip(path);
        }
    }
}

// Examples: 3,500,000 bytes is at least 1 MiB and shows "3" by integer division. 367,002 bytes
// shows "0.35". 1,000 bytes gives 0.00095, which is raised to "0.01". Zero or a negative count
// shows "0".
QString CTranscodeDlg::SizeText(qint64 bytes) {
    if (bytes >= 1048576 || bytes <= 0) {
        return QString::number(std::max<qint64>(0, bytes) / 1048576);
    }
    return QString::number(std::max(0.01, double(bytes) / 1048576.0), 'f', 2);
}

QString CTranscodeDlg::AddFilter() {
    return "Files (*.hm10 *.rm *.rmvb *.flv *.f4v *.avi *.3gp *.mp4 *.m4v *.wmv *.mpeg *.mpg *.mpga *.asf "
           "*.dat "
           "*.mov *.mkv *.webm *.ts *.m2ts *.mts *.ogg *.ogv *.vob);;All Files (*)";
}

void CTranscodeDlg::AddFiles(const QStringList& paths) {
    for (const QString& path : paths) {
        InsertRow(m_list->GetItemCount(), path);
    }
    if (m_list->GetItemCount() > 0) {
        m_delete->setEnabled(true);
        m_empty->setEnabled(true);
    }
}

void CTranscodeDlg::OnAdd() {
    const QString filter = AddFilter();
    // A chooser set by SetFileChooser replaces the system dialog. Cancel yields an empty list,
    // which adds no rows.
    const QStringList files = m_fileChooser
                                  ? m_fileChooser(this, filter)
                                  : QFileDialog::getOpenFileNames(this, QString(), QString(), filter);
    AddFiles(files);
}

void CTranscodeDlg::OnDelete() {
    const int row = m_list->GetSelectedRow();
    if (row >= 0) {
        m_list->DeleteItem(row);
        // Keeps m_jobRow on the job's row. Deleting a row above it shifts it up (job at 3, delete
        // 1 → 2). Deleting the job's own row drops it to -1, so later status writes touch no row.
        if (row == m_jobRow) {
            m_jobRow = -1;
        } else if (row < m_jobRow) {
            --m_jobRow;
        }
    }
    if (m_list->GetItemCount() == 0) {
        m_delete->setEnabled(false);
        m_empty->setEnabled(false);
    }
}

void CTranscodeDlg::OnEmpty() {
    m_list->DeleteAllItems();
    // No row belongs to a job any more, so later status writes find no row to change.
    m_jobRow = -1;
    m_delete->setEnabled(false);
    m_empty->setEnabled(false);
}

// Copies the pages' current control values into a fresh TranscodeSettings, converting texts to
// std::string.
TranscodeSettings CTranscodeDlg::ReadSettings() const {
    TranscodeSettings s;
    s.outputPath = m_general->OutputPath().toStdString();
    s.container = m_general->Container().toStdString();
    s.deinterlace = m_general->Deinterlace();
    s.videoOn = m_video->VideoOn();
    s.videoCodec = m_video->CodecPage()->Codec().toStdString();
    s.videoBitrate = m_video->CodecPage()->Bitrate();
    s.frameRate = m_video->CodecPage()->FrameRate();
    s.scale = m_video->ResolutionPage()->Scale();
    s.width = m_video->ResolutionPage()->Width();
    s.height = m_video->ResolutionPage()->Height();
    s.audioOn = m_audio->AudioOn();
    s.audioCodec = m_audio->CodecPage()->Codec().toStdString();
    s.audioBitrate = m_audio->CodecPage()->Bitrate();
    s.channels = m_audio->CodecPage()->Channels();
    s.sampleRate = m_audio->CodecPage()->SampleRate();
    s.subtitlesOn = m_subtitle->SubtitlesOn();
    s.subtitleCodec = m_subtitle->Codec().toStdString();
    s.overlay = m_subtitle->Overlay();
    return s;
}

void CTranscodeDlg::OnStart() {
    const EngineState state = m_session->State();
    // Start doubles as Resume. A playing job is left alone and a paused one is resumed; only with
    // no job does a new one start from the selected row.
    if (state == EngineState::Playing) {
        return;
    }
    if (state == EngineState::Paused) {
        m_session->Resume();
        m_preview->setFocus();
        return;
    }
    const int row = m_list->GetSelectedRow();
    if (row < 0) {
        Message(tr("请选择需要转换的视频!"));
        return;
    }
    const TranscodeSettings settings = ReadSettings();
    if (settings.outputPath.empty()) {
        Message(tr("请选择保存路径!"));
        return;
    }
    // The chain is recorded before Start, so LastChain reflects this attempt even when the output
    // file cannot be created.
    m_lastChain = TranscodeChain::Build(settings);
    const QString source = m_list->GetItemText(row, 5);
    const std::string subtitleFile =
        m_general->UseSubtitleFile() ? m_general->SubtitleFile().toStdString() : std::string();
    // Start reports how the output file could be set up: Exists when the chosen name is taken, any
    // other non-Ok result when it cannot be created there. In both cases the job state below is
    // left unchanged.
    switch (m_session->Start(
        TranscodeFormats::Options(settings, source.toStdString(), std::string(), subtitleFile),
        settings.outputPath)) {
    case TranscodeOutputFile::Result::Ok:
        break;
    case TranscodeOutputFile::Result::Exists:
        Message(tr("输出文件已存在，请选择其他保存路径!"));
        return;
    default:
        Message(tr("无法在此保存路径创建文件!"));
        return;
    }
    // The list and pages stay enabled here; they are locked only when the Playing notice arrives.
    m_jobRow = row;
    m_progress = 0;
    m_preview->setFocus();
    m_timer.start(kProgressPeriodMs, this);
    m_status->setText(tr("当前正在转换：") + source);
}

void CTranscodeDlg::OnPause() {
    if (m_session->State() == EngineState::Playing) {
        m_session->Pause();
        m_preview->setFocus();
    }
}

void CTranscodeDlg::OnStop() {
    if (m_session->State() == EngineState::None) {
        return;
    }
    // The timer stops first so no progress tick runs against a job that is being stopped.
    m_timer.stop();
    // The worker winds down on its own and removes its file; nothing here waits for it.
    m_session->Stop();
    if (m_jobRow >= 0 && m_jobRow < m_list->GetItemCount()) {
        m_list->SetItemText(m_jobRow, 0, StatusStopped());
    }
    m_jobRow = -1;
    m_progress = 0;
    RefreshProgress();
    SetInputsEnabled(true);
}

void CTranscodeDlg::OnEngineNotice(int code, qintptr serial) {
    // EndReached ends the job, and Playing marks it running and locks the inputs; other codes are
    // ignored.
    if (code == static_cast<int>(EngineEvent::EndReached)) {
        EndJob(serial);
    } else if (code == static_cast<int>(EngineEvent::Playing)) {
        // A Playing notice posted before Stop but handled after it finds the state None, and must
        // not mark the row running or lock the inputs again.
        if (m_session->State() == EngineState::None) {
            return;
        }
        if (m_jobRow >= 0 && m_jobRow < m_list->GetItemCount()) {
            m_list->SetItemText(m_jobRow, 0, StatusRunning());
        }
        SetInputsEnabled(false);
    }
}

void CTranscodeDlg::EndJob(qintptr serial) {
    const std::optional<TranscodeSession::Ending> ending = m_session->TakeEnded(serial);
    if (!ending || !ending->current) {
        return; // a job stopped earlier has wound down
    }
    m_timer.stop();
    m_progress = 0;
    RefreshProgress();
    using Outcome = TranscodeSession::Result::Outcome;
    // Done needs both a finished job and a committed output file. A job that completed but whose
    // file could not take the chosen name still shows as failed.
    const bool done =
        ending->result.outcome == Outcome::Done && ending->commit == TranscodeOutputFile::Result::Ok;
    if (m_jobRow >= 0 && m_jobRow < m_list->GetItemCount()) {
        m_list->SetItemText(m_jobRow, 0, done ? StatusDone() : StatusFailed());
    }
    m_jobRow = -1;
    SetInputsEnabled(true);
    if (done) {
        m_general->UpdateNameTaken(); // the finished file now holds the chosen name
        return;
    }
    // The messages follow the first cause: the job's own error, then a name taken while it ran,
    // then any other commit failure.
    if (ending->result.outcome != Outcome::Done) {
        Message(tr("转换失败：%1").arg(QString::fromStdString(ending->result.error)));
    } else if (ending->commit == TranscodeOutputFile::Result::Exists) {
        Message(tr("输出文件已存在，请选择其他保存路径!"));
    } else {
        Message(tr("转换失败，没有生成输出文件!"));
    }
}

// Start, Pause and Stop are not in this set, so they stay usable while a job locks the rest.
void CTranscodeDlg::SetInputsEnabled(bool enabled) {
    for (QWidget* w :
         {static_cast<QWidget*>(m_list), static_cast<QWidget*>(m_add), static_cast<QWidget*>(m_delete),
          static_cast<QWidget*>(m_empty), static_cast<QWidget*>(m_tab), static_cast<QWidget*>(m_general),
          static_cast<QWidget*>(m_video), static_cast<QWidget*>(m_audio),
          static_cast<QWidget*>(m_subtitle)}) {
        w->setEnabled(enabled);
    }
    // Enabling every widget would turn Delete and Empty on over an empty list, so they are
    // switched back off.
    if (enabled && m_list->GetItemCount() == 0) {
        m_delete->setEnabled(false);
        m_empty->setEnabled(false);
    }
}

// A click on a row loads that row's full path into the preview; clicks outside the rows do
// nothing.
void CTranscodeDlg::OnRowClick(int row) {
    if (row < 0 || row >= m_list->GetItemCount()) {
        return;
    }
    m_preview->Load(m_list->GetItemText(row, 5));
}
