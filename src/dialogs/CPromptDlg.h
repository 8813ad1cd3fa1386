// Asks for one line of text in a captioned box (an address, a file path) with 确定/取消. On confirm
// it keeps the edit's text as Text() and posts `message` to its parent, which acts on it; cancel
// keeps the earlier text. Base of CNetStreamDlg and CSubTitleDlg. UI thread only.
#pragma once

#include <QRect>
#include <QString>

#include "dialogs/CSkinnedDialog.h"

class QLineEdit;

class CPromptDlg : public CSkinnedDialog {
    Q_OBJECT
public:
    struct Texts {
        QString title;   // window title and title strip
        QString caption; // the box around the edit
        QString confirm; // 确定
        QString cancel;  // 取消
    };
    // `editBox`: the edit's place, x and width relative to the dialog, y absolute.
    CPromptDlg(QWidget* parent, const Texts& texts, int message, QRect editBox);

    const QString& Text() const { return m_text; }
    QLineEdit* Edit() const { return m_edit; }
    CButtonEx* ConfirmButton() const { return m_ok; }
    CButtonEx* CancelButton() const { return m_cancel; }

protected:
    void SetText(const QString& text) { m_text = text; }
    void PaintBody(QPainter& p, int w, int h) override;
    void LayoutBody(int w, int h) override;
    QWidget* FirstFocus() const override;

private:
    void Confirm();

    QString m_caption;
    int m_message;
    QRect m_editBox;
    QLineEdit* m_edit = nullptr;
    CButtonEx* m_ok = nullptr;
    CButtonEx* m_cancel = nullptr;
    QString m_text;
};
