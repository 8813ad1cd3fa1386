#pragma once
// Video codec sub-page: codec, bitrate, quality, frame rate and a custom-options text. Each spin
// step writes its edit's text (TranscodeSpinText), and the edit reads its number back from it.
// UI thread only.
#include "transcode/CTranscodePage.h"

class CArcComboBox;
class CArcEdit;
class CSpinCtrl;
class QLineEdit;

class CNormalSetVideoCodecDlg : public CTranscodePage {
    Q_OBJECT
public:
    explicit CNormalSetVideoCodecDlg(QWidget* parent = nullptr);
    QString Codec() const;
    int Bitrate() const;      // kb/s, 0 for "未使用"
    double FrameRate() const; // 0 for "与来源相同"
    CArcComboBox* CodecCombo() const { return m_codec; }
    CArcEdit* BitrateEdit() const { return m_bitrate; }
    CArcEdit* QualityEdit() const { return m_quality; }
    CArcEdit* FrameRateEdit() const { return m_frameRate; }
    CSpinCtrl* BitrateSpin() const { return m_bitrateSpin; }
    CSpinCtrl* QualitySpin() const { return m_qualitySpin; }
    CSpinCtrl* FrameRateSpin() const { return m_frameRateSpin; }

private:
    CArcComboBox* m_codec;
    CArcEdit* m_bitrate;
    CArcEdit* m_quality;
    CArcEdit* m_frameRate;
    QLineEdit* m_custom;
    CSpinCtrl* m_bitrateSpin;
    CSpinCtrl* m_qualitySpin;
    CSpinCtrl* m_frameRateSpin;
};
