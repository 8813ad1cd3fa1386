// The view-mode toolbar that drops down under the caption bar: SnapShot, Direction, Reset and three
// projection buttons chosen for the current file (Halfball/Indome/Layer for one-lens cameras,
// Sphere/Tile/Planet otherwise). An owned frameless pop-up placed in screen coordinates, 30 pixels
// high; it never takes the focus. Buttons post their messages to the owner. UI thread only.
#pragma once

#include <QPointer>
#include <QWidget>

class CButtonEx;

class CFloatDlg : public QWidget {
    Q_OBJECT
public:
    explicit CFloatDlg(QWidget* owner);

    // Configures the buttons for a file that was accepted (before the engine opens it).
    void Configure(bool picture, int cameraType, int width, int height);
    void LayoutButtons();
    // Gives the mode's button its selected look and every other mode button its normal look.
    void Select(int mode);

    bool Direction() const { return m_direction; }
    int RotationAngle() const { return m_rotation; }
    void SetRotationAngle(int angle) { m_rotation = angle; }
    bool IsPicture() const { return m_picture; }
    int CameraType() const { return m_cameraType; }
    // The mode whose button shows its selected image (-1 before any configuration).
    int SelectedMode() const { return m_selectedMode; }

    CButtonEx* Button(int mode) const; // 0..5 mode buttons
    CButtonEx* SnapShotButton() const { return m_snapshot; }
    CButtonEx* DirectionButton() const { return m_directionButton; }
    CButtonEx* ResetButton() const { return m_reset; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    CButtonEx* AddButton(const char* name);

    QPointer<QWidget> m_owner;
    CButtonEx* m_snapshot = nullptr;
    CButtonEx* m_directionButton = nullptr;
    CButtonEx* m_reset = nullptr;
    CButtonEx* m_modes[6] = {};
    bool m_direction = false;
    int m_rotation = 0;
    bool m_picture = false;
    int m_cameraType = 0;
    int m_width = 0;
    int m_height = 0;
    int m_selectedMode = -1;
};
