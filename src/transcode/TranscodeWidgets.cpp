/*
 * Factories that each create one child control under `parent`, name it with a kind prefix plus
 * `id`, place it at absolute coordinates and return it. The names let a page or a test find the
 * control later. The parent owns the result through Qt parenting. Text edits and number edits
 * share the "edit" prefix, so one id should serve only one of them per parent. BrowseButton sets
 * no geometry, so its caller must place it.
 */
#include "transcode/TranscodeWidgets.h"

#include <algorithm>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>

#include "skin/CArcComboBox.h"
#include "skin/CArcEdit.h"
#include "skin/CButtonEx.h"
#include "skin/CSkinFonts.h"

namespace TranscodeWidgets {

QCheckBox* Check(QWidget* parent, int id, const QString& text, int x, int y, int w, int h, bool checked) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString("check%1").arg(id));
    // A translated text may be longer than the program's own: the box grows rather than cut it.
    box->setGeometry(x, y, std::max(w, box->sizeHint().width()), h);
    box->setChecked(checked);
    box->setAttribute(Qt::WA_TranslucentBackground);
    return box;
}

CArcComboBox* Combo(QWidget* parent, int id, const QStringList& items, int selected, int x, int y, int w,
                    int h) {
    auto* combo = new CArcComboBox(parent);
    combo->setObjectName(QString("combo%1").arg(id));
    combo->addItems(items);
    // The index is set after addItems because an empty combo has nothing to select.
    combo->setCurrentIndex(selected);
    combo->setGeometry(x, y, w, h);
    combo->setMaxVisibleItems(14);
    return combo;
}

CArcEdit* NumberEdit(QWidget* parent, int id, const QString& text, int x, int y, int w, int h) {
    auto* edit = new CArcEdit(parent);
    edit->setObjectName(QString("edit%1").arg(id));
    edit->setText(text);
    edit->setGeometry(x, y, w, h);
    return edit;
}

QLineEdit* TextEdit(QWidget* parent, int id, int x, int y, int w, int h) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString("edit%1").arg(id));
    edit->setGeometry(x, y, w, h);
    return edit;
}

CButtonEx* BrowseButton(QWidget* parent, int id) {
    auto* b = new CButtonEx(QCoreApplication::translate("TranscodeWidgets", "浏览"), parent);
    b->setObjectName(QString("button%1").arg(id));
    b->SetImages(353, 352, 351, QBrush(Qt::white));
    b->SetShowText(true);
    b->SetTextColor(Qt::black);
    b->SetButtonFont(CSkinFonts::TabText());
    // Turned off so that pressing Enter in the dialog that holds it does not press this button.
    b->setAutoDefault(false);
    return b;
}

} // namespace TranscodeWidgets
