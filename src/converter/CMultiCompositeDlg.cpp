/*
 * Runs a frameless modal window where the user builds an ordered list of panorama-marked MP4
 * files, and Start joins them by stream copy into one new file in the output folder. Button clicks
 * become posted CMessageEvents that event() routes to OnMessage, so a start, the worker's
 * completion and a close all run later on the UI thread. RunMerge checks the inputs, writes a
 * concat list through MergeListFolder, picks a free output name and starts a worker thread that
 * passes an ffmpeg-style argument list to the engine. The worker posts UM_MERGE_DONE, and
 * OnMergeDone joins it and reports. m_merging is the flag the two threads share, and StopAndJoin
 * is where a running merge is stopped.
 */
#include "converter/CMultiCompositeDlg.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "convert/PanoramaVideo.h"
#include "convert/StreamMerger.h"
#include "convert/convert.h"
#include "converter/CUploadDlg.h"
#include "converter/ConverterMessages.h"
#include "converter/MergeListFolder.h"
#include "skin/AppMessageBox.h"
#include "skin/CBarPainter.h"
#include "skin/CButtonEx.h"
#include "skin/CListCtrlCl.h"
#include "skin/CMessageEvent.h"
#include "skin/CSkinFonts.h"
#include "skin/SkinColors.h"
#include "skin/SkinIds.h"
#include "skin/TitleStrip.h"
#include "skin/WindowPlacement.h"

using namespace orbi::app;
using namespace orbi::converter;

namespace {
// Builds one of the three accent-skinned text buttons. NoFocus keeps a click from taking focus
// away from the file list, which AddFiles focuses.
CButtonEx* AccentButton(QWidget* parent, const char* name, const QString& text) {
    auto* b = new CButtonEx(text, parent);
    b->setObjectName(name);
    b->SetImagesWithDisabled(QBrush(SkinColors::DialogBackground()), SkinId::AccentNormal,
                             SkinId::AccentHover, SkinId::AccentPressed, SkinId::AccentDisabled);
    b->SetShowText(true);
    b->SetTextColor(Qt::white);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}
} // namespace

// The folder is prefixed as it is, so it must already end with a separator. The stamp is the
// 14-digit local time. With folder "out/", n = 0 gives "out/<stamp>_merge.mp4" and n = 2 gives
// "out/<stamp>_merge_2.mp4"; the second arg() fills the %3 left by the first.
QString CMultiCompositeDlg::OutputName(const QString& folder, const QDateTime& when, int n) {
    const QString stamp = when.toString(QStringLiteral("yyyyMMddhhmmss"));
    return n == 0 ? QStringLiteral("%1%2_merge.mp4").arg(folder, stamp)
                  : QStringLiteral("%1%2_merge_%3.mp4").arg(folder, stamp).arg(n);
}

// Start begins disabled because the list starts empty. The fixed size is set before the upload
// panel is recentred and the window is centred, so both use the final size.
CMultiCompositeDlg::CMultiCompositeDlg(QWidget* parent, EngineEnvironment environment, QString outputFolder)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_outputFolder(std::move(outputFolder)) {
    setObjectName("CMultiCompositeDlg");
    setWindowTitle(tr("Multi-Videos Merge"));
    m_engine = std::make_unique<CPlayerEngine>(std::move(environment));
    m_min = new CButtonEx(this);
    m_min->setFocusPolicy(Qt::NoFocus);
    CBarPainter::Apply(*m_min, CBarPainter::kCaptionMin);
    m_close = new CButtonEx(this);
    m_close->setObjectName("close");
    m_close->setFocusPolicy(Qt::NoFocus);
    CBarPainter::Apply(*m_close, CBarPainter::kCaptionClose);
    m_add = AccentButton(this, "add", tr("Add"));
    m_delete = AccentButton(this, "delete", tr("Delete"));
    m_start = AccentButton(this, "start", tr("Start"));
    // Minimise is forwarded to the parent as UM_MINIMIZE, so the parent window decides what to do;
    // without a parent the button does nothing.
    connect(m_min, &QAbstractButton::clicked, this, [this] {
        if (parentWidget() != nullptr) {
            CMessageEvent::Post(parentWidget(), UM_MINIMIZE);
        }
    });
    // Close goes through reject(), which posts UM_MERGE_CLOSE instead of closing at once.
    connect(m_close, &QAbstractButton::clicked, this, [this] { reject(); });
    connect(m_add, &QAbstractButton::clicked, this, [this] { ChooseFiles(); });
    connect(m_delete, &QAbstractButton::clicked, this, [this] { DeleteSelected(); });
    // Start is posted rather than run directly, so RunMerge runs from the event loop through
    // OnMessage.
    connect(m_start, &QAbstractButton::clicked, this, [this] { CMessageEvent::Post(this, UM_MERGE_START); });

    m_list = new CListCtrlCl(this);
    m_list->setObjectName("files");
    m_list->SetBkColor(Qt::white);
    m_list->setShowGrid(true);
    m_list->SetRowHeight(18);
    m_list->InsertColumn(0, tr("Index"));
    m_list->InsertColumn(1, tr("Input Files"));
    m_uploadPanel = new CUploadDlg(this);
    setFixedSize(720, 480);
    m_uploadPanel->Recentre();
    orbi::skin::CentreOnParentWithinScreen(this);
    m_start->setEnabled(false);
}

