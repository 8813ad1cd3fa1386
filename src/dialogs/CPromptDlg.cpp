/*
 * Builds the shared one-line prompt, an edit and two text buttons on a skinned dialog. Confirm
 * stores the edit's text in m_text before posting the message and accepting, so the parent can
 * read Text() when it handles the message. Cancel and close leave m_text unchanged.
 */
#include "dialogs/CPromptDlg.h"

#include <QLineEdit>
#include <QPainter>

#include "dialogs/DialogChrome.h"
#include "skin/CButtonEx.h"
#include "skin/CMessageEvent.h"
#include "skin/SkinColors.h"

CPromptDlg::CPromptDlg(QWidget* parent, const Texts& texts, int message, QRect editBox)
    : CSkinnedDialog(parent, texts.title, 400, 160, 42), m_caption(texts.caption), m_message(message),
      m_editBox(editBox) {
    m_edit = new QLineEdit(this);
    DialogChrome::StyleEdit(m_edit, SkinColors::PromptText(), SkinColors::DialogFooter());
    m_ok = DialogChrome::MakeTextButton(this, texts.confirm);
    m_cancel = DialogChrome::MakeTextButton(this, texts.cancel);
    // Auto-default is off on both buttons, so a focused button does not become default and take
    // Return from the edit.
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    connect(m_ok, &QAbstractButton::clicked, this, &CPromptDlg::Confirm);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
}

void CPromptDlg::Confirm() {
    m_text = m_edit->text();
    // The text is already stored here, so whatever handles the message sees the new value.
    CMessageEvent::Post(parentWidget(), m_message);
    accept();
}

void CPromptDlg::LayoutBody(int w, int h) {
    m_ok->setGeometry(w - 150, h - 27, 50, 25);
    m_cancel->setGeometry(w - 90, h - 27, 50, 25);
    m_edit->setGeometry(m_editBox);
}

QWidget* CPromptDlg::FirstFocus() const {
    return m_edit;
}

void CPromptDlg::PaintBody(QPainter& p, int w, int h) {
    // The 32-pixel footer band lies behind the buttons that LayoutBody places at h - 27.
    p.fillRect(0, h - 32, w, 32, SkinColors::DialogFooter());
    DialogChrome::PaintGroup(p, 20, 42, w - 40, 70, m_caption);
}
