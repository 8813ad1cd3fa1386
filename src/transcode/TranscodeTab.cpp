/*
 * Builds the skinned tab bar the transcoding pages use. Make adds the items, selects the first
 * one, sets the face images and applies a white background through SetBackground. SetBackground
 * can also be called later to recolour an existing tab.
 */
#include "transcode/TranscodeTab.h"

#include "skin/CSkinFonts.h"
#include "skin/CTabCtrlEx.h"

namespace TranscodeTab {

CTabCtrlEx* Make(QWidget* parent, int id, const QStringList& items) {
    auto* tab = new CTabCtrlEx(parent);
    tab->setObjectName(QString("tab%1").arg(id));
    tab->setFont(CSkinFonts::TabText());
    tab->setExpanding(false);
    tab->setStyleSheet("QTabBar::tab { min-width: 60px; }");
    for (const QString& item : items) {
        tab->addTab(item);
    }
    // Selects the first item even when `items` is empty, where Qt leaves the index at -1.
    tab->setCurrentIndex(0);
    // The selected item's white text needs its dark face.
    tab->SetImages(354, 352, 353);
    SetBackground(tab, QColor(255, 255, 255));
    return tab;
}

void SetBackground(CTabCtrlEx* tab, const QColor& background) {
    // Only the background comes from the caller; the other two colours are always white and
    // mid-grey. update() repaints at once.
    tab->SetColors(background, Qt::white, QColor(128, 128, 128));
    tab->update();
}

} // namespace TranscodeTab
