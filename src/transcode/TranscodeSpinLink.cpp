/*
 * Creates a CSpinCtrl in a fixed 20 by 20 box and connects its Stepped signal so that the
 * TranscodeSpinText text for the new position is written into the given edit. The edit is the
 * connection's context object, so Qt drops the connection when the edit is destroyed.
 */
#include "transcode/TranscodeSpinLink.h"

#include <QCoreApplication>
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
        // The texts are made in the program's own words; the units and "自动" follow the language.
        QString text = QString::fromStdString(TranscodeSpinText::For(kind, p));
        // Only the unit and the automatic word are swapped for their translations. Position 25 of
        // a frame rate becomes "25.00 " followed by the translated unit.
        text.replace(QString::fromUtf8("帧/秒"), QCoreApplication::translate("TranscodeSpinLink", "帧/秒"));
        text.replace(QString::fromUtf8("自动"), QCoreApplication::translate("TranscodeSpinLink", "自动"));
        edit->setText(text);
    });
    return spin;
}

} // namespace TranscodeSpinLink
