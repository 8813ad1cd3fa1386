/*
 * Line edit that lets only ASCII digits be typed and ignores left clicks past a fixed character
 * position. On every text change it reparses its text into an integer value and a decimal value.
 */
#include "skin/CArcEdit.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <climits>

namespace {
constexpr int kClickableChars = 13;
}

CArcEdit::CArcEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this](const QString& t) { Parse(t, m_value, m_float); });
}

void CArcEdit::Parse(const QString& text, int& value, double& floatValue) {
    QString s = text;
    for (QChar& c : s) {
        const bool keep = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                          c == QLatin1Char(' ');
        if (!keep)
            c = QLatin1Char(' ');
    }
    s = s.trimmed();
    // Leading integer.
    int i = 0;
    long long iv = 0;
    while (i < s.size() && s[i].isDigit()) {
        iv = iv * 10 + (s[i].unicode() - '0');
        if (iv > INT_MAX)
            iv = INT_MAX; // saturate instead of overflowing on absurd input
        ++i;
    }
    value = static_cast<int>(iv);
    // Leading decimal number: digits, optionally '.', digits.
    int j = i;
    // Example: ".5" has no leading integer, so Value() is 0, while the decimal part reads as 0.5.
    if (j < s.size() && s[j] == QLatin1Char('.')) {
        ++j;
        while (j < s.size() && s[j].isDigit())
            ++j;
    }
    bool ok = false;
    const double f = s.left(j).toDouble(&ok);
    floatValue = ok ? f : 0.0;
}

void CArcEdit::keyPressEvent(QKeyEvent* e) {
    const QString t = e->text();
    if (!t.isEmpty() && t[0].isPrint() && !(t.size() == 1 && t[0].isDigit() && t[0].unicode() < 128))
        return; // typed characters other than 0-9 are dropped; editing keys still work
    QLineEdit::keyPressEvent(e);
}

void CArcEdit::mousePressEvent(QMouseEvent* e) {
    // Only left clicks at cursor position 13 or later are ignored; other buttons pass through.
    if (e->button() == Qt::LeftButton && cursorPositionAt(e->position().toPoint()) >= kClickableChars)
        return;
    QLineEdit::mousePressEvent(e);
}
