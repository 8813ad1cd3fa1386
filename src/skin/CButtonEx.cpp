/*
 * Renders a skinned push button by building, on each paint, an off-screen image of the button's
 * size and copying it to the widget. The image is built in three layers: a background (a slice of
 * a bar image or a fill brush), then the image for the first matching state, then the optional
 * caption. Every image setter goes through LoadIds, which records all five ids and loads their
 * images, so SwapIcon and SetImagesOnBackground can keep ids set earlier. Enter and leave events
 * flip the hover flag that paintEvent reads, and a double click is turned into a press so quick
 * clicks all count.
 */
#include "skin/CButtonEx.h"

#include "skin/CSkinFonts.h"
#include "skin/CSkinImage.h"
#include "skin/CSkinTint.h"
#include "skin/SkinColors.h"
#include "skin/SkinIds.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

CButtonEx::CButtonEx(QWidget* parent) : CButtonEx(QString(), parent) {}

// Mouse tracking and WA_Hover make enter and leave events arrive even with no button held; NoFocus
// keeps clicks from taking keyboard focus.
CButtonEx::CButtonEx(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    m_font = CSkinFonts::ButtonText();
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, true);
    setFocusPolicy(Qt::NoFocus);
    setFlat(true);
}

void CButtonEx::LoadIds(int normal, int hover, int pressed, int disabled, int background) {
    // Replacing a set frees the previous images first (shared copies drop with the assignment).
    m_ids[0] = normal;
    m_ids[1] = hover;
    m_ids[2] = pressed;
    m_ids[3] = disabled;
    m_ids[4] = background;
    m_normal = CSkinImage::Load(normal);
    m_hover = CSkinImage::Load(hover);
    m_pressed = CSkinImage::Load(pressed);
    m_disabled = CSkinImage::Load(disabled);
    m_background = CSkinImage::Load(background);
    update();
}

// Passes 0 for disabled and background, which the header treats as no image, so the fill brush is
// what shows behind the images.
void CButtonEx::SetImages(int normal, int hover, int pressed, const QBrush& fill) {
    m_fill = fill;
    LoadIds(normal, hover, pressed, 0, 0);
}

void CButtonEx::SetImagesWithDisabled(const QBrush& fill, int normal, int hover, int pressed, int disabled) {
    m_fill = fill;
    LoadIds(normal, hover, pressed, disabled, 0);
}

// The argument order is bgY before bgX. The disabled id set earlier is kept, and the fill brush
// only shows if this background image fails to load.
void CButtonEx::SetImagesOnBackground(int normal, int hover, int pressed, int background, int bgY, int bgX,
                                      int bgH) {
    m_bgX = bgX;
    m_bgY = bgY;
    m_bgH = bgH;
    LoadIds(normal, hover, pressed, m_ids[3], background);
}

// The disabled and background ids already set are kept; hover is always reset to
// SkinId::HoverHighlight.
void CButtonEx::SwapIcon(int normal, int pressed) {
    LoadIds(normal, SkinId::HoverHighlight, pressed, m_ids[3], m_ids[4]);
}

void CButtonEx::SetShowText(bool show) {
    m_showText = show;
    update();
}

void CButtonEx::SetTextColor(const QColor& c) {
    m_textColor = c;
    update();
}

void CButtonEx::SetToolTipText(const QString& text, bool active) {
    m_tip = text;
    m_tipActive = active;
    // An inactive tooltip clears the Qt tooltip but keeps m_tip, so SetToolTipActive(true) brings
    // the same text back.
    setToolTip(active ? text : QString());
}

void CButtonEx::SetToolTipActive(bool active) {
    SetToolTipText(m_tip, active);
}

void CButtonEx::SetSuppressDrawing(bool suppress) {
    m_suppress = suppress;
    update();
}

void CButtonEx::SetStretchHover(bool stretch) {
    m_stretchHover = stretch;
    update();
}

void CButtonEx::SetButtonFont(const QFont& f) {
    m_font = f;
    update();
}

namespace {
// Centring: a smaller image keeps its size, a larger one is squeezed to the button.
QRect Centred(const QImage& img, int w, int h) {
    const int iw = img.width(), ih = img.height();
    // Example: a 20 x 20 image in a 40 x 30 button lands at (10, 5) at 20 x 20; a 50 x 20 image
    // gets x 0 and width 40.
    const int x = iw < w ? (w - iw) / 2 : 0;
    const int y = ih < h ? (h - ih) / 2 : 0;
    return QRect(x, y, iw < w ? iw : w, ih < h ? ih : h);
}
// Both sides must be smaller; this decides whether a hover image is drawn behind the icon or
// replaces it.
bool SmallerThan(const QImage& img, int w, int h) {
    return img.width() < w && img.height() < h;
}
} // namespace

void CButtonEx::DrawCentred(QPainter& p, const QImage& img, int w, int h) const {
    if (!img.isNull())
        CSkinTint::Draw(p, Centred(img, w, h), img);
}

