/*
 * Keeps one dlopen handle and the loader's last error text. A library marked KeepLoaded is never
 * passed to dlclose; its handle is only forgotten.
 */
#include "engine/SharedLibrary.h"

#include <dlfcn.h>
#include <utility>

SharedLibrary::~SharedLibrary() {
    Close();
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), keep_(other.keep_), error_(std::move(other.error_)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
        keep_ = other.keep_;
        error_ = std::move(other.error_);
    }
    return *this;
}

bool SharedLibrary::Open(const std::string& name) {
    Close();
    // RTLD_NOW resolves every symbol at load, so a library that cannot be linked fails here rather
    // than at a later call.
    handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        error_ = why ? why : ("cannot load " + name);
        return false;
    }
    error_.clear();
    return true;
}

bool SharedLibrary::OpenFirst(const std::string* candidates, int count) {
    for (int i = 0; i < count; ++i) {
        if (Open(candidates[i])) {
            return true;
        }
    }
    return false;
}

void SharedLibrary::Close() {
    if (handle_ && !keep_) {
        dlclose(handle_);
    }
    handle_ = nullptr;
}

void* SharedLibrary::Symbol(const char* name) const {
    if (!handle_) {
        return nullptr;
    }
    // Clears any stale error so that dlerror() afterwards reports only this lookup.
    dlerror();
    return dlsym(handle_, name);
}
