// The Converter window: construction, controls, layout, painting and the control handlers. The
// checks, jobs, worker thread and closing are in CCompositeDlgJobs.cpp.
#include "converter/CCompositeDlg.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QTimer>
#include <QWindow>

#include "base/Folders.h"
#include "base/OutputFolder.h"
#include "converter/CMultiCompositeDlg.h"
#include "converter/CTranscodePreviewDlg.h"
#include "converter/CUploadDlg.h"
#include "converter/ConverterMessages.h"
#include "converter/DesktopOpener.h"
#include "converter/StitchOutputName.h"
#include "skin/AppMessageBox.h"
#include "skin/CArcComboBox.h"
#include "skin/CBarPainter.h"
#include "skin/CButtonEx.h"
#include "skin/CMessageEvent.h"
#include "skin/CSkinFonts.h"
#include "skin/CSkinImage.h"
#include "skin/CSkinTint.h"
#include "skin/SkinColors.h"
#include "skin/SkinIds.h"
#include "skin/TitleStrip.h"
#include "skin/WindowPlacement.h"

using namespace orbi::app;
using namespace orbi::converter;

namespace {
// The dialog is fixed at this size, and resizeEvent places every control at absolute coordinates
// that fit it; the 640-pixel preview at x 11 ends at 651.
constexpr int kWidth = 660;
constexpr int kHeight = 640;
// What can be stitched: camera photos are JPEG (the calibration travels in the Exif segment), camera
// videos are MP4-family files (it travels in the movie's user data).
const char* const kOpenFilter = "Files (*.jpg *.jpeg *.mp4 *.mov *.m4v *.3gp *.JPG *.JPEG *.MP4 *.MOV *.M4V "
                                "*.3GP);;All Files (*)";
// Rotation buttons and radios: caption, rotation, image.
const struct {
    const char* caption;
    // Degrees passed to SetRotation, and from there to the preview and the job. Array order is the
    // on-screen order, left to right, at x = 20 + i*80.
    int rotation;
    int image;
} kRotations[4] = {{"UP", 0, SkinId::RotateUp},
                   {"DOWN", 180, SkinId::RotateDown},
                   {"LEFT", 270, SkinId::RotateLeft},
                   {"RIGHT", 90, SkinId::RotateRight}};

// A heap-allocated child owned by its Qt parent: white text on the accent images, and it never
// takes keyboard focus.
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

// The same as AccentButton, but with the action images and black text, for the smaller buttons
// beside the output fields.
CButtonEx* ActionButton(QWidget* parent, const char* name, const QString& text) {
    auto* b = new CButtonEx(text, parent);
    b->setObjectName(name);
    b->SetImagesWithDisabled(QBrush(SkinColors::DialogBackground()), SkinId::ActionNormal,
                             SkinId::ActionHover, SkinId::ActionPressed, SkinId::ActionDisabled);
    b->SetShowText(true);
    b->SetTextColor(Qt::black);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// A label in the dialog text font, owned by `parent`.
QLabel* TextLabel(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setFont(CSkinFonts::DialogText());
    return label;
}
} // namespace

QString CCompositeDlg::OpenFilter() {
    return QString::fromLatin1(kOpenFilter);
}

// Checks only the suffix, with no case: "A.JPG" is a photo, and anything else, such as "clip.mov",
// is taken as a video.
bool CCompositeDlg::IsPhotoName(const QString& path) {
    const QString lower = path.toLower();
    return lower.endsWith(".jpg") || lower.endsWith(".jpeg") || lower.endsWith(".bmp");
}

// Builds the engine and the controls, and registers the progress callback before the worker thread
// starts, because the worker's jobs use both. The worker then sleeps until HandJobToWorker signals
// it. An empty `outputFolder` falls back to the resolved setting in the temporary folder.
CCompositeDlg::CCompositeDlg(QWidget* parent, EngineEnvironment environment, QString outputFolder)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_environment(std::move(environment)),
      m_outputFolder(std::move(outputFolder)) {
    setObjectName("CCompositeDlg");
    setWindowTitle(tr("Converter"));
    CSkinImage::EnsureResources();
    m_engine = std::make_unique<CPlayerEngine>(m_environment);
    if (m_outputFolder.isEmpty()) {
        m_outputFolder =
            QString::fromStdString(orbi::base::OutputFolder::resolve(orbi::base::Folders::temporaryFolder()));
    }
    // Monotonic base for every time the progress clock is given.
    m_monotonic.start();
    BuildControls();
    m_engine->SetPositionCallback(&CCompositeDlg::OnConverterPosition, this);
    m_worker = std::thread([this] { WorkerLoop(); });
    setFixedSize(kWidth, kHeight);
    orbi::skin::CentreOnParentWithinScreen(this);
    // Start stays off until the first Refresh, which runs when an input is chosen or handed over,
    // or when a setting changes.
    m_start->setEnabled(false);
    m_stop->setEnabled(false);
    RedrawStatus();
}

// Creates every child widget; their positions are set only in resizeEvent.
void CCompositeDlg::BuildControls() {
    m_min = new CButtonEx(this);
    m_min->setObjectName("min");
    m_min->setFocusPolicy(Qt::NoFocus);
    CBarPainter::Apply(*m_min, CBarPainter::kCaptionMin);
    m_closeButton = new CButtonEx(this);
    m_closeButton->setObjectName("close");
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    CBarPainter::Apply(*m_closeButton, CBarPainter::kCaptionClose);
    // Minimising goes through OnMessage, which also arranges for the owner window's activation to
    // bring this window back.
    connect(m_min, &QAbstractButton::clicked, this, [this] { CMessageEvent::Post(this, UM_MINIMIZE); });
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] { OnClose(); });

    m_addFiles = AccentButton(this, "addFiles", tr("Open"));
    m_merge = AccentButton(this, "merge", tr("Merge"));
    m_start = AccentButton(this, "start", tr("Start"));
    m_stop = AccentButton(this, "stop", tr("Stop"));
    m_upload = new CButtonEx(this);
    m_upload->setObjectName("upload");
    m_upload->setFocusPolicy(Qt::NoFocus);
    m_upload->SetImages(SkinId::UploadNormal, SkinId::UploadHover, SkinId::UploadNormal,
                        QBrush(SkinColors::DialogBackground()));
    m_upload->SetToolTipText(tr("Upload"));
    connect(m_addFiles, &QAbstractButton::clicked, this, [this] { ChooseInput(); });
    connect(m_merge, &QAbstractButton::clicked, this, [this] {
        // The preview's stop notice is posted before the merge request, so the preview handles it
        // before the merge window's modal loop starts.
        CMessageEvent::Post(m_preview, UM_ENGINE_NOTIFY, kNoticeEndReached, 0);
        CMessageEvent::Post(this, UM_OPEN_MERGE);
    });
    connect(m_start, &QAbstractButton::clicked, this, [this] { OnStart(); });
    connect(m_stop, &QAbstractButton::clicked, this, [this] { OnStop(); });

    m_preview = new CTranscodePreviewDlg(this, m_environment);
    m_uploadPanel = new CUploadDlg(this);
    // Above the preview, whose video surface is a native window of its own.
    m_uploadPanel->raise();
    connect(m_upload, &QAbstractButton::clicked, this, [this] { m_uploadPanel->Toggle(); });

    m_rotationLabel = TextLabel(this, tr("Camera Orientation:"));
    // Each index pairs a button and a radio with kRotations[i]. Both call SetRotation, which keeps
    // the radios in step.
    for (int i = 0; i < 4; ++i) {
        m_rotate[i] = new CButtonEx(this);
        m_rotate[i]->setObjectName(QString::fromLatin1(kRotations[i].caption));
        m_rotate[i]->setFocusPolicy(Qt::NoFocus);
        m_rotate[i]->SetImages(kRotations[i].image, kRotations[i].image, kRotations[i].image,
                               QBrush(SkinColors::DialogBackground()));
        m_rotate[i]->SetToolTipText(QString::fromLatin1(kRotations[i].caption));
        m_radio[i] = new QRadioButton(QString::fromLatin1(kRotations[i].caption), this);
        m_radio[i]->setFont(CSkinFonts::DialogText());
        const int rotation = kRotations[i].rotation;
        connect(m_rotate[i], &QAbstractButton::clicked, this, [this, rotation] { SetRotation(rotation); });
        connect(m_radio[i], &QAbstractButton::clicked, this, [this, rotation] { SetRotation(rotation); });
    }
    // UP, rotation 0, matches the initial m_rotation.
    m_radio[0]->setChecked(true);

    m_qualityLabel = TextLabel(this, tr("Quality:"));
    m_quality = new CArcComboBox(this);
    m_quality->setObjectName("quality");
    m_quality->addItems({tr("Low"), tr("Medium"), tr("High")});
    // The index (0 Low, 1 Medium, 2 High) becomes the job's quality.
    m_quality->setCurrentIndex(1);
    // A new quality resets the progress and status and re-picks the output name.
    connect(m_quality, &QComboBox::currentIndexChanged, this, [this](int) { Refresh(); });

    m_nameLabel = TextLabel(this, tr("Output Name:"));
    m_pathLabel = TextLabel(this, tr("Output Path:"));
    m_outputName = new QLineEdit(this);
    m_outputName->setObjectName("outputName");
    // Both fields are read-only: the name comes from StitchOutputName and the path from Browse.
    m_outputName->setReadOnly(true);
    m_outputPathEdit = new QLineEdit(this);
    m_outputPathEdit->setObjectName("outputPath");
    m_outputPathEdit->setReadOnly(true);
    m_outputPathEdit->setText(m_outputFolder);
    for (QLineEdit* edit : {m_outputName, m_outputPathEdit}) {
        edit->setFont(CSkinFonts::DialogText());
        edit->setFocusPolicy(Qt::ClickFocus);
    }
    m_openDir = ActionButton(this, "openDir", tr("Open Dir"));
    m_browse = ActionButton(this, "browse", tr("Browse"));
    connect(m_openDir, &QAbstractButton::clicked, this, [this] { OpenOutputFolder(); });
    connect(m_browse, &QAbstractButton::clicked, this, [this] { BrowseFolder(); });

    m_progressText = TextLabel(this, "");
    m_progressText->setObjectName("progressText");
    m_timeLeftText = TextLabel(this, "");
    m_timeLeftText->setObjectName("timeLeftText");
    m_timeLeftText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

