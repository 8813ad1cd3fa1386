// The file chooser of the player (open file, subtitles) in the skin's dark colours, with columns wide
// enough for long names. UI thread only.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

class DarkFileDialog {
public:
    // The chosen files (empty when cancelled). `filter` as QFileDialog takes it.
    [[nodiscard]] static QStringList OpenFiles(QWidget* parent, const QString& title, const QString& filter);
};
