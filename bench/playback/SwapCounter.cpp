// playback_swap_counter: a preload library for the playback benchmark. It counts the buffer swaps of
// a process, whichever binding presents them (GLX or EGL), so both players are measured by one
// counter. Every swap rewrites the count into the file named by ORBI_SWAP_COUNT_FILE, so the count
// survives a process that is killed rather than asked to quit.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::atomic<unsigned long> swaps{0};
std::once_flag openOnce;
int countFd = -1;

void Record() {
    const unsigned long n = swaps.fetch_add(1) + 1;
    std::call_once(openOnce, [] {
        const char* path = std::getenv("ORBI_SWAP_COUNT_FILE");
        countFd = path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    });
    if (countFd < 0)
        return;
    // Fixed width, written at offset 0: a reader never sees the digits of an older, longer number.
    char text[32];
    const int len = std::snprintf(text, sizeof text, "%20lu\n", n);
    if (len > 0)
        (void)!pwrite(countFd, text, static_cast<size_t>(len), 0);
}

template <typename Fn> Fn Next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void glXSwapBuffers(void* display, unsigned long drawable) {
    using Fn = void (*)(void*, unsigned long);
    static const Fn real = Next<Fn>("glXSwapBuffers");
    if (real)
        real(display, drawable);
    Record();
}

// Counted whatever it returns: Mesa's software EGL on an X server without DRI3 reports failure here
// although the picture reaches the window.
__attribute__((visibility("default"))) unsigned eglSwapBuffers(void* display, void* surface) {
    using Fn = unsigned (*)(void*, void*);
    static const Fn real = Next<Fn>("eglSwapBuffers");
    const unsigned ok = real ? real(display, surface) : 0;
    Record();
    return ok;
}

} // extern "C"
