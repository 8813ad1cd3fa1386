/*
 * Builds the subtitle page greyed, with its switch off and the codec combo and overlay box
 * disabled. Toggling the switch enables or disables both and whitens or greys the page in one
 * step. The getters read the three controls when the dialog collects settings.
 */
#include "transcode/CTranscodeSubtitleDlg.h"

#include <QCheckBox>

#include "skin/CArcComboBox.h"
#include "transcode/TranscodeWidgets.h"

CTranscodeSubtitleDlg::CTranscodeSubtitleDlg(QWidget* parent)
    : CTranscodePage(parent, Grey(), 42, QColor(130, 130, 130)) {
    setObjectName("CTranscodeSubtitleDlg");
    m_subtitles = TranscodeWidgets::Check(this, 1140, tr("字幕"), 5, 5, 60, 20, false);
    MakeLabel(tr("编码"), 5, 30, 40, 20);
    m_codec = TranscodeWidgets::Combo(this, 1097, {"DVB subtitle", "T.140"}, 0, 45, 30, 120, 20);
    m_overlay = TranscodeWidgets::Check(this, 1094, tr("将字幕覆盖在视频上"), 5, 55, 160, 20, false);
    m_codec->setEnabled(false);
    m_overlay->setEnabled(false);
    connect(m_subtitles, &QCheckBox::toggled, this, &CTranscodeSubtitleDlg::OnSubtitles);
}

bool CTranscodeSubtitleDlg::SubtitlesOn() const {
    return m_subtitles->isChecked();
}
QString CTranscodeSubtitleDlg::Codec() const {
    return m_codec->currentText();
}
bool CTranscodeSubtitleDlg::Overlay() const {
    return m_overlay->isChecked();
}

void CTranscodeSubtitleDlg::OnSubtitles(bool checked) {
    m_codec->setEnabled(checked);
    m_overlay->setEnabled(checked);
    SetBackground(checked ? White() : Grey());
}
