#pragma once
// The tab strip of the transcoding pages: CTabCtrlEx named "tab<id>" with its items, minimum tab
// width 60, item 0 selected, drawn on `background`.
#include <QColor>
#include <QStringList>

class CTabCtrlEx;
class QWidget;

namespace TranscodeTab {
CTabCtrlEx* Make(QWidget* parent, int id, const QStringList& items);
void SetBackground(CTabCtrlEx* tab, const QColor& background);
} // namespace TranscodeTab
