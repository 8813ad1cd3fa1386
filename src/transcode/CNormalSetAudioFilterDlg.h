#pragma once
// Audio filter sub-page: the list of audio filters.
#include "transcode/CTranscodeFilterList.h"

class CNormalSetAudioFilterDlg : public CTranscodeFilterList {
    Q_OBJECT
public:
    explicit CNormalSetAudioFilterDlg(QWidget* parent = nullptr);
};
