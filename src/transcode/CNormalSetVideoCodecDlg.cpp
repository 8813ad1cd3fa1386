/*
 * Builds the video codec sub-page: a left column of labels, then a codec list, three number edits
 * with placeholder texts and their linked spins, and a free-text edit for custom options. Codec,
 * Bitrate and FrameRate read the widgets' current state on each call. Bitrate comes back as an
 * integer from the edit; frame rate comes back as a floating value, so fractional rates are kept.
 */
#include "transcode/CNormalSetVideoCodecDlg.h"

#include <QLineEdit>

#include "skin/CArcComboBox.h"
#include "skin/CArcEdit.h"
#include "transcode/CSpinCtrl.h"
#include "transcode/TranscodeSpinLink.h"
#include "transcode/TranscodeWidgets.h"

using namespace TranscodeWidgets;
using Kind = TranscodeSpinText::Kind;

CNormalSetVideoCodecDlg::CNormalSetVideoCodecDlg(QWidget* parent)
    : CTranscodePage(parent, White(), 212, QColor(130, 130, 130)) {
    setObjectName("CNormalSetVideoCodecDlg");
    MakeLabel(tr("编码"), 5, 5, 60, 20);
    MakeLabel(tr("位率"), 5, 30, 60, 20);
    MakeLabel(tr("质量"), 5, 55, 60, 20);
    MakeLabel(tr("帧率"), 5, 80, 60, 20);
    MakeLabel(tr("自定义选项"), 5, 105, 60, 18);
    // Initial index 7 selects "H-264".
    m_codec = Combo(this, 1110,
                    {"MPEG-1", "MPEG-2", "MPEG-4", "DIVX 1", "DIVX 2", "DIVX 3", "H-263", "H-264", "VP8",
                     "WMV1", "WMV2", "M-JPEG", "Theora", "Dirac"},
                    7, 70, 5, 120, 20);
    m_bitrate = NumberEdit(this, 1122, tr("未使用"), 70, 30, 100, 18);
    m_quality = NumberEdit(this, 1123, tr("未使用"), 70, 55, 100, 18);
    m_frameRate = NumberEdit(this, 1124, tr("与来源相同"), 70, 80, 100, 18);
    // The bitrate spin runs from 0 to 100, quality from 1 to 100 and frame rate from 1 to 99; each
    // one starts at 1.
    m_bitrateSpin = TranscodeSpinLink::Make(this, 1102, 170, 30, 0, 100, 1, m_bitrate, Kind::VideoBitrate);
    m_qualitySpin = TranscodeSpinLink::Make(this, 1103, 170, 55, 1, 100, 1, m_quality, Kind::Quality);
    m_frameRateSpin = TranscodeSpinLink::Make(this, 1104, 170, 80, 1, 99, 1, m_frameRate, Kind::FrameRate);
    m_custom = TextEdit(this, 1046, 70, 105, 120, 18);
}

QString CNormalSetVideoCodecDlg::Codec() const {
    return m_codec->currentText();
}
int CNormalSetVideoCodecDlg::Bitrate() const {
    return m_bitrate->Value();
}
double CNormalSetVideoCodecDlg::FrameRate() const {
    return m_frameRate->FloatValue();
}
