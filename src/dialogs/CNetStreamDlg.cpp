#include "dialogs/CNetStreamDlg.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "dialogs/DialogChrome.h"
#include "skin/AppMessages.h"
#include "skin/CButtonEx.h"
#include "skin/CMessageEvent.h"

CNetStreamDlg::CNetStreamDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("CNetStreamDlg");
    setWindowTitle(QString::fromUtf8("打开网络流"));
    resize(400, 160);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("address");
    DialogChrome::StyleEdit(m_edit, QColor(0x94, 0x9C, 0xA1), QColor(0x28, 0x2E, 0x33));
    m_edit->setText(kDefaultAddress);
    m_ok = DialogChrome::MakeTextButton(this, QString::fromUtf8("确定"));
    m_cancel = DialogChrome::MakeTextButton(this, QString::fromUtf8("取消"));
    m_close = DialogChrome::MakeCloseButton(this);
    connect(m_ok, &QAbstractButton::clicked, this, &CNetStreamDlg::Confirm);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_edit, &QLineEdit::returnPressed, this, &CNetStreamDlg::Confirm);
    m_ok->setDefault(false);
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
}

void CNetStreamDlg::Confirm() {
    m_location = m_edit->text();
    CMessageEvent::Post(parentWidget(), orbi::app::UM_OPEN_LOCATION);
    accept();
}

void CNetStreamDlg::resizeEvent(QResizeEvent*) {
    const int w = width();
    const int h = height();
    m_ok->setGeometry(w - 150, h - 27, 50, 25);
    m_cancel->setGeometry(w - 90, h - 27, 50, 25);
    m_close->setGeometry(w - 35, 0, 30, 30);
    m_edit->setGeometry(60, 70, 290, 25);
}

void CNetStreamDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (parentWidget() != nullptr) {
        move(parentWidget()->geometry().center() - rect().center());
    }
    m_edit->setFocus();
}

void CNetStreamDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width();
    const int h = height();
    p.fillRect(rect(), QColor(0x35, 0x3C, 0x42));
    p.fillRect(0, h - 32, w, 32, QColor(0x28, 0x2E, 0x33));
    DialogChrome::PaintTitle(p, w, QString::fromUtf8("打开网络流"));
    DialogChrome::PaintGroup(p, 20, 42, w - 40, 70, QString::fromUtf8("请输入URL"));
}

void CNetStreamDlg::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && windowHandle() != nullptr) {
        (void)windowHandle()->startSystemMove();
    }
}
