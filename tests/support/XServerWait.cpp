/*
 * Probes the X server through libxcb, which is opened with dlopen. It connects and disconnects up
 * to 50 times, 100 ms apart, and stops at the first connection that has no error. It returns
 * without waiting when DISPLAY is unset or empty, when Qt is set to a platform other than xcb, or
 * when the library or any of the three symbols cannot be found.
 */
#include "support/XServerWait.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <thread>

namespace orbi::test {

void WaitForTheXServer() {
    const char* display = std::getenv("DISPLAY");
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // An unset or empty QT_QPA_PLATFORM, or one starting with xcb, still means X will be used.
    if (display == nullptr || *display == '\0' ||
        (platform != nullptr && *platform != '\0' && std::strncmp(platform, "xcb", 3) != 0)) {
        return;
    }
    void* xcb = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (xcb == nullptr) {
        return;
    }
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(::dlsym(xcb, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(::dlsym(xcb, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(::dlsym(xcb, "xcb_disconnect"));
    if (connect != nullptr && hasError != nullptr && disconnect != nullptr) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            // With a null display name and screen pointer, xcb reads DISPLAY and picks the default
            // screen.
            void* connection = connect(nullptr, nullptr);
            const bool ok = hasError(connection) == 0;
            // xcb returns a connection object even when it fails, so every attempt is disconnected
            // to free it.
            disconnect(connection);
            if (ok) {
                break;
            }
            std::fprintf(stderr, "test main: the X server refused a connection; trying again\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ::dlclose(xcb);
}

} // namespace orbi::test
