// File names of the three captures: view screenshots (local time, zero-padded), source snapshots
// and recordings (UTC, fields not padded, as the player has always named them).
#pragma once

#include <string>

namespace orbi::app {

class CaptureNames {
public:
    struct Stamp {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    };

    [[nodiscard]] static Stamp localNow();
    [[nodiscard]] static Stamp utcNow();

    // "ScreenShot_%d-%02d-%02d-%02d-%02d-%02d.jpg"
    [[nodiscard]] static std::string screenshotName(const Stamp& t);
    // "%d_%d%d_%d%d%d_%d.png"
    [[nodiscard]] static std::string snapshotName(const Stamp& t);
    // "%d_%d%d_%d%d%d_%d" (no extension: the recorder picks the container)
    [[nodiscard]] static std::string recordName(const Stamp& t);

    // Per-user data folder standing in for the program's own folder: $XDG_DATA_HOME/orbivanta-player/
    // (default ~/.local/share/orbivanta-player/), ending with '/'. Created when missing.
    [[nodiscard]] static std::string programDataFolder();
    // programDataFolder() + sub + "/", created when missing. Empty when it cannot be created.
    [[nodiscard]] static std::string ensureSubfolder(const std::string& sub);
};

} // namespace orbi::app
