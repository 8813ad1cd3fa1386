/*
 * Sends every open through one function-local hook: a set hook answers in place of
 * QDesktopServices.
 */
#include "converter/DesktopOpener.h"

#include <QDesktopServices>

namespace orbi::converter {
namespace {
DesktopOpener::Hook& HookSlot() {
    static DesktopOpener::Hook hook;
    return hook;
}
} // namespace

void DesktopOpener::SetHook(Hook hook) {
    HookSlot() = std::move(hook);
}

bool DesktopOpener::Open(const QUrl& url) {
    if (HookSlot()) {
        return HookSlot()(url);
    }
    return QDesktopServices::openUrl(url);
}

bool DesktopOpener::OpenFolder(const QString& folder) {
    // The folder becomes a file URL and takes the same route.
    return Open(QUrl::fromLocalFile(folder));
}

} // namespace orbi::converter
