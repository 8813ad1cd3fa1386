// The upload panel ("Upload to", dialog 454): three buttons that open the upload page of a video
// service in the default browser and hide the panel. It uploads nothing itself. The Converter window
// and the merge dialog each own one, hidden until their Upload button toggles it.
// UI thread only.
#pragma once

#include <QUrl>
#include <QWidget>

class CButtonEx;

class CUploadDlg : public QWidget {
    Q_OBJECT
public:
    enum Service { Youtube = 0, Facebook = 1, Youku = 2 };

    // Created hidden, 300 x 150, centred over `owner` (its parent).
    explicit CUploadDlg(QWidget* owner);

    // Shows the panel when hidden, hides it when shown.
    void Toggle();
    // Centres the panel over its owner.
    void Recentre();

    CButtonEx* Button(Service s) const { return m_buttons[s]; }
    static QUrl PageOf(Service s);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    CButtonEx* m_buttons[3] = {nullptr, nullptr, nullptr};
};
