/*
 * Builds the general settings page at fixed positions and keeps two things in step with its
 * controls. The subtitle path and its browse button are enabled only while the use-subtitle box is
 * checked. A red note under the output path shows whenever that path names an existing file; it is
 * rechecked on every edit and whenever the dialog calls UpdateNameTaken. The browse buttons fill
 * the edits through injected choosers or, without them, Qt file dialogs, and the getters read the
 * controls when the dialog collects settings.
 */
#include "transcode/CTranscodeNormalsetDlg.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include "skin/CArcComboBox.h"
#include "skin/CButtonEx.h"
#include "transcode/TranscodeChain.h"
#include "transcode/TranscodeWidgets.h"

using namespace TranscodeWidgets;

CTranscodeNormalsetDlg::CTranscodeNormalsetDlg(QWidget* parent)
    : CTranscodePage(parent, White(), 222, QColor(177, 177, 177)) {
    setObjectName("CTranscodeNormalsetDlg");
    // Makes the base paintEvent draw the page frame antialiased, like the rounded rectangle
    // PaintExtra adds.
    m_antialiasedFrame = true;
    MakeLabel(tr("封装格式"), 5, 10, 50, 30);
    m_container = Combo(this, 1080,
                        {"MPEG-TS", "WebM", "Ogg/Ogm", "MP4/MOV", "MPEG-PS", "MJPEG", "WAV", "FLV", "MPEG 1",
                         "MKV", "RAW", "AVI", "ASF/WMV"},
                        3, 60, 6, 100, 30);
    MakeLabel(tr("转换设置"), 5, 42, 50, 30);
    m_deinterlace = Check(this, 1081, tr("反交错"), 60, 40, 70, 18, false);
    m_useSubtitle = Check(this, 1082, tr("使用字幕"), 60, 60, 90, 30, false);
    MakeLabel(tr("字幕路径"), 10, 95, 50, 30);
    m_subtitlePath = TextEdit(this, 1084, 65, 95, 120, 18);
    m_subtitleBrowse = BrowseButton(this, 1048);
    MakeLabel(tr("输出路径"), 5, 162, 50, 30);
    m_output = TextEdit(this, 1092, 60, 160, 100, 18);
    m_outputBrowse = BrowseButton(this, 1033);
    m_taken = new QLabel(tr("该文件已存在，转换不会覆盖它，请换一个名字"), this);
    m_taken->setObjectName("nameTaken");
    m_taken->setWordWrap(true);
    QPalette tp = m_taken->palette();
    tp.setColor(QPalette::WindowText, QColor(200, 0, 0));
    m_taken->setPalette(tp);
    // Hidden until UpdateNameTaken finds the file; NameTaken reports this visibility.
    m_taken->hide();
    connect(m_output, &QLineEdit::textChanged, this, &CTranscodeNormalsetDlg::UpdateNameTaken);
    // Both start disabled to match the unchecked use-subtitle box; OnUseSubtitle toggles them
    // together.
    m_subtitlePath->setEnabled(false);
    m_subtitleBrowse->setEnabled(false);
    connect(m_useSubtitle, &QCheckBox::toggled, this, &CTranscodeNormalsetDlg::OnUseSubtitle);
    connect(m_subtitleBrowse, &QAbstractButton::clicked, this, &CTranscodeNormalsetDlg::BrowseSubtitle);
    connect(m_outputBrowse, &QAbstractButton::clicked, this, &CTranscodeNormalsetDlg::BrowseOutput);
}

QString CTranscodeNormalsetDlg::OutputPath() const {
    return m_output->text().trimmed();
}
QString CTranscodeNormalsetDlg::Container() const {
    return m_container->currentText();
}
bool CTranscodeNormalsetDlg::Deinterlace() const {
    return m_deinterlace->isChecked();
}
bool CTranscodeNormalsetDlg::UseSubtitleFile() const {
    return m_useSubtitle->isChecked();
}
QString CTranscodeNormalsetDlg::SubtitleFile() const {
    return m_subtitlePath->text().trimmed();
}

void CTranscodeNormalsetDlg::OnUseSubtitle(bool checked) {
    m_subtitlePath->setEnabled(checked);
    m_subtitleBrowse->setEnabled(checked);
    update();
}

void CTranscodeNormalsetDlg::BrowseOutput() {
    const QString extension =
        QString::fromStdString(TranscodeChain::ContainerExtension(Container().toStdString()));
    const QString filter =
        QString::fromStdString(TranscodeChain::SaveFilter(extension.toStdString(), tr("容器").toStdString()));
    // A job never writes over a file, so the chooser does not offer to: a taken name is said
    // under the path instead.
    QString path = m_saveChooser ? m_saveChooser(this, filter)
                                 : QFileDialog::getSaveFileName(this, QString(), QString(), filter, nullptr,
                                                                QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty()) {
        return;
    }
    // A name without a suffix gets the container's extension, so "movie" becomes "movie." plus
    // that extension. A name with any suffix is kept as chosen.
    if (QFileInfo(path).suffix().isEmpty()) {
        path += "." + extension;
    }
    m_output->setText(path);
}

bool CTranscodeNormalsetDlg::NameTaken() const {
    return !m_taken->isHidden();
}

void CTranscodeNormalsetDlg::UpdateNameTaken() {
    const QString path = OutputPath();
    // An empty path never shows the note.
    m_taken->setVisible(!path.isEmpty() && QFileInfo::exists(path));
}

void CTranscodeNormalsetDlg::BrowseSubtitle() {
    const QString filter = "Files (*.cdg *.idx *.srt *.sub *.utf);;All Files (*)";
    const QStringList files = m_openChooser
                                  ? m_openChooser(this, filter)
                                  : QFileDialog::getOpenFileNames(this, QString(), QString(), filter);
    // Cancel leaves the current path unchanged; of several chosen files, only the first is used.
    if (!files.isEmpty()) {
        m_subtitlePath->setText(files.first());
    }
}

// The browse buttons keep to the right edge and the output edit stretches between them. At width
// 300 the edit spans x 60–230 and its button spans 235–295.
void CTranscodeNormalsetDlg::resizeEvent(QResizeEvent*) {
    const int w = width();
    m_subtitleBrowse->setGeometry(w - 90, 95, 60, 18);
    m_output->setGeometry(60, 160, w - 130, 18);
    m_outputBrowse->setGeometry(w - 65, 160, 60, 18);
    m_taken->setGeometry(60, 180, w - 70, 32);
}

void CTranscodeNormalsetDlg::PaintExtra(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QColor(177, 177, 177));
    p.setBrush(Qt::NoBrush);
    // Frames the subtitle path row: x from 7 to width − 13, y from 75 to 125, corner radius 5.
    p.drawRoundedRect(QRectF(7, 75, width() - 13 - 7, 125 - 75), 5, 5);
}
