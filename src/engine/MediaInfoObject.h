#pragma once
// One MediaInfo object (MediaInfo_New ... MediaInfo_Delete) owned for the life of this wrapper.
// Valid() is false when the library could not be bound; every query then answers
// MediaInfoLibrary::kFallbackText. Use from one thread at a time.

#include <string>

#include "engine/MediaInfoLibrary.h"

class MediaInfoObject {
public:
    explicit MediaInfoObject(MediaInfoLibrary& library = MediaInfoLibrary::Process());
    ~MediaInfoObject();
    MediaInfoObject(const MediaInfoObject&) = delete;
    MediaInfoObject& operator=(const MediaInfoObject&) = delete;

    [[nodiscard]] bool Valid() const { return handle_ != nullptr; }
    // See MediaInfoLibrary::Open. The object keeps describing the last file opened.
    [[nodiscard]] bool Open(const std::string& utf8Path) { return library_.Open(handle_, utf8Path); }
    void Close() { library_.Close(handle_); }
    [[nodiscard]] std::string Get(MediaStreamKind kind, const std::string& parameter) {
        return library_.Get(handle_, kind, parameter);
    }
    [[nodiscard]] std::string Report() { return library_.Report(handle_); }

private:
    MediaInfoLibrary& library_;
    void* handle_ = nullptr;
};
