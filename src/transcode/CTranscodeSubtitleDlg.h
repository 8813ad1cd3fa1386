#pragma once
// Subtitle page: the subtitle switch (off at start, page greyed), the subtitle codec and the
// overlay box, both usable only while the switch is on. UI thread only.
#include "transcode/CTranscodePage.h"

class CArcComboBox;
class QCheckBox;

class CTranscodeSubtitleDlg : public CTranscodePage {
    Q_OBJECT
public:
    explicit CTranscodeSubtitleDlg(QWidget* parent = nullptr);
    bool SubtitlesOn() const;
    QString Codec() const;
    bool Overlay() const;
    QCheckBox* SubtitleBox() const { return m_subtitles; }
    CArcComboBox* CodecCombo() const { return m_codec; }
    QCheckBox* OverlayBox() const { return m_overlay; }

private:
    void OnSubtitles(bool checked);

    QCheckBox* m_subtitles;
    CArcComboBox* m_codec;
    QCheckBox* m_overlay;
};
