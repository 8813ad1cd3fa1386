// The bottom bar: play/pause, stop, mute, open, stitch ("Converter"), the seek and volume sliders
// and the elapsed and duration labels. Child of the main window, 55 pixels high. Controls post
// their messages to the notify target (the main window). UI thread only.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class CButtonEx;
class CSliderCtrlEx;
class CSliderVolume;

class CBOTTOMDLG : public QWidget {
    Q_OBJECT
public:
    explicit CBOTTOMDLG(QObject* notifyTarget, QWidget* parent);

    // The play button's look: pause image while playing, play image otherwise.
    void ShowPauseImage(bool pause);
    bool ShowsPauseImage() const { return m_pauseLook; }
    // Clock step: moves the seek slider to percent unless the user holds it, and shows the time
    // text of milliseconds in the elapsed label.
    void Clock(int percent, long long milliseconds);
    void SetDurationText(const QString& text);
    const QString& ElapsedText() const { return m_elapsed; }
    const QString& DurationText() const { return m_duration; }
    // Unmuted image, muted flag cleared (after media is opened).
    void ResetMute();
    bool IsMuted() const { return m_muted; }
    void LayoutControls();

    CSliderCtrlEx* SeekSlider() const { return m_seek; }
    CSliderVolume* VolumeSlider() const { return m_volume; }
    CButtonEx* PlayButton() const { return m_play; }
    CButtonEx* StopButton() const { return m_stop; }
    CButtonEx* OpenButton() const { return m_open; }
    CButtonEx* ConverterButton() const { return m_converter; }
    CButtonEx* MuteButton() const { return m_vol; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    // Right and Down typed while a slider of the bar has the focus step a frame too.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // Keys typed while the pointer is over the bar reach the bar; the focus goes back when it leaves.
    void TakeFocus();
    QPointer<QWidget> m_focusBefore;
    CButtonEx* AddButton(const char* name, int message, const QString& tip, bool visible);

    QPointer<QObject> m_target;
    CButtonEx* m_play = nullptr;
    CButtonEx* m_stop = nullptr;
    CButtonEx* m_vol = nullptr;
    CButtonEx* m_open = nullptr;
    CButtonEx* m_converter = nullptr;
    CButtonEx* m_forward = nullptr;
    CButtonEx* m_loop = nullptr;
    CButtonEx* m_back = nullptr;
    CButtonEx* m_next = nullptr;
    CButtonEx* m_flipper = nullptr;
    CButtonEx* m_rewind = nullptr;
    CSliderCtrlEx* m_seek = nullptr;
    CSliderVolume* m_volume = nullptr;
    QString m_elapsed;
    QString m_duration;
    bool m_pauseLook = false;
    bool m_muted = false;
};