// Destroying the dialog stops any running merge and waits, so the worker never outlives the object
// it captured.
CMultiCompositeDlg::~CMultiCompositeDlg() {
    StopAndJoin();
}

// The engine is asked to stop only while a merge is flagged as running; a worker that has already
// finished is simply joined. The join blocks the UI thread until the worker returns.
void CMultiCompositeDlg::StopAndJoin() {
    if (m_worker.joinable()) {
        if (m_merging.load()) {
            m_engine->StopTranscoding();
        }
        m_worker.join();
    }
}

// Paths are read back from column 1 in row order, which is also the merge order.
QStringList CMultiCompositeDlg::Files() const {
    QStringList files;
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        files << m_list->GetItemText(row, 1);
    }
    return files;
}

void CMultiCompositeDlg::ChooseFiles() {
    const QStringList paths = QFileDialog::getOpenFileNames(this, tr("Select Files"), m_outputFolder,
                                                            tr("Media Files (*.mp4);;All Files (*)"));
    AddFiles(paths);
}

// Each path is checked on its own. A refused path shows a message box, and the loop goes on with
// the next path, so one bad file does not drop the rest. Start is enabled only when rows exist and
// no merge runs.
void CMultiCompositeDlg::AddFiles(const QStringList& paths) {
    for (const QString& path : paths) {
        // Any panorama video that says so in its own metadata, not only the Converter's output.
        if (orbi::convert::PanoramaVideo::IsMarked(path.toStdString())) {
            const int row = m_list->InsertItem(m_list->GetItemCount(), QString());
            // Row numbers are 1-based and zero-padded to three digits: row 0 shows "001".
            m_list->SetItemText(row, 0, QString::asprintf("%03d", row + 1));
            m_list->SetItemText(row, 1, path);
        } else {
            AppMessageBox::show(
                this, tr("This file is not yet stitched, please stitch firstly.\nFile Path:%1").arg(path));
        }
    }
    if (m_list->GetItemCount() > 0 && !m_merging.load()) {
        m_start->setEnabled(true);
    }
    m_list->setFocus();
}

// Removes only the single selected row. With no selection, a hint is shown and nothing changes.
void CMultiCompositeDlg::DeleteSelected() {
    const int row = m_list->GetSelectedRow();
    if (row < 0) {
        AppMessageBox::show(this, tr("Please select Files."), tr("Hint"));
        return;
    }
    m_list->DeleteItem(row);
    // Later rows shift up, so their index texts are rewritten.
    Renumber();
    if (m_list->GetItemCount() == 0) {
        m_start->setEnabled(false);
    }
}

void CMultiCompositeDlg::Renumber() {
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        m_list->SetItemText(row, 0, QString::asprintf("%03d", row + 1));
    }
}

// Start stays off for an empty list even when the controls are enabled.
void CMultiCompositeDlg::SetControlsEnabled(bool enabled) {
    m_add->setEnabled(enabled);
    m_delete->setEnabled(enabled);
    m_start->setEnabled(enabled && m_list->GetItemCount() > 0);
}

void CMultiCompositeDlg::OnStart() {
    RunMerge();
}

void CMultiCompositeDlg::RunMerge() {
    // This guards calls from OnStart or a queued UM_MERGE_START, which can arrive while a merge
    // runs or after the list has been emptied.
    if (m_merging.load() || m_list->GetItemCount() == 0) {
        return;
    }
    std::vector<std::string> inputs;
    for (const QString& f : Files()) {
        inputs.push_back(f.toStdString());
    }
    // Refuse before any work, with the library's own reason: a stream copy of unlike files would
    // give a broken file, and the library would refuse them anyway after the window said "started".
    std::string refusal;
    if (orbi::convert::StreamMerger::CheckInputs(inputs, refusal) != CONVERT_OK) {
        AppMessageBox::show(
            this, tr("These files cannot be merged:\n%1").arg(QString::fromStdString(refusal)), tr("Error"));
        return;
    }
    auto list = std::make_shared<MergeListFolder>();
    std::string error;
    if (!list->Create(inputs, error)) {
        AppMessageBox::show(this, tr("Merge file failed.\n%1").arg(QString::fromStdString(error)),
                            tr("Error"));
        return;
    }
    // The time is taken once, so the candidates differ only by the counter: n = 0 gives the plain
    // name, then _merge_1, _merge_2 and so on, until a name neither exists nor is a symbolic link.
    // The link is checked separately because exists() follows links.
    const QDateTime now = QDateTime::currentDateTime();
    int n = 0;
    do {
        m_output = OutputName(m_outputFolder, now, n++);
    } while (QFileInfo::exists(m_output) || QFileInfo(m_output).isSymLink());

    // A worker that has posted its result may still be joinable if OnMergeDone has not run yet. It
    // must be joined before the thread object is replaced, because assigning to a joinable
    // std::thread terminates the program.
    if (m_worker.joinable()) {
        m_worker.join();
    }
    // The flag is set before the thread starts, so AddFiles and StopAndJoin see the merge from its
    // first moment.
    m_merging = true;
    SetControlsEnabled(false);
    // The output path and the shared list are captured by value. The worker never reads m_output,
    // which the UI thread owns, and the list folder stays alive until the worker removes it.
    const std::string output = m_output.toStdString();
    m_worker = std::thread([this, list, output] {
        // The argv pointers point into args, which outlives the engine call.
        std::vector<std::string> args = {"ffmpeg",         "-f", "concat", "-i",
                                         list->ListPath(), "-c", "copy",   output};
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        // Blocks this worker until the merge ends or StopTranscoding is called from the UI thread.
        const int result = m_engine->SynthTrans(static_cast<int>(argv.size()), argv.data(), 0, 0, 0);
        // The temporary list is removed whatever the result, before the flag is cleared and the
        // result is posted.
        list->Remove();
        m_merging = false;
        // The result travels as the message's unsigned word, and OnMessage casts it back to a
        // signed int, so negative codes survive.
        CMessageEvent::Post(this, UM_MERGE_DONE, static_cast<quint32>(result));
    });
}