QImage CButtonEx::RenderFace(bool hovering, bool pressed, bool enabled) const {
    // Sizes are clamped to 1 so a zero-size widget still yields a valid image; anything not
    // painted afterwards keeps SurfaceFill.
    const int w = std::max(1, width()), h = std::max(1, height());
    QImage face(w, h, QImage::Format_ARGB32_Premultiplied);
    face.fill(SkinColors::SurfaceFill());
    QPainter p(&face);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);

    // Background: the slice of the bar behind the button, or the fill brush.
    if (!m_background.isNull()) {
        const QImage& bg = m_background;
        if (m_bgX >= 1) {
            // The source block starts at (bgX, bgY) of the tinted background, so the button shows
            // the bar pixels found at that offset.
            p.drawImage(QPoint(0, 0), CSkinTint::Tinted(bg), QRect(m_bgX, m_bgY, w, h)); // 1:1 block
        } else if (m_bgY == 0) {
            CSkinTint::Draw(p, QRect(0, 0, w, h), bg, QRect(bg.width() / 2, 0, 1, bg.height()));
        } else if (m_bgH != 0) {
            // Example: an 80 px high background with bgY 5 and bgH 40 gives y0 = 10 and, for a 30
            // px button, rows = 60. With bgY set but bgH 0, neither a background nor the fill
            // brush is drawn.
            const int y0 = bg.height() * m_bgY / m_bgH;
            const int rows = h * bg.height() / m_bgH;
            CSkinTint::Draw(p, QRect(0, 0, w, h), bg, QRect(0, y0, 1, rows));
        }
    } else if (m_fill.style() != Qt::NoBrush) {
        p.fillRect(QRect(0, 0, w, h), m_fill);
    }

    // Foreground, first matching state.
    const QRect plate(3, 3, w - 6, h - 6);
    // State priority is pressed, then hover, then disabled, then normal; a state whose image is
    // missing falls through to the next.
    if (pressed && !m_pressed.isNull()) {
        if (m_stretchHover) {
            if (!m_hover.isNull() && !plate.isEmpty())
                CSkinTint::Draw(p, plate, m_hover);
            // With stretch hover the pressed icon keeps its natural size and is shifted 1 px right
            // and down from centre. For example, w 40 and a 20 px icon give x 11.
            const int x = std::max(0, (w - m_pressed.width()) / 2 + 1);
            const int y = std::max(0, (h - m_pressed.height()) / 2 + 1);
            CSkinTint::Draw(p, QRect(QPoint(x, y), m_pressed.size()), m_pressed);
        } else {
            DrawCentred(p, m_pressed, w, h);
        }
    } else if (hovering && !m_hover.isNull()) {
        if (m_stretchHover) {
            if (!plate.isEmpty())
                CSkinTint::Draw(p, plate, m_hover);
            // The normal icon is drawn on top of the plate, so hovering shows the plate plus the
            // same icon.
            DrawCentred(p, m_normal, w, h);
        } else if (SmallerThan(m_hover, w, h) && !m_normal.isNull()) {
            // A small hover image is a highlight behind the icon, never a replacement for it.
            DrawCentred(p, m_hover, w, h);
            DrawCentred(p, m_normal, w, h);
        } else {
            DrawCentred(p, m_hover, w, h);
        }
    } else if (!enabled && !m_disabled.isNull()) {
        DrawCentred(p, m_disabled, w, h);
    } else {
        DrawCentred(p, m_normal, w, h);
    }

    // The caption is drawn last, over the images; disabled buttons use SkinColors::DisabledText
    // whatever SetTextColor was given.
    if (m_showText && !text().isEmpty()) {
        p.setFont(m_font);
        p.setPen(enabled ? m_textColor : SkinColors::DisabledText());
        p.drawText(QRect(0, 0, w, h), Qt::AlignCenter | Qt::TextSingleLine, text());
    }
    p.end();
    return face;
}

void CButtonEx::paintEvent(QPaintEvent*) {
    // A suppressed button paints nothing at all in its own paint event.
    if (m_suppress)
        return;
    QPainter p(this);
    // isDown is true while the mouse holds the button, so the pressed face lasts exactly as long
    // as the press.
    p.drawImage(0, 0, RenderFace(m_hovering, isDown(), isEnabled()));
}

void CButtonEx::enterEvent(QEnterEvent* e) {
    m_hovering = true;
    update();
    // The tooltip appears 8, 16 px from the pointer and hides after 10 s, or when the pointer
    // leaves the button's rect.
    if (m_tipActive && !m_tip.isEmpty())
        QToolTip::showText(e->globalPosition().toPoint() + QPoint(8, 16), m_tip, this, rect(), 2000 * 5);
    QPushButton::enterEvent(e);
}

void CButtonEx::leaveEvent(QEvent* e) {
    m_hovering = false;
    update();
    QPushButton::leaveEvent(e);
}

void CButtonEx::mouseDoubleClickEvent(QMouseEvent* e) {
    // Quick repeated clicks all count: the second press of a double click is a press.
    if (e->button() == Qt::LeftButton && !isDown()) {
        QMouseEvent press(QEvent::MouseButtonPress, e->position(), e->scenePosition(), e->globalPosition(),
                          e->button(), e->buttons(), e->modifiers());
        QPushButton::mousePressEvent(&press);
        return;
    }
    QPushButton::mouseDoubleClickEvent(e);
}
