// Helpers shared by the widget tests: waiting with the event loop running, generated media, and a
// message-box hook that records instead of blocking.
#pragma once

#include <functional>
#include <string>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QStringList>

#include "skin/AppMessageBox.h"

namespace guitest {

// Runs the event loop until pred() holds or timeoutMs passes; returns pred().
inline bool WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return pred();
}

inline void Pump(int ms) {
    WaitUntil([] { return false; }, ms);
}

// Records every message box and answers `answer`.
class BoxRecorder {
public:
    explicit BoxRecorder(QMessageBox::StandardButton answer = QMessageBox::Ok) {
        orbi::app::AppMessageBox::setHook(
            [this, answer](const QString& text, const QString& caption, QMessageBox::StandardButtons) {
                texts << text;
                captions << caption;
                return answer;
            });
    }
    ~BoxRecorder() { orbi::app::AppMessageBox::setHook({}); }
    QStringList texts;
    QStringList captions;
};

// A fresh folder under the system temporary folder, removed by the caller's fixture.
std::string MakeTempFolder(const char* tag);
// Runs ffmpeg with a lavfi source into `out` (H.264 in MP4 for .mp4, JPEG for .jpg). True on success.
bool MakeMedia(const std::string& lavfi, const std::string& out, double seconds);

} // namespace guitest
