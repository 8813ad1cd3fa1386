/*
 * Turns the one-line prompt into the network-stream dialog: it posts UM_OPEN_LOCATION and starts
 * with a sample address filled in.
 */
#include "dialogs/CNetStreamDlg.h"

#include <QLineEdit>

#include "skin/AppMessages.h"
#include "skin/CButtonEx.h"

CNetStreamDlg::CNetStreamDlg(QWidget* parent)
    : CPromptDlg(parent, {tr("打开网络流"), tr("请输入URL"), tr("确定"), tr("取消")},
                 orbi::app::UM_OPEN_LOCATION, QRect(60, 70, 290, 25)) {
    setObjectName("CNetStreamDlg");
    Edit()->setObjectName("address");
    Edit()->setText(kDefaultAddress);
    // Return in the edit confirms, as the button does.
    connect(Edit(), &QLineEdit::returnPressed, ConfirmButton(), &QAbstractButton::click);
    // Return in the edit already clicks through the connection above, so the button is not made
    // the default as well.
    ConfirmButton()->setDefault(false);
}
