#pragma once
// Run-time binding of the MediaInfo library ("libmediainfo.so.0") through its flat C interface,
// plus the two things the player asks of it: the pixel size of a file and the text report that
// the properties dialog shows as `MediaInfoLines`.
//
// Strings: every argument and result here is UTF-8. MediaInfo's flat interface takes and returns
// wchar_t (UTF-32 on Linux); the conversion happens inside this class (see WideText.h).
//
// Binding: all 28 flat-interface names are looked up and all are required; if one is missing the
// library is closed again, Bind() returns -1 and BindError() names the missing symbol. A bound
// library stays loaded until the process ends. Only New, Delete, Open, Close, Option, Get and
// Inform are called, plus the buffer-feeding calls (Open_Buffer_Init/Continue/Continue_GoTo_Get/
// Finalize) when a path cannot be handed over as text (see Open()).
//
// Threads: Bind() is serialised by a mutex, so any thread may be first. A MediaInfo object
// (handle) must be used by one thread at a time; different handles may be used concurrently.
// SetOption with the null handle changes process-wide MediaInfo settings.

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "engine/SharedLibrary.h"

// Stream kinds of MediaInfo's Get (MediaInfo_stream_t) that the player uses.
enum class MediaStreamKind : int { General = 0, Video = 1, Audio = 2, Image = 5 };

struct MediaPixelSize {
    int width = 0;  // pixels; 0 when unknown
    int height = 0; // lines; 0 when unknown
    // Video only, as MediaInfo words them ("BT.709", "Limited", ...); empty when not declared.
    std::string matrixCoefficients;
    std::string colourRange;
    // Set when the file was not read because it is damaged in a way that would stall MediaInfo
    // (see Mp4SampleTables.h): what is wrong with it.
    std::string damage;
};

class MediaInfoLibrary {
public:
    static constexpr int kNameCount = 28;
    // The flat-interface names looked up, in table order.
    static const char* const kNames[kNameCount];
    // Returned by every query when the library or the object is missing.
    static constexpr const char* kFallbackText = "Unable to load MediaInfo.dll";
    static constexpr const char* kDefaultSoname = "libmediainfo.so.0";

    // The process-wide binding of "libmediainfo.so.0".
    static MediaInfoLibrary& Process();

    // A separate binding of another library file (tests bind missing or partial libraries).
    explicit MediaInfoLibrary(std::string soname);
    MediaInfoLibrary(const MediaInfoLibrary&) = delete;
    MediaInfoLibrary& operator=(const MediaInfoLibrary&) = delete;

    // Loads the library and resolves the 28 names on the first call; later calls return the
    // result at once when bound, and retry when the previous attempt failed. 0 bound, -1 failed.
    [[nodiscard]] int Bind();
    [[nodiscard]] bool IsBound() const;
    // Why the last Bind() failed ("" when bound): the loader's message or the missing symbol.
    [[nodiscard]] std::string BindError() const;

    // Object handles (opaque). CreateObject binds first and returns null when that fails.
    // DeleteObject/Close ignore a null handle or an unbound library.
    [[nodiscard]] void* CreateObject();
    void DeleteObject(void* handle);
    // Opens the file at `utf8Path` (any byte string the file system accepts). MediaInfo is given
    // the path as wide text; when that fails for a path that is not plain ASCII (MediaInfo turns
    // wide paths back into bytes with the process locale), the file is read here and fed to
    // MediaInfo as a buffer instead. Returns true when MediaInfo recognised the file.
    // A path is handed over absolute and canonical (a relative path that looks like a URL still
    // names the local file, never a download), and an MP4 whose sample tables cannot be true is not
    // handed over at all (`damage` then says why).
    [[nodiscard]] bool Open(void* handle, const std::string& utf8Path);
    [[nodiscard]] bool Open(void* handle, const std::string& utf8Path, std::string& damage);
    void Close(void* handle);
    // MediaInfo_Option on the null handle (process-wide), binding first. The library's answer,
    // or kFallbackText when the library is missing.
    std::string SetOption(const std::string& name, const std::string& value);
    // MediaInfo_Get(handle, kind, stream 0, parameter, text, by name); kFallbackText when the
    // handle is null or the library is missing.
    [[nodiscard]] std::string Get(void* handle, MediaStreamKind kind, const std::string& parameter);
    // MediaInfo_Inform(handle, 0); kFallbackText when the handle is null or the library missing.
    [[nodiscard]] std::string Report(void* handle);

    // The size reader: a temporary object on `utf8Path`, "Width" and "Height" of stream 0 of
    // kind Image (photo) or Video (otherwise), each converted by ParseDecimal. 0, 0 when the
    // library is missing or the file has no such stream; 0, 0 and `damage` for a damaged file.
    // The read is given up after ReadLimit() (default 10 s): 0, 0 and `damage` saying so.
    [[nodiscard]] MediaPixelSize ReadSize(const std::string& utf8Path, bool photo);
    void SetReadLimit(std::chrono::milliseconds limit) { readLimit_ = limit; }
    std::chrono::milliseconds ReadLimit() const { return readLimit_; }

    // Leading decimal digits of `text` as an int; 0 when it does not start with a digit.
    // Saturates at INT_MAX instead of overflowing.
    [[nodiscard]] static int ParseDecimal(const std::string& text);
    // `MediaInfoLines` from a report: cut at each "\n" (the text after the last "\n" is dropped),
    // each piece trimmed and a "name<padding>: value" piece folded to "name: value" (spaces inside
    // the name and the value kept), the empty pieces left out. The fallback text (no line break)
    // becomes the single line it is.
    [[nodiscard]] static std::vector<std::string> SplitReport(const std::string& report);

private:
    struct Table;
    [[nodiscard]] bool OpenByBuffer(void* handle, const std::string& utf8Path);
    [[nodiscard]] MediaPixelSize ReadSizeNow(const std::string& utf8Path, bool photo);

    std::string soname_;
    mutable std::mutex mutex_;
    SharedLibrary library_;
    Table* table_ = nullptr; // set once bound, never freed (the library is never unloaded)
    int useCount_ = 0;
    std::string bindError_;
    std::chrono::milliseconds readLimit_{10000};
};
