#pragma once
// Image combo box: the face image (normal, hover or pressed) stretched over the whole control
// and the current text centred in black "新宋体" 12. Selection field 30 pixels high. After a
// selection change it repaints the parent around itself.
#include <QComboBox>
#include <QImage>

class CArcComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CArcComboBox(QWidget* parent = nullptr);
    void SetFaceImages(int normalId = 380, int hoverId = 379, int pressedId = 378);
    bool IsHovering() const { return m_hovering; }
    bool IsPressed() const { return m_pressed; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void hidePopup() override;

private:
    QImage m_normal, m_hover, m_pressedImg;
    bool m_hovering = false, m_pressed = false;
};
