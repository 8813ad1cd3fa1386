#pragma once
// Video page: the video switch, "keep the source video track" and the tab over the codec,
// resolution and filter sub-pages, with the enabling and greying rules of the two boxes.
// Switching video off or keeping the track only changes what the user can touch: the dialog
// still reads the sub-pages as they are. UI thread only.
#include "transcode/CTranscodePage.h"

class CTabCtrlEx;
class CNormalSetVideoCodecDlg;
class CNormalSetResolutionDlg;
class CNormalSetSubtitleDlg;
class QCheckBox;

class CTranscodeVideoDlg : public CTranscodePage {
    Q_OBJECT
public:
    // The page colour while the video box is cleared.
    static QColor Off() { return QColor(192, 192, 192); }

    explicit CTranscodeVideoDlg(QWidget* parent = nullptr);
    bool VideoOn() const;
    QCheckBox* VideoBox() const { return m_video; }
    QCheckBox* KeepBox() const { return m_keep; }
    CTabCtrlEx* Tab() const { return m_tab; }
    CNormalSetVideoCodecDlg* CodecPage() const { return m_codec; }
    CNormalSetResolutionDlg* ResolutionPage() const { return m_resolution; }
    CNormalSetSubtitleDlg* FilterPage() const { return m_filter; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void OnVideo(bool checked);
    void OnKeep(bool checked);
    void SetSubPages(bool enabled);
    void ShowSubPage(int index);

    QCheckBox* m_video;
    QCheckBox* m_keep;
    CTabCtrlEx* m_tab;
    CNormalSetVideoCodecDlg* m_codec;
    CNormalSetResolutionDlg* m_resolution;
    CNormalSetSubtitleDlg* m_filter;
};
