#pragma once
// Numeric edit of the settings pages. Typed characters other than 0-9 are discarded (editing keys
// such as backspace still work). After every text change both values are recomputed: '/' and any
// character other than digits, '.' and space become spaces, the result is trimmed, Value() is its
// leading integer and FloatValue() its leading decimal number (0 when none). So "25.00 帧/秒"
// gives 25 and 25.0, "自动" gives 0. A click is honoured only within the first 13 characters.
#include <QLineEdit>

class CArcEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CArcEdit(QWidget* parent = nullptr);

    int Value() const { return m_value; }
    double FloatValue() const { return m_float; }
    int Max() const { return m_max; } // kept for the owner, not enforced
    void SetMax(int max) { m_max = max; }

    static void Parse(const QString& text, int& value, double& floatValue);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    int m_value = 0;
    double m_float = 0.0;
    int m_max = 0;
};
