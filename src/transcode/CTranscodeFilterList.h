#pragma once
// Base of the two filter sub-pages: a white page holding one list of filter names with check
// boxes, 265 x 120 pixels at the page's origin. The check marks are the user's notes only: no
// job reads them. UI thread only.
#include <QStringList>

#include "transcode/CTranscodePage.h"

class QListWidget;

class CTranscodeFilterList : public CTranscodePage {
    Q_OBJECT
public:
    CTranscodeFilterList(QWidget* parent, int listId, const QStringList& names);
    QListWidget* List() const { return m_list; }

private:
    QListWidget* m_list;
};
