/*
 * Loads the MediaInfo shared library once per process, resolves every name in kNames into a
 * function table, and wraps the entries the engine calls: creating and deleting handles, opening a
 * file by path or by feeding it in chunks, and reading fields and the text report. Bind runs under
 * the mutex and is retried lazily by CreateObject, SetOption and ReadSize, while the handle-based
 * calls only check IsBound. ReadSize runs ReadSizeNow on a worker thread and returns early, with a
 * damage note, once readLimit_ passes. ParseDecimal and SplitReport turn the library's text
 * answers into integers and display lines.
 */
#include "engine/MediaInfoLibrary.h"

#include "base/Log.h"
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "engine/Mp4SampleTables.h"
#include "engine/WideText.h"

#include <condition_variable>
#include <cstdlib>
#include <thread>

// The order here defines the Entry indexes below, and Bind fails if any one of these names is
// missing, including the ones never called.
const char* const MediaInfoLibrary::kNames[kNameCount] = {
    "MediaInfo_New",
    "MediaInfoList_New",
    "MediaInfo_Delete",
    "MediaInfoList_Delete",
    "MediaInfo_Open",
    "MediaInfoList_Open",
    "MediaInfo_Open_Buffer_Init",
    "MediaInfo_Open_Buffer_Continue",
    "MediaInfo_Open_Buffer_Continue_GoTo_Get",
    "MediaInfo_Open_Buffer_Finalize",
    "MediaInfo_Open_NextPacket",
    "MediaInfo_Close",
    "MediaInfoList_Close",
    "MediaInfo_Inform",
    "MediaInfoList_Inform",
    "MediaInfo_Option",
    "MediaInfoList_Option",
    "MediaInfo_GetI",
    "MediaInfoList_GetI",
    "MediaInfo_Get",
    "MediaInfoList_Get",
    "MediaInfo_Output_Buffer_Get",
    "MediaInfo_Output_Buffer_GetI",
    "MediaInfo_State_Get",
    "MediaInfoList_State_Get",
    "MediaInfo_Count_Get",
    "MediaInfoList_Count_Get",
    "MediaInfoList_Count_Get_Files",
};