// The input is stored and the output name refreshed at once. Loading into the preview waits for
// the window to be visible; showEvent handles that case.
void CCompositeDlg::SetInput(const QString& path, bool photo) {
    m_inputPath = path;
    m_photo = photo;
    m_handedOver = true;
    Refresh();
    // The renderer needs the preview's window on screen: load once the dialog shows.
    if (isVisible()) {
        LoadIntoPreview();
    } else {
        m_previewPending = true;
    }
}

void CCompositeDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (m_previewPending) {
        m_previewPending = false;
        // Queued with a zero timer, so the load runs from the event loop after this show event has
        // returned.
        QTimer::singleShot(0, this, [this] { LoadIntoPreview(); });
    }
}

void CCompositeDlg::done(int result) {
    // libVLC must stop drawing into the preview before the window is unmapped.
    m_preview->Shutdown();
    QDialog::done(result);
}

// A value not found in kRotations leaves every radio unchecked, but it is still stored and sent to
// the preview.
void CCompositeDlg::SetRotation(int degrees) {
    m_rotation = degrees;
    for (int i = 0; i < 4; ++i) {
        m_radio[i]->setChecked(kRotations[i].rotation == degrees);
    }
    // The preview shows the panorama turned as the stitch will be.
    m_preview->Engine().SetStitchRotation(degrees);
    Refresh();
}

