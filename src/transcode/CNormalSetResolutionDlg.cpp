/*
 * Builds the resolution sub-page: a wrapping hint, a scale list whose first item is the translated
 * "自动", and width and height edits, each paired with a spin running from 0 to 1250. Scale turns
 * the "自动" item into 0 and parses any other item as a decimal, so "0.75" gives 0.75. Width and
 * Height read the numbers from the edits.
 */
#include "transcode/CNormalSetResolutionDlg.h"

#include <QLabel>

#include "skin/CArcComboBox.h"
#include "skin/CArcEdit.h"
#include "transcode/CSpinCtrl.h"
#include "transcode/TranscodeSpinLink.h"
#include "transcode/TranscodeWidgets.h"

using namespace TranscodeWidgets;
using Kind = TranscodeSpinText::Kind;

CNormalSetResolutionDlg::CNormalSetResolutionDlg(QWidget* parent)
    : CTranscodePage(parent, White(), 92, QColor(130, 130, 130)) {
    setObjectName("CNormalSetResolutionDlg");
    QLabel* hint =
        MakeLabel(tr("您只需填写下列三个参数中的任意一个，将使用原始宽高比自动确定其它两项"), 5, 5, 260, 60);
    // The hint sits above the rows it explains; top-aligned it stays clear of the scale row.
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The label is created 60 high and then cut to 30, so it ends at y 35, where the scale row
    // begins.
    hint->resize(260, 30);
    MakeLabel(tr("比例"), 5, 35, 40, 20);
    m_scale = Combo(this, 1118, {tr("自动"), "1", "0.25", "0.5", "0.75", "1.25", "1.5", "1.75", "2"}, 0, 45,
                    35, 120, 18);
    MakeLabel(QString(), 5, 55, 40, 20);
    MakeLabel(tr("宽度"), 5, 60, 40, 20);
    m_width = NumberEdit(this, 1111, tr("自动"), 45, 60, 40, 20);
    m_widthSpin = TranscodeSpinLink::Make(this, 1125, 85, 60, 0, 1250, 0, m_width, Kind::Width);
    MakeLabel(tr("高度"), 5, 85, 40, 20);
    m_height = NumberEdit(this, 1112, tr("自动"), 45, 85, 40, 20);
    m_heightSpin = TranscodeSpinLink::Make(this, 1126, 85, 85, 0, 1250, 0, m_height, Kind::Height);
}

double CNormalSetResolutionDlg::Scale() const {
    const QString text = m_scale->currentText();
    // The item is compared with the same tr() text that filled the list, so the test holds in any
    // translation.
    return text == tr("自动") ? 0.0 : text.toDouble();
}

int CNormalSetResolutionDlg::Width() const {
    return m_width->Value();
}
int CNormalSetResolutionDlg::Height() const {
    return m_height->Value();
}
