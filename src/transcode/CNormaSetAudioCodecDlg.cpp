/*
 * Builds the audio codec sub-page and reads its settings back. The constructor places labelled
 * rows at fixed coordinates: a codec list, a bitrate edit and a channels edit, each tied to its
 * spin through TranscodeSpinLink with a range and a start position, and a sample-rate list. The
 * getters read the widgets' current state on each call, so they give whatever the user last chose.
 */
#include "transcode/CNormaSetAudioCodecDlg.h"

#include "skin/CArcComboBox.h"
#include "skin/CArcEdit.h"
#include "transcode/CSpinCtrl.h"
#include "transcode/TranscodeSpinLink.h"
#include "transcode/TranscodeWidgets.h"

using namespace TranscodeWidgets;
using Kind = TranscodeSpinText::Kind;

CNormaSetAudioCodecDlg::CNormaSetAudioCodecDlg(QWidget* parent)
    : CTranscodePage(parent, White(), 152, QColor(130, 130, 130)) {
    setObjectName("CNormaSetAudioCodecDlg");
    MakeLabel(tr("编码"), 5, 5, 40, 20);
    // Initial index 1 selects "MP3".
    m_codec = Combo(
        this, 1139,
        {"MPEG Audio", "MP3", "MPEG 4 Audio(AAC)", "A52/AC-3", "Vorbis", "Flac", "Speex", "WAV", "WMA2"}, 1,
        45, 5, 120, 20);
    MakeLabel(tr("位率"), 5, 30, 40, 20);
    m_bitrate = NumberEdit(this, 1046, "128 kb/s", 45, 30, 100, 20);
    // The spin runs from 8 to 512 and starts at 128, which matches the edit's initial "128 kb/s".
    m_bitrateSpin = TranscodeSpinLink::Make(this, 1128, 145, 30, 8, 512, 128, m_bitrate, Kind::AudioBitrate);
    MakeLabel(tr("声道"), 5, 55, 40, 20);
    m_channels = NumberEdit(this, 1127, "2", 45, 55, 100, 20);
    m_channelsSpin = TranscodeSpinLink::Make(this, 1129, 145, 55, 1, 10, 2, m_channels, Kind::Channels);
    MakeLabel(tr("采样率"), 5, 80, 40, 20);
    // Initial index 3 selects "44100 Hz".
    m_sampleRate =
        Combo(this, 1138, {"8000 Hz", "11025 Hz", "22050 Hz", "44100 Hz", "48000 Hz"}, 3, 45, 80, 120, 20);
}

QString CNormaSetAudioCodecDlg::Codec() const {
    return m_codec->currentText();
}
int CNormaSetAudioCodecDlg::Bitrate() const {
    return m_bitrate->Value();
}
int CNormaSetAudioCodecDlg::Channels() const {
    return m_channels->Value();
}

// Counts the leading digits and converts only those. "22050 Hz" has 5 leading digits and gives
// 22050; an item that starts with no digit gives an empty string, which toInt turns into 0.
int CNormaSetAudioCodecDlg::SampleRate() const {
    const QString text = m_sampleRate->currentText();
    int digits = 0;
    while (digits < text.size() && text[digits].isDigit()) {
        ++digits;
    }
    return text.left(digits).toInt();
}
