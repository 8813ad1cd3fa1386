/*
 * Builds a frameless modal dialog with a word-wrapped label, a caption close button and one
 * skinned text button per offered answer. The constructor sizes it from the text, resizeEvent lays
 * out the children, and paintEvent draws the frame. Every way out goes through the private Answer,
 * which records the choice and ends exec with it: a text button, Return or Enter, the close button
 * or Escape. Ask centres the box and runs it modally. Dragging by the title strip uses the
 * platform move where it is available and manual tracking otherwise.
 */
#include "skin/CSkinMessageBox.h"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "skin/CBarPainter.h"
#include "skin/CButtonEx.h"
#include "skin/CSkinFonts.h"
#include "skin/TitleStrip.h"

namespace {
constexpr int kTitleHeight = 30;
constexpr int kMargin = 24;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 10;

// The look of the auxiliary dialogs: a text button on the accent images, white text.
CButtonEx* MakeTextButton(QWidget* parent, const QString& text) {
    auto* b = new CButtonEx(text, parent);
    b->SetImagesWithDisabled(QBrush(), 437, 438, 439, 440);
    b->setText(text);
    b->SetShowText(true);
    b->SetTextColor(Qt::white);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

// The texts of the buttons the program asks with; the rest get Qt's own names.
QString ButtonText(QMessageBox::StandardButton b) {
    switch (b) {
    case QMessageBox::Ok:
        return CSkinMessageBox::tr("确定");
    case QMessageBox::Cancel:
        return CSkinMessageBox::tr("取消");
    case QMessageBox::Yes:
        return CSkinMessageBox::tr("是");
    case QMessageBox::No:
        return CSkinMessageBox::tr("否");
    default:
        // Any other button gets an empty text; the constructor asks only for the four above.
        return QString();
    }
}
} // namespace

CSkinMessageBox::CSkinMessageBox(QWidget* parent, const QString& text, const QString& caption,
                                 QMessageBox::StandardButtons buttons)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_text(text), m_caption(caption) {
    setObjectName("CSkinMessageBox");
    setWindowTitle(caption);
    setModal(true);
    m_label = new QLabel(text, this);
    m_label->setObjectName("text");
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_label->setFont(CSkinFonts::DialogText());
    m_label->setStyleSheet("QLabel { color: white; background: transparent; }");
    m_close = new CButtonEx(this);
    m_close->setObjectName("close");
    m_close->setFocusPolicy(Qt::NoFocus);
    CBarPainter::Apply(*m_close, CBarPainter::kCaptionClose);
    connect(m_close, &QAbstractButton::clicked, this, &CSkinMessageBox::reject);

    // Buttons are created in this fixed order whatever order the flags were combined in, so Yes
    // always sits left of No.
    const QMessageBox::StandardButton order[] = {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No,
                                                 QMessageBox::Cancel};
    for (QMessageBox::StandardButton b : order) {
        if (!(buttons & b)) {
            continue;
        }
        CButtonEx* button = MakeTextButton(this, ButtonText(b));
        button->setObjectName(QString("button%1").arg(int(b)));
        connect(button, &QAbstractButton::clicked, this, [this, b] { Answer(b); });
        m_buttons.emplace_back(button, b);
    }
    // With none of the four flags set (NoButton, or only others such as Save), a lone Ok button is
    // added so the box can always be answered.
    if (m_buttons.empty()) {
        CButtonEx* button = MakeTextButton(this, ButtonText(QMessageBox::Ok));
        connect(button, &QAbstractButton::clicked, this, [this] { Answer(QMessageBox::Ok); });
        m_buttons.emplace_back(button, QMessageBox::Ok);
    }
    // Example: Yes|No gives No, Ok|Cancel gives Cancel, and Ok alone gives Ok, the front button.
    m_escapeAnswer = (buttons & QMessageBox::Cancel) ? QMessageBox::Cancel
                     : (buttons & QMessageBox::No)   ? QMessageBox::No
                                                     : m_buttons.front().second;
    m_buttons.front().first->setFocus();

    // Wide enough for the text on a few lines, never wider than most of the screen.
    const QFontMetrics fm(m_label->font());
    // The single-line advance is clamped to 260..520 pixels; longer text wraps, and heightForWidth
    // then gives its multi-line height.
    const int textWidth = std::clamp(fm.horizontalAdvance(text) + 2, 260, 520);
    m_label->setFixedWidth(textWidth);
    const int textHeight = m_label->heightForWidth(textWidth);
    // Each button counts its 10-pixel gap, matching the row built in resizeEvent.
    const int buttonsWidth = int(m_buttons.size()) * (kButtonWidth + kButtonGap);
    const int w = std::max(textWidth + 2 * kMargin, buttonsWidth + 2 * kMargin);
    const int h = kTitleHeight + kMargin + std::max(textHeight, fm.height()) + kMargin + kButtonHeight + 14;
    resize(w, h);
}

void CSkinMessageBox::Answer(QMessageBox::StandardButton b) {
    m_answer = b;
    // The standard button value doubles as exec's return code.
    done(int(b));
}

void CSkinMessageBox::reject() {
    Answer(m_escapeAnswer);
}

QMessageBox::StandardButton CSkinMessageBox::Ask() {
    if (parentWidget() != nullptr && parentWidget()->isVisible()) {
        move(parentWidget()->geometry().center() - rect().center());
    } else if (QScreen* s = QApplication::primaryScreen()) {
        move(s->availableGeometry().center() - rect().center());
    }
    exec();
    // NoButton means exec ended without going through Answer, so the escape answer is returned
    // instead.
    return m_answer == QMessageBox::NoButton ? m_escapeAnswer : m_answer;
}

void CSkinMessageBox::resizeEvent(QResizeEvent*) {
    const int w = width();
    const int h = height();
    // The close button takes a 30x30 square 5 pixels in from the right edge, over the title strip.
    m_close->setGeometry(w - 35, 0, 30, 30);
    m_label->move((w - m_label->width()) / 2, kTitleHeight + kMargin);
    m_label->resize(m_label->width(), m_label->heightForWidth(m_label->width()));
    // Right-aligns the row so the last button ends kMargin from the right edge. With two buttons
    // in a 308-pixel box, x starts at 308 - 24 - 180 + 10 = 114 and the second button ends at 284.
    int x = w - kMargin - int(m_buttons.size()) * (kButtonWidth + kButtonGap) + kButtonGap;
    for (auto& [button, answer] : m_buttons) {
        button->setGeometry(x, h - kButtonHeight - 12, kButtonWidth, kButtonHeight);
        x += kButtonWidth + kButtonGap;
    }
}

void CSkinMessageBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x35, 0x3C, 0x42));
    TitleStrip::Paint(p, width(), m_caption, CSkinFonts::Fixedsys(15));
    p.setPen(QColor(0x5A, 0x62, 0x69));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CSkinMessageBox::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // The button with the focus, else the first one.
        for (auto& [button, answer] : m_buttons) {
            if (button->hasFocus()) {
                Answer(answer);
                return;
            }
        }
        Answer(m_buttons.front().second);
        return;
    }
    QDialog::keyPressEvent(e); // Escape ends up in reject()
}

void CSkinMessageBox::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && e->position().y() < kTitleHeight) {
        // startSystemMove hands the drag to the window system; when it returns false, the manual
        // drag below is used.
        if (windowHandle() != nullptr && windowHandle()->startSystemMove()) {
            return;
        }
        m_dragging = true;
        // Offset of the pointer from the frame's top-left, kept so mouseMoveEvent moves the frame
        // without a jump.
        m_dragOffset = e->globalPosition().toPoint() - frameGeometry().topLeft();
    }
}

void CSkinMessageBox::mouseMoveEvent(QMouseEvent* e) {
    if (m_dragging && (e->buttons() & Qt::LeftButton)) {
        move(e->globalPosition().toPoint() - m_dragOffset);
    }
}

void CSkinMessageBox::mouseReleaseEvent(QMouseEvent*) {
    m_dragging = false;
}
