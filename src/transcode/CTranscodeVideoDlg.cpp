/*
 * Builds the video page: a video switch that starts on, the m_keep box, and a three-tab bar whose
 * index picks which of the codec, resolution and filter sub-pages is visible. The video switch
 * colours the page, the tab bar and the box captions, and enables the tab bar and the m_keep box.
 * The m_keep box disables the tab bar and the sub-pages. OnVideo changes the sub-pages only while
 * m_keep is unchecked, so a checked m_keep keeps them disabled and grey.
 */
#include "transcode/CTranscodeVideoDlg.h"

#include <QCheckBox>

#include "skin/CTabCtrlEx.h"
#include "transcode/CNormalSetResolutionDlg.h"
#include "transcode/CNormalSetSubtitleDlg.h"
#include "transcode/CNormalSetVideoCodecDlg.h"
#include "transcode/TranscodeTab.h"
#include "transcode/TranscodeWidgets.h"

CTranscodeVideoDlg::CTranscodeVideoDlg(QWidget* parent)
    : CTranscodePage(parent, White(), 161, QColor(130, 130, 130)) {
    setObjectName("CTranscodeVideoDlg");
    m_video = TranscodeWidgets::Check(this, 1121, tr("视频"), 5, 5, 60, 20, true);
    m_keep = TranscodeWidgets::Check(this, 1095, tr("保持原视频轨"), 5, 30, 120, 20, false);
    m_tab = TranscodeTab::Make(this, 1120, {tr("编码参数"), tr("分辨率"), tr("滤镜")});
    m_codec = new CNormalSetVideoCodecDlg(this);
    m_resolution = new CNormalSetResolutionDlg(this);
    m_filter = new CNormalSetSubtitleDlg(this);
    // Shows the codec sub-page before the tab signal is connected, so only the codec page is
    // visible at start.
    ShowSubPage(0);
    connect(m_tab, &QTabBar::currentChanged, this, &CTranscodeVideoDlg::ShowSubPage);
    connect(m_video, &QCheckBox::toggled, this, &CTranscodeVideoDlg::OnVideo);
    connect(m_keep, &QCheckBox::toggled, this, &CTranscodeVideoDlg::OnKeep);
}

bool CTranscodeVideoDlg::VideoOn() const {
    return m_video->isChecked();
}

void CTranscodeVideoDlg::ShowSubPage(int index) {
    m_codec->setVisible(index == 0);
    m_resolution->setVisible(index == 1);
    m_filter->setVisible(index == 2);
}

void CTranscodeVideoDlg::SetSubPages(bool enabled) {
    for (CTranscodePage* page :
         {static_cast<CTranscodePage*>(m_codec), static_cast<CTranscodePage*>(m_resolution),
          static_cast<CTranscodePage*>(m_filter)}) {
        page->setEnabled(enabled);
        // Disabled sub-pages turn grey, so their look matches their state.
        page->SetBackground(enabled ? White() : Grey());
    }
}

void CTranscodeVideoDlg::OnVideo(bool checked) {
    SetBackground(checked ? White() : Off());
    TranscodeTab::SetBackground(m_tab, checked ? White() : Off());
    m_tab->setEnabled(checked);
    m_keep->setEnabled(checked);
    // The box captions follow the page: black while video is on, pale grey while it is off.
    for (QCheckBox* box : {m_video, m_keep}) {
        QPalette pal = box->palette();
        pal.setColor(QPalette::WindowText, checked ? QColor(Qt::black) : QColor(211, 211, 211));
        box->setPalette(pal);
    }
    if (!m_keep->isChecked()) {
        SetSubPages(checked);
    }
    update();
}

void CTranscodeVideoDlg::OnKeep(bool checked) {
    m_tab->setEnabled(!checked);
    SetSubPages(!checked);
    update();
}

void CTranscodeVideoDlg::resizeEvent(QResizeEvent*) {
    const int w = width();
    const int h = height();
    m_tab->setGeometry(3, 55, w - 10, 20);
    for (QWidget* page : {static_cast<QWidget*>(m_codec), static_cast<QWidget*>(m_resolution),
                          static_cast<QWidget*>(m_filter)}) {
        // All three sub-pages share one rectangle under the tab bar with 5-pixel margins; only the
        // visible one shows.
        page->setGeometry(5, 75, w - 10, h - 80);
    }
}
