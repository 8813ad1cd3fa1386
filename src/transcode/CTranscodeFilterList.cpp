/*
 * Builds a white, frameless page holding one 265 x 120 list widget named from listId, with one
 * unchecked, user-checkable item per given name, in order.
 */
#include "transcode/CTranscodeFilterList.h"

#include <QListWidget>

CTranscodeFilterList::CTranscodeFilterList(QWidget* parent, int listId, const QStringList& names)
    : CTranscodePage(parent, White(), -1, QColor()) {
    m_list = new QListWidget(this);
    m_list->setObjectName(QString("list%1").arg(listId));
    m_list->setGeometry(0, 0, 265, 120);
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(name, m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}