namespace {

// Indexes into kNames of the entries that are called.
enum Entry : int {
    // Each value must equal the position of its name in kNames; for example kGet = 19 is
    // "MediaInfo_Get" and kOption = 15 is "MediaInfo_Option".
    kNew = 0,
    kDelete = 2,
    kOpen = 4,
    kBufferInit = 6,
    kBufferContinue = 7,
    kBufferGoTo = 8,
    kBufferFinalize = 9,
    kClose = 11,
    kInform = 13,
    kOption = 15,
    kGet = 19,
};

using NewFn = void* (*)();
using DeleteFn = void (*)(void*);
using OpenFn = size_t (*)(void*, const wchar_t*);
using BufferInitFn = size_t (*)(void*, uint64_t, uint64_t);
using BufferContinueFn = size_t (*)(void*, const uint8_t*, size_t);
using BufferGoToFn = uint64_t (*)(void*);
using BufferFinalizeFn = size_t (*)(void*);
using CloseFn = void (*)(void*);
using InformFn = const wchar_t* (*)(void*, size_t);
using OptionFn = const wchar_t* (*)(void*, const wchar_t*, const wchar_t*);
using GetFn = const wchar_t* (*)(void*, int, size_t, const wchar_t*, int, int);

constexpr int kInfoText = 1;
constexpr int kSearchByName = 0;
// Bits tested in the status returned by the buffer calls: OpenByBuffer stops feeding once
// kBufferFinished is set and reports success from kBufferAccepted.
constexpr size_t kBufferAccepted = 0x01;
constexpr size_t kBufferFinished = 0x08;

// An empty string counts as ASCII. Open uses this to decide whether a failed open by path is worth
// retrying through the buffer interface.
bool IsAscii(const std::string& s) {
    for (unsigned char c : s) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

// The file's absolute path without "." or ".." parts and without doubled slashes. MediaInfo reads a
// name containing "://" as a URL and fetches it: a relative path such as "http://host/x.mp4" (a
// folder "http:" holding "host") must still name the local file, and a canonical path never holds
// "//". Empty when the file cannot be resolved.
std::string LocalFilePath(const std::string& path) {
    // Given nullptr, realpath allocates the result with malloc, so it is released with std::free.
    // A missing file or a broken link gives null and therefore an empty string.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

// Lets unique_ptr close the FILE on every return path of OpenByBuffer.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

// Holds function pointers in kNames order, filled by Bind. At casts an entry to the caller's
// signature, which must match the library's own.
struct MediaInfoLibrary::Table {
    void* entries[kNameCount] = {};
    template <typename Fn> Fn At(int index) const { return reinterpret_cast<Fn>(entries[index]); }
};

// The instance is never deleted, so a reader that ReadSize detached can keep using it after the
// caller has moved on.
MediaInfoLibrary& MediaInfoLibrary::Process() {
    static MediaInfoLibrary* instance = new MediaInfoLibrary(kDefaultSoname); // lives until exit
    return *instance;
}

MediaInfoLibrary::MediaInfoLibrary(std::string soname) : soname_(std::move(soname)) {}

// Returns 0 once the table is bound, at once on repeat calls, and -1 with bindError_ set
// otherwise. A partly resolved table is discarded. KeepLoaded and the move keep the library mapped
// while table_ points into it.
int MediaInfoLibrary::Bind() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (table_) {
        return 0;
    }
    SharedLibrary library;
    if (!library.Open(soname_)) {
        bindError_ = "MediaInfo library not loaded: " + library.LastError();
        orbi::base::Log::write(orbi::base::LogCategory::kEngine, orbi::base::LogLevel::Warning, bindError_);
        return -1;
    }
    auto table = std::make_unique<Table>();
    for (int i = 0; i < kNameCount; ++i) {
        table->entries[i] = library.Symbol(kNames[i]);
        if (!table->entries[i]) {
            bindError_ = soname_ + " lacks the symbol " + kNames[i];
            orbi::base::Log::write(orbi::base::LogCategory::kEngine, orbi::base::LogLevel::Warning,
                                   bindError_);
            return -1; // `library` closes itself
        }
    }
    library.KeepLoaded();
    library_ = std::move(library);
    table_ = table.release();
    useCount_ = 1;
    bindError_.clear();
    return 0;
}

bool MediaInfoLibrary::IsBound() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return table_ != nullptr;
}

std::string MediaInfoLibrary::BindError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bindError_;
}

// Returns null when the library cannot be bound or MediaInfo gives no handle; a non-null handle is
// released with DeleteObject.
void* MediaInfoLibrary::CreateObject() {
    if (Bind() != 0) {
        return nullptr;
    }
    void* handle = table_->At<NewFn>(kNew)();
    if (handle) {
        // A camera folder holds IMG_0001.jpg, IMG_0002.jpg, ...: by default MediaInfo reads such names
        // as one image sequence and reports no size for the single photo asked about.
        (void)table_->At<OptionFn>(kOption)(handle, L"File_TestContinuousFileNames", L"0");
    }
    return handle;
}

// Does nothing for a null handle or an unbound library; the same holds for Close.
void MediaInfoLibrary::DeleteObject(void* handle) {
    if (handle && IsBound()) {
        table_->At<DeleteFn>(kDelete)(handle);
    }
}

bool MediaInfoLibrary::Open(void* handle, const std::string& utf8Path) {
    std::string damage;
    return Open(handle, utf8Path, damage);
}

// The checks run in a fixed order: the MP4 sample-table check, resolving a local path, opening by
// wide path, and then the buffer fallback, which is used only for non-ASCII paths. damage receives
// the reason when the sample-table check rejects the file.
bool MediaInfoLibrary::Open(void* handle, const std::string& givenPath, std::string& damage) {
    damage.clear();
    if (!handle || !IsBound()) {
        return false;
    }
    if (!orbi::engine::Mp4SampleTablesFit(givenPath, damage)) {
        orbi::base::Log::printf(orbi::base::LogCategory::kEngine, orbi::base::LogLevel::Warning,
                                "not handed to MediaInfo, damaged: %s", damage.c_str());
        return false;
    }
    const std::string utf8Path = LocalFilePath(givenPath);
    if (utf8Path.empty()) {
        return false; // nothing local by that name; never tried as a URL
    }
    const std::wstring wide = Utf8ToWide(utf8Path);
    // A nonzero result from MediaInfo_Open means the file was accepted.
    if (table_->At<OpenFn>(kOpen)(handle, wide.c_str()) != 0) {
        return true;
    }
    if (IsAscii(utf8Path)) {
        return false; // the path reached MediaInfo intact: the file itself is not readable media
    }
    return OpenByBuffer(handle, utf8Path);
}

