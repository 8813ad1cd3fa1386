/*
 * Dark line edit whose colours follow the read-only look and whose key filter can drop non-digit
 * characters. Its size and text margins follow an optional inner rectangle. Every text change
 * reruns ApplyInnerRect, so the widget switches between its empty and non-empty sizes as the user
 * types; resizeEvent recomputes the margins when the size changes from outside.
 */
#include "skin/CEditEx.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>

#include <algorithm>

CEditEx::CEditEx(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setMouseTracking(true);
    ApplyColours();
    connect(this, &QLineEdit::textChanged, this, [this](const QString&) { ApplyInnerRect(); });
}

void CEditEx::ApplyColours() {
    QPalette pal = palette();
    // Window stays (27, 27, 27) in both looks; only the text and base colours change.
    const QColor text = m_readOnlyLook ? QColor(148, 155, 161) : QColor(255, 255, 255);
    const QColor base = m_readOnlyLook ? QColor(40, 46, 51) : QColor(27, 27, 27);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Text, text);
        pal.setColor(group, QPalette::Base, base);
        pal.setColor(group, QPalette::Window, QColor(27, 27, 27));
    }
    setPalette(pal);
    setAutoFillBackground(true);
}

void CEditEx::SetReadOnlyLook(bool on) {
    m_readOnlyLook = on;
    setReadOnly(on);
    setFocusPolicy(on ? Qt::NoFocus : Qt::StrongFocus);
    // Focus is dropped at once so an edit that turns read-only does not keep focus it already had.
    if (on && hasFocus())
        clearFocus();
    ApplyColours();
}

void CEditEx::SetSizes(const QSize& emptySize, const QSize& nonEmptySize) {
    m_emptySize = emptySize;
    m_nonEmptySize = nonEmptySize;
    ApplyInnerRect();
}

void CEditEx::SetInnerRect(const QRect& r) {
    m_inner = r;
    ApplyInnerRect();
}

void CEditEx::ApplyInnerRect() {
    // A null inner rectangle turns both size switching and margins off.
    if (m_inner.isNull())
        return;
    const QSize want = text().isEmpty() ? m_emptySize : m_nonEmptySize;
    // An invalid size, the default before SetSizes, leaves the current size alone.
    if (want.isValid() && want != size())
        resize(want);
    // The right and bottom margins are the distance past the inner rect's last pixel. For example,
    // width 100 with inner left 4 and width 90 gives right() 93 and a margin of 100 - 93 - 1 = 6.
    setTextMargins(m_inner.left(), m_inner.top(), std::max(0, width() - m_inner.right() - 1),
                   std::max(0, height() - m_inner.bottom() - 1));
}

void CEditEx::keyPressEvent(QKeyEvent* e) {
    if (m_digitsOnly) {
        const QString t = e->text();
        const bool backspace = e->key() == Qt::Key_Backspace;
        // Printable text that is not a single 0-9 is dropped. Keys with no printable text, such as
        // arrows, Delete or shortcuts, pass through.
        if (!t.isEmpty() && t[0].isPrint() && !backspace &&
            !(t.size() == 1 && t[0].unicode() >= '0' && t[0].unicode() <= '9'))
            return;
    }
    QLineEdit::keyPressEvent(e);
    update();
}

void CEditEx::mouseMoveEvent(QMouseEvent* e) {
    if (!m_inner.isNull())
        setCursor(m_inner.contains(e->position().toPoint()) ? Qt::IBeamCursor : Qt::ArrowCursor);
    QLineEdit::mouseMoveEvent(e);
}

void CEditEx::resizeEvent(QResizeEvent* e) {
    QLineEdit::resizeEvent(e);
    if (!m_inner.isNull())
        setTextMargins(m_inner.left(), m_inner.top(), std::max(0, width() - m_inner.right() - 1),
                       std::max(0, height() - m_inner.bottom() - 1));
}