void CCompositeDlg::SetOutputFolder(const QString& folder) {
    // Adds the trailing '/' the folder must end with: "/home/u/out" becomes "/home/u/out/", and an
    // empty folder stays empty.
    m_outputFolder = folder.isEmpty() || folder.endsWith('/') ? folder : folder + '/';
    m_outputPathEdit->setText(m_outputFolder);
    Refresh();
}

void CCompositeDlg::LoadIntoPreview() {
    if (m_photo) {
        (void)m_preview->LoadPhoto(m_inputPath);
    } else {
        m_preview->Load(m_inputPath);
    }
}

// Resets progress and status text, re-picks the output name for the current folder and input, and
// turns Start on and Stop off.
void CCompositeDlg::Refresh() {
    // The job's description must not change under a running job.
    if (m_busy.load()) {
        return;
    }
    m_progress.store(0.0f);
    m_statusText.clear();
    if (!m_inputPath.isEmpty()) {
        m_outputPath = QString::fromStdString(
            StitchOutputName::Pick(m_outputFolder.toStdString(), m_inputPath.toStdString(), m_photo));
        m_outputName->setText(
            QString::fromStdString(StitchOutputName::FileNameOf(m_outputPath.toStdString())));
    }
    RedrawStatus();
    m_start->setEnabled(true);
    m_stop->setEnabled(false);
}

// On an engine that probed an OpenGL major version below 2, playback is stopped before the file
// dialog opens.
void CCompositeDlg::ChooseInput() {
    if (m_preview->Engine().ProbedGlMajor() < 2) {
        CMessageEvent::Post(m_preview, UM_ENGINE_NOTIFY, kNoticeEndReached, 0);
    }
    const QString path =
        QFileDialog::getOpenFileName(this, QString(), QFileInfo(m_inputPath).absolutePath(), OpenFilter());
    // A job may have started while the dialog was open; the choice is then dropped, just as a
    // cancelled dialog is.
    if (path.isEmpty() || m_busy.load()) {
        return;
    }
    m_photo = IsPhotoName(path);
    m_inputPath = path;
    // Chosen here, not handed over by the main window.
    m_handedOver = false;
    Refresh();
    LoadIntoPreview();
}

