// Asks for the address of a network stream. Run modally from the main menu; on confirm it keeps
// the text as Location() and posts UM_OPEN_LOCATION to its parent, which opens it.
#pragma once

#include "dialogs/CPromptDlg.h"

class CNetStreamDlg : public CPromptDlg {
    Q_OBJECT
public:
    // A sample camera stream, shown until the user types another address.
    static constexpr const char* kDefaultAddress = "rtsp://192.168.42.1:554/live/ch00_0";

    explicit CNetStreamDlg(QWidget* parent);
    const QString& Location() const { return Text(); }
};
