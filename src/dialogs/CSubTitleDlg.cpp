#include "dialogs/CSubTitleDlg.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "dialogs/DialogChrome.h"
#include "skin/AppMessages.h"
#include "skin/CButtonEx.h"
#include "skin/CMessageEvent.h"

CSubTitleDlg::CSubTitleDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("CSubTitleDlg");
    setWindowTitle(QString::fromUtf8("字幕"));
    resize(400, 160);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("path");
    DialogChrome::StyleEdit(m_edit, QColor(0x94, 0x9C, 0xA1), QColor(0x28, 0x2E, 0x33));
    m_cancel = DialogChrome::MakeTextButton(this, QString::fromUtf8("取消"));
    m_ok = DialogChrome::MakeTextButton(this, QString::fromUtf8("确定"));
    m_load = DialogChrome::MakeTextButton(this, QString::fromUtf8("浏览"));
    m_close = DialogChrome::MakeCloseButton(this);
    for (CButtonEx* b : {m_cancel, m_ok, m_load}) {
        b->setAutoDefault(false);
    }
    connect(m_ok, &QAbstractButton::clicked, this, &CSubTitleDlg::Confirm);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_load, &QAbstractButton::clicked, this, &CSubTitleDlg::Browse);
}

void CSubTitleDlg::Browse() {
    const QStringList files =
        m_browser ? m_browser(this)
                  : QFileDialog::getOpenFileNames(this, QString(), QString(), "Files (*.srt);;All Files (*)");
    if (files.isEmpty()) {
        return;
    }
    m_path = files.first();
    m_edit->setText(m_path);
}

void CSubTitleDlg::Confirm() {
    m_path = m_edit->text();
    CMessageEvent::Post(parentWidget(), orbi::app::UM_SUBTITLE_FILE);
    accept();
}

void CSubTitleDlg::resizeEvent(QResizeEvent*) {
    const int w = width();
    const int h = height();
    m_ok->setGeometry(w - 150, h - 27, 50, 25);
    m_cancel->setGeometry(w - 90, h - 27, 50, 25);
    m_load->setGeometry(w - 110, 70, 50, 25);
    m_close->setGeometry(w - 35, 0, 30, 30);
    m_edit->setGeometry(50, 70, 230, 25);
    DialogChrome::ApplyRoundedShape(this);
}

void CSubTitleDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (parentWidget() != nullptr) {
        move(parentWidget()->geometry().center() - rect().center());
    }
    m_edit->setFocus();
}

void CSubTitleDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width();
    const int h = height();
    p.fillRect(rect(), QColor(0x35, 0x3C, 0x42));
    p.fillRect(0, h - 32, w, 32, QColor(0x28, 0x2E, 0x33));
    DialogChrome::PaintTitle(p, w, QString::fromUtf8("字幕"));
    DialogChrome::PaintGroup(p, 20, 42, w - 40, 70, QString::fromUtf8("请输入字幕路径"));
}

void CSubTitleDlg::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && windowHandle() != nullptr) {
        (void)windowHandle()->startSystemMove();
    }
}
