/*
 * Keeps up to kMaximum recently opened files as a string list in an INI settings file. Load reads
 * and filters the stored list; Add reloads it, puts the new path first and writes it back.
 */
#include "app/RecentFiles.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {
const char* const kKey = "history/files";
}

QString RecentFiles::SettingsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/orbivanta-player/orbivanta-player.conf";
}

QStringList RecentFiles::Load() {
    QSettings settings(SettingsPath(), QSettings::IniFormat);
    QStringList kept;
    for (const QString& path : settings.value(kKey).toStringList()) {
        // Drops empty entries, paths that are not existing regular files and duplicates, and stops
        // keeping entries at kMaximum.
        if (!path.isEmpty() && QFileInfo(path).isFile() && !kept.contains(path) && kept.size() < kMaximum) {
            kept << path;
        }
    }
    return kept;
}

void RecentFiles::Add(const QString& path) {
    if (path.isEmpty()) {
        return;
    }
    // Made absolute so the same file reached by a relative path is moved up instead of listed
    // twice.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList list = Load();
    list.removeAll(absolute);
    list.prepend(absolute);
    while (list.size() > kMaximum) {
        list.removeLast();
    }
    QSettings settings(SettingsPath(), QSettings::IniFormat);
    settings.setValue(kKey, list);
}
