// Edits the thread-count setting ("线程数目"): one process-wide integer, 1 at start-up, kept for
// the run only (never saved). Run modally from the main menu.
#pragma once

#include <QString>

#include "dialogs/CSkinnedDialog.h"

class CButtonEx;
class QLineEdit;

class CSettingDlg : public CSkinnedDialog {
    Q_OBJECT
public:
    explicit CSettingDlg(QWidget* parent);

    static int ThreadCount();
    static void SetThreadCount(int value);
    // The edit's text as a decimal integer: leading blanks and a sign accepted, conversion stops at
    // the first non-digit, no digits give 0; values beyond 32 bits are clamped.
    [[nodiscard]] static int ParseCount(const QString& text);

    QLineEdit* Edit() const { return m_edit; }
    CButtonEx* ConfirmButton() const { return m_ok; }
    CButtonEx* CancelButton() const { return m_cancel; }

protected:
    void PaintBody(QPainter& p, int w, int h) override;
    void LayoutBody(int w, int h) override;

private:
    QLineEdit* m_edit = nullptr;
    CButtonEx* m_ok = nullptr;
    CButtonEx* m_cancel = nullptr;
};
