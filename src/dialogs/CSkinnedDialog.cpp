/*
 * Gives the small dialogs their shared frame. paintEvent fills the body and draws the title strip
 * before the subclass's PaintBody. resizeEvent places the close button, calls LayoutBody and
 * reapplies the rounded shape. showEvent centres the dialog over its parent and focuses
 * FirstFocus().
 */
#include "dialogs/CSkinnedDialog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "dialogs/DialogChrome.h"
#include "skin/CButtonEx.h"
#include "skin/SkinColors.h"

CSkinnedDialog::CSkinnedDialog(QWidget* parent, const QString& title, int width, int height, int capWidth)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_title(title), m_capWidth(capWidth) {
    setWindowTitle(title);
    resize(width, height);
    m_close = DialogChrome::MakeCloseButton(this);
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
}

void CSkinnedDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width();
    const int h = height();
    p.fillRect(rect(), SkinColors::DialogBody());
    DialogChrome::PaintTitle(p, w, m_title, m_capWidth);
    PaintBody(p, w, h);
}

void CSkinnedDialog::resizeEvent(QResizeEvent*) {
    m_close->setGeometry(width() - 35, 0, 30, 30);
    LayoutBody(width(), height());
    DialogChrome::ApplyRoundedShape(this);
}

void CSkinnedDialog::mousePressEvent(QMouseEvent* e) {
    // Only presses that reach the dialog itself, not one of its controls, start a system move;
    // windowHandle() is null until the native window exists.
    if (e->button() == Qt::LeftButton && windowHandle() != nullptr) {
        (void)windowHandle()->startSystemMove();
    }
}

void CSkinnedDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (parentWidget() != nullptr) {
        // This runs after the base showEvent on every show, so the dialog is centred again over
        // the parent's current geometry each time.
        move(parentWidget()->geometry().center() - rect().center());
    }
    if (QWidget* focus = FirstFocus()) {
        focus->setFocus();
    }
}
