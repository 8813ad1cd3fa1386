#pragma once
// Small factories shared by the transcoding pages so every page builds its controls alike.
// UI thread only.
#include <QString>
#include <QStringList>

class CArcComboBox;
class CArcEdit;
class CButtonEx;
class QCheckBox;
class QLineEdit;
class QWidget;

namespace TranscodeWidgets {
// A check box named "check<id>" at (x, y, w, h).
QCheckBox* Check(QWidget* parent, int id, const QString& text, int x, int y, int w, int h, bool checked);
// A skinned combo named "combo<id>" holding items with `selected` chosen.
CArcComboBox* Combo(QWidget* parent, int id, const QStringList& items, int selected, int x, int y, int w,
                    int h);
// A numeric edit named "edit<id>" showing `text`.
CArcEdit* NumberEdit(QWidget* parent, int id, const QString& text, int x, int y, int w, int h);
// A plain text edit named "edit<id>".
QLineEdit* TextEdit(QWidget* parent, int id, int x, int y, int w, int h);
// "浏览" in black over skin images 353/352/351 on a white fill, named "button<id>".
CButtonEx* BrowseButton(QWidget* parent, int id);
} // namespace TranscodeWidgets
