#pragma once
// A shared library opened with dlopen and closed with dlclose when the object goes away.
// Move-only. Symbol lookups return null for a missing name; nothing here ever calls through a
// looked-up pointer.

#include <string>

class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Opens `name` (a soname searched by the loader, or a path). On failure the object stays
    // closed and LastError() holds the loader's message.
    [[nodiscard]] bool Open(const std::string& name);
    // Opens the first of `candidates` that loads; the error of the last attempt is kept.
    [[nodiscard]] bool OpenFirst(const std::string* candidates, int count);
    void Close();

    [[nodiscard]] bool IsOpen() const { return handle_ != nullptr; }
    [[nodiscard]] void* Symbol(const char* name) const;
    [[nodiscard]] const std::string& LastError() const { return error_; }
    // Never closes the library: for bindings that must stay valid until the process ends
    // (function pointers handed to other threads, libraries that do not survive dlclose).
    void KeepLoaded() { keep_ = true; }

private:
    void* handle_ = nullptr;
    bool keep_ = false;
    std::string error_;
};
