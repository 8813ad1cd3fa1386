// Opens a folder or a web page with the user's default handler (QDesktopServices::openUrl); never a
// command built from text. Tests install a hook that records the address instead.
// UI thread only.
#pragma once

#include <functional>

#include <QUrl>

namespace orbi::converter {

class DesktopOpener {
public:
    using Hook = std::function<bool(const QUrl& url)>;
    // Installs (or, with an empty hook, removes) the replacement for the real opener.
    static void SetHook(Hook hook);
    // True when the handler was started (the hook's answer under a hook).
    static bool Open(const QUrl& url);
    // A local folder as a file URL.
    static bool OpenFolder(const QString& folder);
};

} // namespace orbi::converter
