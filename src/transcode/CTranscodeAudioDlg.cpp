/*
 * Builds the audio page and keeps its two check boxes and inner area in step. Clearing the audio
 * box greys the page and tab, disables the keep box and disables the inner area. The tab and both
 * sub-pages are enabled only while audio is on and keep is off. ShowSubPage shows one sub-page for
 * each tab index, and resizeEvent stacks both sub-pages in one rectangle under the tab.
 */
#include "transcode/CTranscodeAudioDlg.h"

#include <QCheckBox>

#include "skin/CTabCtrlEx.h"
#include "transcode/CNormaSetAudioCodecDlg.h"
#include "transcode/CNormalSetAudioFilterDlg.h"
#include "transcode/TranscodeTab.h"
#include "transcode/TranscodeWidgets.h"

CTranscodeAudioDlg::CTranscodeAudioDlg(QWidget* parent)
    : CTranscodePage(parent, White(), 102, QColor(130, 130, 130)) {
    setObjectName("CTranscodeAudioDlg");
    m_audio = TranscodeWidgets::Check(this, 1136, tr("音频"), 5, 5, 60, 20, true);
    m_keep = TranscodeWidgets::Check(this, 1137, tr("保持原音频轨"), 5, 30, 120, 20, false);
    m_tab = TranscodeTab::Make(this, 1135, {tr("编码参数"), tr("滤镜")});
    m_codec = new CNormaSetAudioCodecDlg(this);
    m_filter = new CNormalSetAudioFilterDlg(this);
    // This call comes before the connect, so the codec sub-page shows from the start without a tab
    // signal.
    ShowSubPage(0);
    connect(m_tab, &QTabBar::currentChanged, this, &CTranscodeAudioDlg::ShowSubPage);
    connect(m_audio, &QCheckBox::toggled, this, &CTranscodeAudioDlg::OnAudio);
    connect(m_keep, &QCheckBox::toggled, this, &CTranscodeAudioDlg::OnKeep);
}

bool CTranscodeAudioDlg::AudioOn() const {
    return m_audio->isChecked();
}

void CTranscodeAudioDlg::ShowSubPage(int index) {
    m_codec->setVisible(index == 0);
    m_filter->setVisible(index == 1);
}

void CTranscodeAudioDlg::SetInner(bool enabled) {
    m_tab->setEnabled(enabled);
    TranscodeTab::SetBackground(m_tab, enabled ? White() : Grey());
    // Both sub-pages get the same enabled state and background as the tab.
    for (CTranscodePage* page :
         {static_cast<CTranscodePage*>(m_codec), static_cast<CTranscodePage*>(m_filter)}) {
        page->setEnabled(enabled);
        page->SetBackground(enabled ? White() : Grey());
    }
}

void CTranscodeAudioDlg::OnAudio(bool checked) {
    SetBackground(checked ? White() : Grey());
    TranscodeTab::SetBackground(m_tab, checked ? White() : Grey());
    m_keep->setEnabled(checked);
    // Turning audio off disables the inner area whatever keep says. Turning it back on enables the
    // area only if keep is unchecked; otherwise the area stays disabled, as it was left.
    if (!checked) {
        SetInner(false);
    } else if (!m_keep->isChecked()) {
        SetInner(true);
    }
    update();
}

void CTranscodeAudioDlg::OnKeep(bool checked) {
    // A checked keep box disables the inner area. The user can toggle keep only while audio is on,
    // because OnAudio disables the box otherwise.
    SetInner(!checked);
    update();
}

void CTranscodeAudioDlg::resizeEvent(QResizeEvent*) {
    const int w = width();
    const int h = height();
    m_tab->setGeometry(3, 55, w - 10, 20);
    // Both sub-pages share this rectangle; the visibility set by ShowSubPage decides which one is
    // seen.
    m_codec->setGeometry(5, 75, w - 10, h - 80);
    m_filter->setGeometry(5, 75, w - 10, h - 80);
}
