/*
 * Keeps the thread count in one process-wide atomic and lets the dialog edit it. The edit is
 * filled from ThreadCount() when the dialog is built. Only the confirm button parses the text with
 * ParseCount and stores the result, so cancel and close leave the count unchanged.
 */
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
#include "skin/SkinColors.h"

namespace {
// Starts at 1 and is read and written only through ThreadCount and SetThreadCount.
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
    // On overflow strtoll saturates at the long long limits, and anything beyond int is clamped
    // here. Examples: "99999999999" gives INT_MAX, "12abc" gives 12, and "abc" or an empty edit
    // gives 0.
    if (v > INT_MAX) {
        return INT_MAX;
    }
    if (v < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(v);
}

CSettingDlg::CSettingDlg(QWidget* parent) : CSkinnedDialog(parent, tr("设置"), 260, 130, 30) {
    setObjectName("CSettingDlg");
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("threads");
    // Light text on a dark field: the footer's grey on grey could hardly be read.
    DialogChrome::StyleEdit(m_edit, QColor(235, 235, 235), QColor(60, 63, 67));
    m_edit->setText(QString::asprintf("%d", ThreadCount()));
    m_cancel = DialogChrome::MakeTextButton(this, tr("取消"));
    m_ok = DialogChrome::MakeTextButton(this, tr("确定"));
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    connect(m_ok, &QAbstractButton::clicked, this, [this] {
        // The count is stored before accept(), so the caller reads the new value once exec()
        // returns.
        SetThreadCount(ParseCount(m_edit->text()));
        accept();
    });
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
}

void CSettingDlg::LayoutBody(int w, int h) {
    m_ok->setGeometry(w - 150, h - 27, 50, 25);
    m_cancel->setGeometry(w - 90, h - 27, 50, 25);
    m_edit->setGeometry(120, 50, 56, 21);
}

void CSettingDlg::PaintBody(QPainter& p, int w, int h) {
    // The 30-pixel footer band lies behind the buttons that LayoutBody places at h - 27.
    p.fillRect(0, h - 30, w, 30, SkinColors::SettingsFooter());
    p.setPen(Qt::white);
    p.setFont(CSkinFonts::DialogText());
    p.drawText(QRect(20, 50, 100, 20), Qt::AlignCenter | Qt::TextSingleLine, tr("线程数目"));
}
