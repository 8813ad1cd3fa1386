#include "dialogs/CSettingDlg.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <QLineEdit>
#include <QPainter>

#include "dialogs/DialogChrome.h"
#include "skin/CButtonEx.h"
#include "skin/CSkinFonts.h"
#include "skin/CSkinImage.h"
#include "skin/CSkinTint.h"

namespace {
std::atomic<int> g_threadCount{1};
} // namespace

int CSettingDlg::ThreadCount() {
    return g_threadCount.load();
}
void CSettingDlg::SetThreadCount(int value) {
    g_threadCount.store(value);
}

int CSettingDlg::ParseCount(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    errno = 0;
    const long long v = std::strtoll(bytes.constData(), nullptr, 10);
    if (v > INT_MAX) {
        return INT_MAX;
    }
    if (v < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(v);
}

CSettingDlg::CSettingDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("CSettingDlg");
    setWindowTitle(QString::fromUtf8("设置"));
    resize(260, 130);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("threads");
    DialogChrome::StyleEdit(m_edit, QColor(0x28, 0x2E, 0x33), QColor(100, 100, 100));
    m_edit->setText(QString::asprintf("%d", ThreadCount()));
    m_cancel = DialogChrome::MakeTextButton(this, QString::fromUtf8("取消"));
    m_ok = DialogChrome::MakeTextButton(this, QString::fromUtf8("确定"));
    m_close = DialogChrome::MakeCloseButton(this);
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    connect(m_ok, &QAbstractButton::clicked, this, [this] {
        SetThreadCount(ParseCount(m_edit->text()));
        accept();
    });
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
    if (parent != nullptr) {
        move(parent->geometry().center() - rect().center());
    }
}

void CSettingDlg::resizeEvent(QResizeEvent*) {
    const int w = width();
    const int h = height();
    m_ok->setGeometry(w - 150, h - 27, 50, 25);
    m_cancel->setGeometry(w - 90, h - 27, 50, 25);
    m_close->setGeometry(w - 35, 0, 30, 30);
    m_edit->setGeometry(120, 50, 56, 21);
    DialogChrome::ApplyRoundedShape(this);
}

void CSettingDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width();
    const int h = height();
    p.fillRect(rect(), QColor(1, 0, 0));
    CSkinTint::Draw(p, QRect(30, 0, w - 60, 30), CSkinImage::Load(158));
    CSkinTint::Draw(p, QRect(0, 0, 30, 30), CSkinImage::Load(189));
    CSkinTint::Draw(p, QRect(w - 30, 0, 30, 30), CSkinImage::Load(188));
    p.setPen(Qt::white);
    p.setFont(CSkinFonts::Fixedsys(15));
    p.drawText(QRect(40, 0, w - 80, 30), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8("设置"));
    p.fillRect(0, 30, w, h - 60, QColor(0x35, 0x3C, 0x42));
    p.fillRect(0, h - 30, w, 30, QColor(0x2B, 0x31, 0x36));
    p.setFont(CSkinFonts::DialogText());
    p.drawText(QRect(20, 50, 100, 20), Qt::AlignCenter | Qt::TextSingleLine, QString::fromUtf8("线程数目"));
}
