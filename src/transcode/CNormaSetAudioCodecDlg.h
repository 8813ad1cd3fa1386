#pragma once
// Audio codec sub-page: codec, bitrate, channels and sample rate. UI thread only.
#include "transcode/CTranscodePage.h"

class CArcComboBox;
class CArcEdit;
class CSpinCtrl;

class CNormaSetAudioCodecDlg : public CTranscodePage {
    Q_OBJECT
public:
    explicit CNormaSetAudioCodecDlg(QWidget* parent = nullptr);
    QString Codec() const;
    int Bitrate() const;
    int Channels() const;
    int SampleRate() const; // leading integer of the selected item ("44100 Hz" -> 44100)
    CArcComboBox* CodecCombo() const { return m_codec; }
    CArcComboBox* SampleRateCombo() const { return m_sampleRate; }
    CArcEdit* BitrateEdit() const { return m_bitrate; }
    CArcEdit* ChannelsEdit() const { return m_channels; }
    CSpinCtrl* BitrateSpin() const { return m_bitrateSpin; }
    CSpinCtrl* ChannelsSpin() const { return m_channelsSpin; }

private:
    CArcComboBox* m_codec;
    CArcComboBox* m_sampleRate;
    CArcEdit* m_bitrate;
    CArcEdit* m_channels;
    CSpinCtrl* m_bitrateSpin;
    CSpinCtrl* m_channelsSpin;
};
