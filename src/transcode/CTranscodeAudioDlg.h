#pragma once
// Audio page: the audio switch, "keep the source audio track" and the tab over the codec and
// filter sub-pages, with the enabling and greying rules of the two boxes. UI thread only.
#include "transcode/CTranscodePage.h"

class CTabCtrlEx;
class CNormaSetAudioCodecDlg;
class CNormalSetAudioFilterDlg;
class QCheckBox;

class CTranscodeAudioDlg : public CTranscodePage {
    Q_OBJECT
public:
    explicit CTranscodeAudioDlg(QWidget* parent = nullptr);
    bool AudioOn() const;
    QCheckBox* AudioBox() const { return m_audio; }
    QCheckBox* KeepBox() const { return m_keep; }
    CTabCtrlEx* Tab() const { return m_tab; }
    CNormaSetAudioCodecDlg* CodecPage() const { return m_codec; }
    CNormalSetAudioFilterDlg* FilterPage() const { return m_filter; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void OnAudio(bool checked);
    void OnKeep(bool checked);
    void SetInner(bool enabled);
    void ShowSubPage(int index);

    QCheckBox* m_audio;
    QCheckBox* m_keep;
    CTabCtrlEx* m_tab;
    CNormaSetAudioCodecDlg* m_codec;
    CNormalSetAudioFilterDlg* m_filter;
};