void CCompositeDlg::BrowseFolder() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, tr("Select Output Directory"), m_outputFolder);
    if (!folder.isEmpty()) {
        SetOutputFolder(folder);
    }
}

// The folder is checked first, so a missing folder gets a message instead of a failed open.
void CCompositeDlg::OpenOutputFolder() {
    if (m_outputFolder.isEmpty() || !QFileInfo(m_outputFolder).isDir()) {
        AppMessageBox::show(this, tr("Output Path does not exist."), tr("Error"));
        return;
    }
    (void)DesktopOpener::OpenFolder(m_outputFolder);
}

// Only one merge window at a time. m_mergeDlg is a guarded pointer: it reads null once the window
// is deleted here, or elsewhere.
void CCompositeDlg::OpenMerge(const QStringList& files) {
    if (m_mergeDlg) {
        return;
    }
    auto* dlg = new CMultiCompositeDlg(this, m_environment, m_outputFolder);
    m_mergeDlg = dlg;
    if (!files.isEmpty()) {
        dlg->AddFiles(files);
    }
    // Modal: this blocks in a nested event loop, while posted messages to this dialog are still
    // delivered.
    dlg->exec();
    delete dlg;
    // The preview was stopped for the merge window, and a stopped picture keeps whatever covered it:
    // show the input again.
    if (!m_inputPath.isEmpty() && !m_busy.load()) {
        LoadIntoPreview();
    }
}

void CCompositeDlg::mousePressEvent(QMouseEvent* e) {
    // The window has no frame, so the top 30 pixels act as its title bar for dragging.
    if (e->button() == Qt::LeftButton && e->position().y() <= 30 && windowHandle() != nullptr) {
        windowHandle()->startSystemMove();
        return;
    }
    QDialog::mousePressEvent(e);
}

// Absolute layout for the fixed 660x640 size. For example, Start sits at 660-155 = 505 and Stop at
// 580, both 70 wide, ending at 650. The preview covers y 75..455, and the rotation row begins at
// 465.
void CCompositeDlg::resizeEvent(QResizeEvent*) {
    const int w = width();
    const int h = height();
    m_min->setGeometry(w - 70, 0, 30, 30);
    m_closeButton->setGeometry(w - 40, 0, 30, 30);
    m_addFiles->setGeometry(11, 40, 70, 35);
    m_merge->setGeometry(86, 40, 70, 35);
    // Centred: (660-35)/2 = 312.
    m_upload->setGeometry((w - 35) / 2, 40, 35, 35);
    m_start->setGeometry(w - 155, 40, 70, 35);
    m_stop->setGeometry(w - 80, 40, 70, 35);
    m_preview->setGeometry(11, 75, 640, 380);
    m_rotationLabel->setGeometry(11, 465, 200, 20);
    for (int i = 0; i < 4; ++i) {
        m_rotate[i]->setGeometry(20 + i * 80, 487, 36, 36);
        m_radio[i]->setGeometry(20 + i * 80, 525, 75, 18);
    }
    m_qualityLabel->setGeometry(360, 465, 120, 20);
    m_quality->setGeometry(360, 490, 150, 30);
    m_nameLabel->setGeometry(11, 550, 95, 24);
    m_outputName->setGeometry(106, 550, w - 106 - 76, 24);
    m_openDir->setGeometry(w - 71, 548, 60, 28);
    m_pathLabel->setGeometry(11, 578, 95, 24);
    m_outputPathEdit->setGeometry(106, 578, w - 106 - 76, 24);
    m_browse->setGeometry(w - 71, 576, 60, 28);
    // The status row sits below the separator painted at h-37.
    m_progressText->setGeometry(11, h - 32, 300, 28);
    m_timeLeftText->setGeometry(w - 311, h - 32, 300, 28);
    // Keeps the upload panel centred over the newly placed controls.
    m_uploadPanel->Recentre();
}

// Paints the background, the title strip and the separator line above the progress and time-left
// row.
void CCompositeDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width();
    const int h = height();
    p.fillRect(rect(), SkinColors::DialogBackground());
    TitleStrip::Paint(p, w, tr("Converter"), CSkinFonts::Song(14, QFont::Bold));
    p.setPen(SkinColors::FrameLine());
    p.drawLine(0, h - 37, w, h - 37);
}

// Null when no merge window is open.
CMultiCompositeDlg* CCompositeDlg::MergeDialog() const {
    return m_mergeDlg.data();
}