// Feeds the file in 64 KiB chunks. After each chunk MediaInfo may ask for a jump: UINT64_MAX means
// keep reading in order, and any other offset is sought to and announced with a fresh init. The
// loop stops at end of file, when the finished bit is set, or when the target lies past the file
// or the seek fails.
bool MediaInfoLibrary::OpenByBuffer(void* handle, const std::string& utf8Path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(utf8Path.c_str(), "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) {
        return false;
    }
    const long end = std::ftell(file.get());
    if (end < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) {
        return false;
    }
    const auto fileSize = static_cast<uint64_t>(end);
    table_->At<BufferInitFn>(kBufferInit)(handle, fileSize, 0);
    std::vector<uint8_t> chunk(64 * 1024);
    size_t status = 0;
    for (;;) {
        const size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
        status = table_->At<BufferContinueFn>(kBufferContinue)(handle, chunk.data(), got);
        if (got == 0 || (status & kBufferFinished)) {
            break;
        }
        const uint64_t next = table_->At<BufferGoToFn>(kBufferGoTo)(handle);
        if (next != UINT64_MAX) {
            // next is at most fileSize, which came from a long, so the cast back to long keeps the
            // value.
            if (next > fileSize || std::fseek(file.get(), static_cast<long>(next), SEEK_SET) != 0) {
                break;
            }
            table_->At<BufferInitFn>(kBufferInit)(handle, fileSize, next);
        }
    }
    table_->At<BufferFinalizeFn>(kBufferFinalize)(handle);
    return (status & kBufferAccepted) != 0;
}

void MediaInfoLibrary::Close(void* handle) {
    if (handle && IsBound()) {
        table_->At<CloseFn>(kClose)(handle);
    }
}

// Returns the library's answer converted to UTF-8, or kFallbackText when the library cannot be
// bound.
std::string MediaInfoLibrary::SetOption(const std::string& name, const std::string& value) {
    if (Bind() != 0) {
        return kFallbackText;
    }
    const std::wstring wideName = Utf8ToWide(name);
    const std::wstring wideValue = Utf8ToWide(value);
    return WideToUtf8(table_->At<OptionFn>(kOption)(nullptr, wideName.c_str(), wideValue.c_str()));
}

// Reads the named parameter of the first stream, index 0, of the given kind as text, or returns
// kFallbackText without a handle or binding.
std::string MediaInfoLibrary::Get(void* handle, MediaStreamKind kind, const std::string& parameter) {
    if (!handle || !IsBound()) {
        return kFallbackText;
    }
    const std::wstring wide = Utf8ToWide(parameter);
    return WideToUtf8(
        table_->At<GetFn>(kGet)(handle, static_cast<int>(kind), 0, wide.c_str(), kInfoText, kSearchByName));
}

std::string MediaInfoLibrary::Report(void* handle) {
    if (!handle || !IsBound()) {
        return kFallbackText;
    }
    return WideToUtf8(table_->At<InformFn>(kInform)(handle, 0));
}

