#pragma once
// General page of the transcoding dialog: container, deinterlace, subtitle file and output path.
// The dialog reads its controls when a job starts. UI thread only.
#include <QString>
#include <QStringList>
#include <functional>

#include "transcode/CTranscodePage.h"

class CArcComboBox;
class CButtonEx;
class QCheckBox;
class QLabel;
class QLineEdit;

class CTranscodeNormalsetDlg : public CTranscodePage {
    Q_OBJECT
public:
    // File choosers (tests replace them): the save chooser gets the filter and returns "" for
    // Cancel; the open chooser returns the chosen files (empty for Cancel).
    using SaveChooser = std::function<QString(QWidget* parent, const QString& filter)>;
    using OpenChooser = std::function<QStringList(QWidget* parent, const QString& filter)>;

    explicit CTranscodeNormalsetDlg(QWidget* parent = nullptr);
    void SetSaveChooser(SaveChooser c) { m_saveChooser = std::move(c); }
    void SetOpenChooser(OpenChooser c) { m_openChooser = std::move(c); }

    QString OutputPath() const; // trimmed
    QString Container() const;  // selected display name
    bool Deinterlace() const;
    bool UseSubtitleFile() const;
    QString SubtitleFile() const; // trimmed

    // The output browse button: a save dialog for the selected container (it asks nothing about
    // existing files); a name chosen without an extension gets the container's one.
    void BrowseOutput();
    // Whether the note under the output path says that its file exists (checked as it changes).
    bool NameTaken() const;
    // Checks the output path again (the dialog calls it when a job may have taken the name).
    void UpdateNameTaken();
    // The subtitle browse button: the first chosen file goes into the subtitle path.
    void BrowseSubtitle();

    CArcComboBox* ContainerCombo() const { return m_container; }
    QCheckBox* DeinterlaceBox() const { return m_deinterlace; }
    QCheckBox* SubtitleBox() const { return m_useSubtitle; }
    QLineEdit* SubtitleEdit() const { return m_subtitlePath; }
    QLineEdit* OutputEdit() const { return m_output; }
    CButtonEx* SubtitleBrowse() const { return m_subtitleBrowse; }
    CButtonEx* OutputBrowse() const { return m_outputBrowse; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void PaintExtra(QPainter& p) override;

private:
    void OnUseSubtitle(bool checked);

    CArcComboBox* m_container;
    QCheckBox* m_deinterlace;
    QCheckBox* m_useSubtitle;
    QLineEdit* m_subtitlePath;
    QLineEdit* m_output;
    CButtonEx* m_subtitleBrowse;
    CButtonEx* m_outputBrowse;
    QLabel* m_taken;
    SaveChooser m_saveChooser;
    OpenChooser m_openChooser;
};
