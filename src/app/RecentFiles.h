// The recently opened files (≡ → History), newest first, kept in the player's settings file
// ($XDG_CONFIG_HOME/orbivanta-player/orbivanta-player.conf, default ~/.config/...).
#pragma once

#include <QString>
#include <QStringList>

class RecentFiles {
public:
    static constexpr int kMaximum = 10;

    // The list as stored (files that no longer exist are left out).
    [[nodiscard]] static QStringList Load();
    // Puts `path` first (moving it up when it was there already) and stores the list.
    static void Add(const QString& path);
    // Where the settings are kept.
    [[nodiscard]] static QString SettingsPath();
};