// When readLimit_ passes first, the result has zero size and a damage note. For example, a limit
// of 2500 ms reads "longer than 2.5 s". Pending is shared so that a detached reader can still
// write into it after this returns.
MediaPixelSize MediaInfoLibrary::ReadSize(const std::string& utf8Path, bool photo) {
    if (Bind() != 0) {
        return {};
    }
    // MediaInfo may take its time over a file it cannot make sense of (or a read may hang on a
    // slow device); the caller, often the window, waits only so long. A read given up keeps running
    // on its own handle and ends by itself; this object is never destroyed while one runs (the
    // process-wide binding never is).
    struct Pending {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        MediaPixelSize size;
    };
    auto pending = std::make_shared<Pending>();
    // The path is captured by value because a detached reader may outlive the caller's string.
    std::thread reader([this, pending, utf8Path, photo] {
        MediaPixelSize size = ReadSizeNow(utf8Path, photo);
        std::lock_guard<std::mutex> lock(pending->mutex);
        pending->size = std::move(size);
        pending->done = true;
        pending->finished.notify_all();
    });
    std::unique_lock<std::mutex> lock(pending->mutex);
    if (!pending->finished.wait_for(lock, readLimit_, [&] { return pending->done; })) {
        lock.unlock();
        reader.detach();
        MediaPixelSize none;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", double(readLimit_.count()) / 1000.0);
        none.damage = std::string("reading it took longer than ") + seconds +
                      " s (the file may be damaged, or its device does not answer)";
        orbi::base::Log::printf(orbi::base::LogCategory::kEngine, orbi::base::LogLevel::Warning,
                                "MediaInfo gave up on %s: %s", utf8Path.c_str(), none.damage.c_str());
        return none;
    }
    MediaPixelSize size = std::move(pending->size);
    lock.unlock();
    reader.join();
    return size;
}

// Every handle made here is closed and deleted before returning. A failed open leaves Get with
// empty text, which ParseDecimal turns into 0.
MediaPixelSize MediaInfoLibrary::ReadSizeNow(const std::string& utf8Path, bool photo) {
    MediaPixelSize size;
    void* handle = CreateObject();
    if (!handle) {
        return size;
    }
    (void)Open(handle, utf8Path, size.damage); // an unreadable file simply has no stream to report
    const MediaStreamKind kind = photo ? MediaStreamKind::Image : MediaStreamKind::Video;
    size.width = ParseDecimal(Get(handle, kind, "Width"));
    size.height = ParseDecimal(Get(handle, kind, "Height"));
    if (!photo) {
        size.matrixCoefficients = Get(handle, kind, "matrix_coefficients");
        size.colourRange = Get(handle, kind, "colour_range");
    }
    Close(handle);
    DeleteObject(handle);
    return size;
}

// Reads only the leading digits: "1920 pixels" gives 1920, while "" or "-5" gives 0. Values above
// INT_MAX are clamped to INT_MAX.
int MediaInfoLibrary::ParseDecimal(const std::string& text) {
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10 + (c - '0');
        if (value > INT_MAX) {
            return INT_MAX;
        }
    }
    return static_cast<int>(value);
}

// Splits only at the first colon, so a value such as "00:01:02" stays whole. A value left empty
// after trimming becomes "name:". Blank lines are skipped, and text after the last '\n' is not
// kept.
std::vector<std::string> MediaInfoLibrary::SplitReport(const std::string& report) {
    std::vector<std::string> lines;
    if (report == kFallbackText) {
        // The missing-library answer has no line break but is still shown, as one line.
        lines.emplace_back(report);
        return lines;
    }
    const auto trim = [](const std::string& text, size_t from, size_t to) {
        while (from < to && (text[from] == ' ' || text[from] == '\t' || text[from] == '\r')) {
            ++from;
        }
        while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t' || text[to - 1] == '\r')) {
            --to;
        }
        return text.substr(from, to - from);
    };
    size_t start = 0;
    for (size_t nl = report.find('\n'); nl != std::string::npos; nl = report.find('\n', start)) {
        // "Complete name                  : my pano.mp4": the padding that aligns the colons goes,
        // the spaces inside the name and the value stay.
        const size_t colon = report.find(':', start);
        std::string piece;
        if (colon != std::string::npos && colon < nl) {
            const std::string name = trim(report, start, colon);
            const std::string value = trim(report, colon + 1, nl);
            piece = value.empty() ? name + ":" : name + ": " + value;
        } else {
            piece = trim(report, start, nl);
        }
        if (!piece.empty()) {
            lines.push_back(std::move(piece));
        }
        start = nl + 1;
    }
    return lines;
}
