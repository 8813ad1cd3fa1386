#pragma once
// Dark edit: white text on (27, 27, 27), or (148, 155, 161) on (40, 46, 51) with the read-only look
// (which also refuses the focus). Digits-only accepts 0-9 and backspace. With an inner text
// rectangle the edit takes its empty size while empty and its non-empty size otherwise, keeps its
// text inside the inner rectangle and shows the arrow cursor outside it.
#include <QLineEdit>

class CEditEx : public QLineEdit {
    Q_OBJECT
public:
    explicit CEditEx(QWidget* parent = nullptr);

    void SetReadOnlyLook(bool on);
    bool ReadOnlyLook() const { return m_readOnlyLook; }
    void SetDigitsOnly(bool on) { m_digitsOnly = on; }
    bool DigitsOnly() const { return m_digitsOnly; }
    void SetSizes(const QSize& emptySize, const QSize& nonEmptySize);
    void SetInnerRect(const QRect& r);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void ApplyColours();
    void ApplyInnerRect();

    bool m_readOnlyLook = false;
    bool m_digitsOnly = false;
    QSize m_emptySize, m_nonEmptySize;
    QRect m_inner;
};
