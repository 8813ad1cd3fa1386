#pragma once
// Video filter sub-page (its historical class name says subtitles): the list of video filters.
#include "transcode/CTranscodeFilterList.h"

class CNormalSetSubtitleDlg : public CTranscodeFilterList {
    Q_OBJECT
public:
    explicit CNormalSetSubtitleDlg(QWidget* parent = nullptr);
};