// Runs on the UI thread after the worker has posted its result. The worker is about to end, so the
// join is short.
void CMultiCompositeDlg::OnMergeDone(int result) {
    if (m_worker.joinable()) {
        m_worker.join();
    }
    SetControlsEnabled(true);
    if (result == CONVERT_OK) {
        AppMessageBox::show(this, tr("Merge file saved to: %1").arg(m_output), tr("Finish"));
    } else {
        // The library names what went wrong (a damaged input, a mismatch found only while copying, a
        // full disk); without a reason the user could only guess.
        const std::string reason = m_engine->ConverterLastError();
        if (reason.empty()) {
            AppMessageBox::show(this, tr("Merge file failed."), tr("Finish"));
        } else {
            AppMessageBox::show(this, tr("Merge file failed.\n%1").arg(QString::fromStdString(reason)),
                                tr("Finish"));
        }
    }
}

bool CMultiCompositeDlg::event(QEvent* e) {
    // Every posted CMessageEvent is consumed here and dispatched; all other events go to QDialog.
    if (auto* m = CMessageEvent::Cast(e)) {
        OnMessage(*m);
        return true;
    }
    return QDialog::event(e);
}

void CMultiCompositeDlg::OnMessage(const CMessageEvent& m) {
    switch (m.Message()) {
    case UM_MERGE_START:
        RunMerge();
        break;
    case UM_MERGE_DONE:
        OnMergeDone(static_cast<int>(static_cast<int32_t>(m.WParam())));
        break;
    // Any merge is stopped and waited for first. The modal loop then ends as Accepted, even for a
    // close.
    case UM_MERGE_CLOSE:
        StopAndJoin();
        done(QDialog::Accepted);
        break;
    default:
        break;
    }
}

// Because the close is posted, events already in the queue, such as a pending UM_MERGE_DONE, are
// handled before it.
void CMultiCompositeDlg::reject() {
    // The close button, Escape and the window manager's close: the output folder is the Converter
    // window's, which saves it when it closes.
    CMessageEvent::Post(this, UM_MERGE_CLOSE);
}

// A left press in the top 30 pixels hands the move to the window system, since the window has no
// frame to drag.
void CMultiCompositeDlg::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && e->position().y() <= 30 && windowHandle() != nullptr) {
        windowHandle()->startSystemMove();
        return;
    }
    QDialog::mousePressEvent(e);
}

// The caption and Start buttons are placed from the right edge, Add and Delete from the left, and
// the list fills the rest.
void CMultiCompositeDlg::resizeEvent(QResizeEvent*) {
    const int w = width();
    const int h = height();
    m_min->setGeometry(w - 70, 0, 30, 30);
    m_close->setGeometry(w - 40, 0, 30, 30);
    m_add->setGeometry(11, 40, 70, 35);
    m_delete->setGeometry(86, 40, 70, 35);
    m_start->setGeometry(w - 85, 40, 70, 35);
    m_list->setGeometry(11, 85, w - 21, h - 105);
    // Not the viewport's width: a hidden list updates its viewport only when it is next shown, and
    // the first layout runs before that.
    const int listWidth = m_list->contentsRect().width();
    // The index column gets a fifth of the width and the file column the remainder, so rounding
    // leaves no gap: a width of 697 gives 139 and 558.
    m_list->setColumnWidth(0, listWidth / 5);
    m_list->setColumnWidth(1, listWidth - listWidth / 5);
    m_uploadPanel->Recentre();
}

// Paints the background and the title strip that the frameless window shows in place of a system
// title.
void CMultiCompositeDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width();
    p.fillRect(rect(), SkinColors::DialogBackground());
    TitleStrip::Paint(p, w, tr("Multi-Videos Merge"), CSkinFonts::Song(14, QFont::Bold));
}
