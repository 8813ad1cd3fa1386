#include "transcode/TranscodeSpinLink.h"

#include <QLineEdit>

#include "transcode/CSpinCtrl.h"

namespace TranscodeSpinLink {

CSpinCtrl* Make(QWidget* parent, int id, int x, int y, int low, int high, int position, QLineEdit* edit,
                TranscodeSpinText::Kind kind) {
    auto* spin = new CSpinCtrl(parent);
    spin->setObjectName(QString("spin%1").arg(id));
    spin->setGeometry(x, y, 20, 20);
    spin->SetRange(low, high);
    spin->SetPos(position);
    QObject::connect(spin, &CSpinCtrl::Stepped, edit, [edit, kind](int p) {
        edit->setText(QString::fromStdString(TranscodeSpinText::For(kind, p)));
    });
    return spin;
}

} // namespace TranscodeSpinLink
