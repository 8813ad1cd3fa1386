#pragma once
// The skinned push button used everywhere. Paints itself from skin images (normal, hover,
// pressed, disabled) over a flat brush or over the slice of its bar's background image that lies
// behind it, optionally draws its caption, shows a hover look while the mouse is over it and can
// carry a tooltip. Clicks arrive as QAbstractButton::clicked; a double click counts as a second
// click.
//
// Background slice rules (w, h = button size; bgX, bgY, bgH as given to SetImagesOnBackground):
// - bgX >= 1: the w x h block of the background at (bgX, bgY) is copied 1:1.
// - bgX < 1, bgY == 0: the middle pixel column of the background is stretched over the button.
// - bgX < 1, bgY != 0, bgH != 0: the column x = 0, rows from imageH * bgY / bgH, h * imageH / bgH
//   rows high, is stretched over the button.
// Images narrower/lower than the button are centred at their natural size, larger ones are
// squeezed to the button. A hover image smaller than the button in both directions (the shared
// highlight 132) is drawn behind the normal image; a larger one replaces it. With stretch hover the
// hover image becomes a plate at (3, 3, w - 6, h - 6) behind the icon. Everything is drawn through
// the process tint. Image id 0 (or an id that does not exist) means "no image".
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPushButton>

class CButtonEx : public QPushButton {
    Q_OBJECT
public:
    explicit CButtonEx(QWidget* parent = nullptr);
    CButtonEx(const QString& text, QWidget* parent = nullptr);

    // normal, hover, pressed ids over a fill brush (Qt::NoBrush for none).
    void SetImages(int normal, int hover, int pressed, const QBrush& fill = QBrush());
    // Same with a disabled look.
    void SetImagesWithDisabled(const QBrush& fill, int normal, int hover, int pressed, int disabled);
    // Over a slice of a background image (see the rules above); 0 = none for any id.
    void SetImagesOnBackground(int normal, int hover, int pressed, int background, int bgY = 0, int bgX = 0,
                               int bgH = 0);
    // Replaces the normal and pressed images; the hover image becomes the shared highlight 132.
    void SwapIcon(int normal, int pressed);

    void SetShowText(bool show);
    void SetTextColor(const QColor& c);
    // Tooltip shown at once when the pointer enters (if active), auto-hidden after a while.
    void SetToolTipText(const QString& text, bool active = true);
    void SetToolTipActive(bool active);
    void SetSuppressDrawing(bool suppress);
    void SetStretchHover(bool stretch);
    void SetButtonFont(const QFont& f);

    bool IsHovering() const { return m_hovering; }
    const QString& ToolTipText() const { return m_tip; }
    int NormalId() const { return m_ids[0]; }
    int HoverId() const { return m_ids[1]; }
    int PressedId() const { return m_ids[2]; }

    // Renders the face for a given state into an image of the button's size (used by paintEvent
    // and by tests).
    QImage RenderFace(bool hovering, bool pressed, bool enabled) const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void LoadIds(int normal, int hover, int pressed, int disabled, int background);
    void DrawCentred(QPainter& p, const QImage& img, int w, int h) const;

    int m_ids[5] = {0, 0, 0, 0, 0}; // normal, hover, pressed, disabled, background
    QImage m_normal, m_hover, m_pressed, m_disabled, m_background;
    int m_bgX = 0, m_bgY = 0, m_bgH = 0;
    QBrush m_fill;
    bool m_stretchHover = false;
    bool m_hovering = false;
    bool m_showText = false;
    QColor m_textColor = Qt::white;
    QFont m_font;
    bool m_suppress = false;
    QString m_tip;
    bool m_tipActive = false;
};
