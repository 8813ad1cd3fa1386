/*
 * Skinned combo box that tracks its own hover and pressed state. It picks one of three face images
 * from that state and paints the face and the text through an off-screen image.
 */
#include "skin/CArcComboBox.h"

#include "skin/CSkinFonts.h"
#include "skin/CSkinImage.h"
#include "skin/SkinIds.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

CArcComboBox::CArcComboBox(QWidget* parent) : QComboBox(parent) {
    setFont(CSkinFonts::TabText());
    setMinimumHeight(30);
    setAttribute(Qt::WA_Hover, true);
    SetFaceImages();
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) {
        // The parent is repainted over a rectangle 2 pixels wider than the box on each side.
        if (QWidget* parent = parentWidget())
            parent->update(geometry().adjusted(-2, -2, 2, 2));
        update();
    });
}

void CArcComboBox::SetFaceImages(int normalId, int hoverId, int pressedId) {
    m_normal = CSkinImage::Load(normalId);
    m_hover = CSkinImage::Load(hoverId);
    m_pressedImg = CSkinImage::Load(pressedId);
    update();
}

void CArcComboBox::paintEvent(QPaintEvent*) {
    // At least 1 x 1, so a zero-sized widget still gets a valid image. The image is cleared to
    // transparent, so unpainted areas stay see-through.
    QImage buf(std::max(1, width()), std::max(1, height()), QImage::Format_ARGB32_Premultiplied);
    buf.fill(Qt::transparent);
    QPainter p(&buf);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Pressed wins over hover, and hover over normal; a null image leaves the box transparent.
    const QImage& face = m_pressed ? m_pressedImg : (m_hovering ? m_hover : m_normal);
    if (!face.isNull())
        p.drawImage(rect(), face);
    p.setFont(font());
    p.setPen(isEnabled() ? QColor(Qt::black) : QColor(128, 128, 128));
    p.drawText(rect().adjusted(4, 0, -20, 0), Qt::AlignCenter | Qt::TextSingleLine, currentText());
    p.end();
    QPainter screen(this);
    screen.drawImage(0, 0, buf);
}

void CArcComboBox::enterEvent(QEnterEvent* e) {
    m_hovering = true;
    m_pressed = false;
    update();
    QComboBox::enterEvent(e);
}

void CArcComboBox::leaveEvent(QEvent* e) {
    m_hovering = false;
    m_pressed = false;
    update();
    QComboBox::leaveEvent(e);
}

void CArcComboBox::mousePressEvent(QMouseEvent* e) {
    m_pressed = true;
    update();
    QComboBox::mousePressEvent(e);
}

void CArcComboBox::hidePopup() {
    QComboBox::hidePopup();
    m_pressed = false;
    // Pressed ends when the popup closes, and hover is taken from where the pointer is now rather
    // than left as it was.
    m_hovering = underMouse();
    update();
}
