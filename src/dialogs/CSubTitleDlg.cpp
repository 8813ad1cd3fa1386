/*
 * Adds a browse button to the prompt. Browse fills both the stored text and the edit from the
 * first chosen file, using the injected browser when one is set and the dark file dialog
 * otherwise.
 */
#include "dialogs/CSubTitleDlg.h"

#include <QLineEdit>

#include "dialogs/DarkFileDialog.h"
#include "dialogs/DialogChrome.h"
#include "skin/AppMessages.h"
#include "skin/CButtonEx.h"

CSubTitleDlg::CSubTitleDlg(QWidget* parent)
    : CPromptDlg(parent, {tr("字幕"), tr("请输入字幕路径"), tr("确定"), tr("取消")},
                 orbi::app::UM_SUBTITLE_FILE, QRect(50, 70, 230, 25)) {
    setObjectName("CSubTitleDlg");
    Edit()->setObjectName("path");
    m_load = DialogChrome::MakeTextButton(this, tr("浏览"));
    m_load->setAutoDefault(false);
    connect(m_load, &QAbstractButton::clicked, this, &CSubTitleDlg::Browse);
}

void CSubTitleDlg::Browse() {
    const QStringList files =
        m_browser
            ? m_browser(this)
            : DarkFileDialog::OpenFiles(this, QString(),
                                        tr("Subtitles (*.srt *.ass *.ssa *.SRT *.ASS *.SSA);;All Files (*)"));
    if (files.isEmpty()) {
        return;
    }
    // Only the first of several selected files is used. Because m_text is set here too, Path()
    // returns the browsed file even if the dialog is then cancelled.
    SetText(files.first());
    Edit()->setText(files.first());
}

void CSubTitleDlg::LayoutBody(int w, int h) {
    CPromptDlg::LayoutBody(w, h);
    // In the 400-pixel dialog this is x 290, just right of the edit, which ends at 280, on the
    // same row.
    m_load->setGeometry(w - 110, 70, 50, 25);
}
