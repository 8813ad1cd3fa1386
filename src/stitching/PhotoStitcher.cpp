#include "stitching/PhotoStitcher.h"

#include "calibration/CalibrationReaders.h"
#include "calibration/CalibrationRecord.h"
#include "calibration/CarrierReaders.h"
#include "calibration/RegularFile.h"
#include "stitching/DoubleFisheyeHeadStart.h"
#include "stitching/DoubleFisheyeRows.h"
#include "stitching/LargeBuffer.h"
#include "stitching/NewFileWriter.h"
#include "stitching/PhotoTableCache.h"
#include "stitching/RemapGeometry.h"
#include "stitching/jpeg/JpegCodes.h"
#include "stitching/jpeg/JpegDecoder.h"
#include "stitching/jpeg/JpegEncoder.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace orbi {

namespace {

constexpr int kDecodeStripRows = 16;
// Beyond any camera: a few bytes of header must not make the process claim gigabytes.
constexpr int64_t kMaxInputPixels = int64_t{1} << 28;
constexpr int kMaxWidth = 32768;

// Fills the caller's reason (when wanted) and passes the code through.
int Fail(std::string* reason, int code, const std::string& text) {
    if (reason != nullptr) {
        *reason = text;
    }
    return code;
}

bool ReadFully(int fd, uint64_t offset, uint8_t* out, size_t n) {
    while (n > 0) {
        const ssize_t got = ::pread(fd, out, n, static_cast<off_t>(offset));
        if (got <= 0) {
            return false;
        }
        out += got;
        offset += static_cast<uint64_t>(got);
        n -= static_cast<size_t>(got);
    }
    return true;
}

// How many bytes of a JPEG file the stitcher can need: the segments up to the frame header, then at
// most what the frame's pixels can take when coded (a few bytes per pixel even at the highest
// quality), then room for the end. 0 when the file does not start like a JPEG. Reading only this
// much keeps a huge file with a small picture (or no picture at all) from being loaded whole.
uint64_t JpegBytesNeeded(int fd, uint64_t fileSize) {
    uint8_t b[9];
    if (fileSize < 4 || !ReadFully(fd, 0, b, 2) || b[0] != 0xFF || b[1] != 0xD8) {
        return 0;
    }
    uint64_t pos = 2;
    for (int segments = 0; segments < 4096 && pos + 4 <= fileSize; ++segments) {
        if (!ReadFully(fd, pos, b, 2) || b[0] != 0xFF) {
            break;
        }
        if (b[1] == 0xFF) {
            ++pos; // fill byte
            continue;
        }
        const uint8_t marker = b[1];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        if (!ReadFully(fd, pos + 2, b, 2)) {
            break;
        }
        const uint64_t length = (uint64_t{b[0]} << 8) | b[1];
        const bool frameHeader =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameHeader && length >= 8 && ReadFully(fd, pos + 4, b, 5)) {
            const uint64_t h = (uint64_t{b[1]} << 8) | b[2];
            const uint64_t w = (uint64_t{b[3]} << 8) | b[4];
            return pos + 1024 * 1024 + 8 * std::max<uint64_t>(w * h, 1);
        }
        if (marker == 0xDA || marker == 0xD9 || length < 2) {
            break;
        }
        pos += 2 + length;
    }
    // No frame header where one belongs: enough for the decoder to say what is wrong.
    return pos + 1024 * 1024;
}

// The input file, or as much of it as a JPEG of its picture size can use, into the first *length
// bytes of `out` (grown when smaller); 1001 when it cannot be opened or read (a directory, a FIFO or
// a device is refused without blocking).
int ReadInput(const std::string& path, UninitialisedVector<uint8_t>& out, size_t* length,
              std::string* reason) {
    RegularFile file;
    std::string why;
    if (file.Open(path, &why) != RegularFile::Status::Ok) {
        return Fail(reason, kStitchCannotOpenInput, why);
    }
    const uint64_t needed = JpegBytesNeeded(file.Fd(), file.Size());
    if (needed == 0) {
        return Fail(reason, kStitchNoCalibration, path + " is not a JPEG photo");
    }
    const uint64_t size = std::min(file.Size(), needed);
    if (size > SIZE_MAX) {
        return Fail(reason, kStitchNoMemoryOrOutput, "not enough memory to read " + path);
    }
    if (out.size() < size) {
        try {
            UninitialisedVector<uint8_t>().swap(out);
            ReserveLarge(out, static_cast<size_t>(size));
            out.resize(static_cast<size_t>(size));
        } catch (const std::bad_alloc&) {
            UninitialisedVector<uint8_t>().swap(out);
            return Fail(reason, kStitchNoMemoryOrOutput, "not enough memory to read " + path);
        }
    }
    *length = static_cast<size_t>(size);
    if (size > 0 && !ReadFully(file.Fd(), 0, out.data(), static_cast<size_t>(size))) {
        return Fail(reason, kStitchCannotOpenInput, "cannot read " + path + ": " + std::strerror(errno));
    }
    return kStitchOk;
}

// What a codec failure means, for the cases where the codec itself gave no text.
std::string CodecText(int code, const std::string& codecText) {
    if (!codecText.empty()) {
        return codecText;
    }
    switch (code) {
    case kJpegUnsupported:
        return "this kind of JPEG cannot be stitched (CMYK or other four-colour, RGB-coded, arithmetic or "
               "lossless pictures are not taken by cameras of this kind)";
    case kJpegCorrupt:
        return "the picture data is damaged or cut short";
    case kJpegNoMemory:
        return "not enough memory";
    default:
        return "the JPEG codec failed (code " + std::to_string(code) + ")";
    }
}

struct Calibration {
    int cameraType = 0;
    std::vector<uint8_t> lensBlock;
};

// Camera type (tag 5), serial (tag 3, shorter than 37 bytes) and lens block (tag 7) of the
// record carried in the photo's Exif segment.
int ReadCalibration(const uint8_t* file, size_t fileSize, Calibration& cal, std::string* reason) {
    auto refuse = [reason](const std::string& why) {
        return Fail(reason, kStitchNoCalibration,
                    "the photo carries no usable lens calibration (" + why + ")");
    };
    SpecInfo payload;
    if (ReadJpegExifFromMemory(file, fileSize, payload) != kCarrierOk || payload.lSize <= 0) {
        return refuse("no calibration segment");
    }
    DecodedRecord decoded;
    if (ObtainRecord(payload.bytes.data(), payload.bytes.size(), decoded) != 0 ||
        decoded.record.stored == 0) {
        return refuse("the calibration record cannot be read");
    }
    // The same test as the probe, the player and the video stitcher.
    const TlvEntry* lens = nullptr;
    const int code = CheckCalibrationRecord(decoded.record, cal.cameraType, lens);
    if (code == kCalibNoCameraType || code == kCalibBadCameraType) {
        return refuse("no camera type of a fisheye camera");
    }
    if (code != kCalibOk) {
        return refuse("no lens block of the expected size");
    }
    cal.lensBlock.assign(lens->value, lens->value + lens->length);
    return kStitchOk;
}

// Planar 4:2:0 picture with even sizes in a reused buffer of the workspace. Not cleared: every
// sample is written before it is read (ClearPadding covers the column and row an odd-sized picture
// leaves unwritten), so its pages are touched by the writer alone.
struct PlanarBuffer {
    int width = 0;
    int height = 0;
    uint8_t* data = nullptr;

    // Points at `store`, grown (not cleared) when smaller than the picture; a new store asks for huge
    // pages, so that its first touch costs a few page faults instead of thousands.
    bool Allocate(int w, int h, UninitialisedVector<uint8_t>& store) {
        width = w;
        height = h;
        const size_t luma = static_cast<size_t>(w) * h;
        const size_t chroma = static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
        const size_t size = luma + 2 * chroma;
        if (store.size() < size) {
            try {
                UninitialisedVector<uint8_t>().swap(store);
                ReserveLarge(store, size);
                store.resize(size);
            } catch (const std::bad_alloc&) {
                UninitialisedVector<uint8_t>().swap(store);
                return false;
            }
        }
        data = store.data();
        return true;
    }
    // Zeroes luma column `fromColumn` onwards and rows `fromRow` onwards, and the chroma under them.
    void ClearPadding(int fromColumn, int fromRow) {
        const int cw = CStride(), ch = (height + 1) / 2;
        uint8_t* planes[3] = {data, Cb(), Cr()};
        const int widths[3] = {width, cw, cw}, heights[3] = {height, ch, ch};
        const int cols[3] = {fromColumn, (fromColumn + 1) / 2, (fromColumn + 1) / 2};
        const int rows[3] = {fromRow, (fromRow + 1) / 2, (fromRow + 1) / 2};
        for (int p = 0; p < 3; ++p) {
            for (int r = 0; r < heights[p]; ++r) {
                uint8_t* row = planes[p] + static_cast<size_t>(r) * widths[p];
                const int from = r >= rows[p] ? 0 : cols[p];
                std::memset(row + from, 0, static_cast<size_t>(widths[p] - std::min(from, widths[p])));
            }
        }
    }
    uint8_t* Cb() { return data + static_cast<size_t>(width) * height; }
    uint8_t* Cr() { return Cb() + static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2); }
    int CStride() const { return (width + 1) / 2; }
    PlanarView View(int viewHeight) {
        return PlanarView{data, Cb(), Cr(), width, CStride(), CStride(), width, viewHeight};
    }
    ConstPlanarView ConstView(int viewHeight) {
        return ConstPlanarView{data, Cb(), Cr(), width, CStride(), CStride(), width, viewHeight};
    }
};

// The lens tables of a photo, fetched from the cache (built there on a miss) on a helper thread
// while the calling thread decodes; Wait() joins it. Without a thread the work runs in Wait().
class TableFetch {
public:
    TableFetch(int cameraType, const SingleFisheyeLens& single, const DoubleFisheyeLens& dual, int srcWidth,
               int srcHeight, int outWidth, int outHeight, int rotation, int threads)
        : job_([this, cameraType, single, dual, srcWidth, srcHeight, outWidth, outHeight, rotation, threads] {
              PhotoTableCache& cache = PhotoTableCache::Instance();
              status_ = cameraType == 1 ? cache.Single(single, srcWidth, srcHeight, outWidth, outHeight,
                                                       rotation, threads, &single_)
                                        : cache.Double(dual, srcWidth, srcHeight, outWidth, outHeight,
                                                       rotation, threads, &double_);
          }) {
        try {
            thread_ = std::thread(job_);
        } catch (const std::system_error&) {
        }
    }
    ~TableFetch() { Wait(); }
    TableFetch(const TableFetch&) = delete;
    TableFetch& operator=(const TableFetch&) = delete;

    RemapStatus Wait() {
        if (thread_.joinable()) {
            thread_.join();
        } else if (job_) {
            job_();
        }
        job_ = nullptr;
        return status_;
    }
    const FixedRemapTable& Single() const { return *single_; }
    const DoubleFisheyeTables& Double() const { return *double_; }

private:
    std::function<void()> job_;
    std::thread thread_;
    RemapStatus status_ = RemapStatus::NoMemory;
    std::shared_ptr<const FixedRemapTable> single_;
    std::shared_ptr<const DoubleFisheyeTables> double_;
};

// The panorama rows a remap has finished, from the top, handed from the remap's threads to the
// encoder's.
class FinishedRows {
public:
    void Publish(int rows) {
        const std::lock_guard<std::mutex> hold(lock_);
        rows_ = std::max(rows_, rows);
        changed_.notify_all();
    }
    void End(RemapStatus status) {
        const std::lock_guard<std::mutex> hold(lock_);
        status_ = status;
        ended_ = true;
        changed_.notify_all();
    }
    // Blocks until `rows` rows are final (true) or the remap ended without them (false).
    bool WaitFor(int rows) {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [&] { return rows_ >= rows || ended_; });
        return rows_ >= rows && (!ended_ || status_ == RemapStatus::Ok);
    }
    RemapStatus Status() {
        const std::lock_guard<std::mutex> hold(lock_);
        return status_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int rows_ = 0;
    bool ended_ = false;
    RemapStatus status_ = RemapStatus::Ok;
};

// Runs remap(rowsReady) on a helper thread while this thread encodes each strip of the panorama as
// soon as the remap reports its rows final: true, with the remap's status and the encoder's code.
// Without a second thread (asked for one, or none can be started) it only remaps (rowsReady empty)
// and returns false: the caller encodes afterwards.
template <typename Remap>
bool RemapWhileEncoding(Remap&& remap, JpegEncoder& encoder, const ConstPlanarView& image, int threads,
                        RemapStatus* status, int* code) {
    FinishedRows rows;
    std::thread remapper;
    if (threads != 1) {
        try {
            remapper = std::thread([&] { rows.End(remap([&rows](int n) { rows.Publish(n); })); });
        } catch (const std::system_error&) {
        }
    }
    if (!remapper.joinable()) {
        *status = remap(std::function<void(int)>());
        return false;
    }
    *code = encoder.Encode(image, [&rows](int n) { return rows.WaitFor(n); });
    remapper.join();
    *status = rows.Status();
    return true;
}

int RemapCode(RemapStatus status, std::string* reason) {
    return Fail(reason, status == RemapStatus::NoMemory ? kStitchNoMemoryOrOutput : kStitchNoCalibration,
                std::string("cannot remap the photo: ") + RemapStatusText(status));
}

} // namespace

int StitchQualityForIndex(int qualityIndex) {
    return qualityIndex == 0 ? 90 : (qualityIndex == 1 ? 99 : 100);
}

int StitchPhoto(const std::string& input, const std::string& output, const StitchPhotoOptions& options,
                std::string* reason) {
    const int rotation = options.rotation;
    if (input.empty() || output.empty() ||
        (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270)) {
        return Fail(reason, kJpegInvalidArgument,
                    input.empty() || output.empty() ? "no input or output path"
                                                    : "the rotation must be 0, 90, 180 or 270");
    }
    {
        // Fail before any work when the output name is taken; the final move re-checks it.
        struct stat st;
        if (::lstat(output.c_str(), &st) == 0) {
            return Fail(reason, kStitchNoMemoryOrOutput, "the output file already exists: " + output);
        }
    }

    // Buffers of the last stitch are reused; they go back for the next photo however this one ends.
    struct WorkspaceLoan {
        bool keep;
        std::unique_ptr<PhotoTableCache::Workspace> space =
            keep ? PhotoTableCache::Instance().TakeWorkspace()
                 : std::unique_ptr<PhotoTableCache::Workspace>(new (std::nothrow) PhotoTableCache::Workspace);
        ~WorkspaceLoan() {
            if (keep) {
                PhotoTableCache::Instance().ReturnWorkspace(std::move(space));
            }
        }
    } loan{options.reuseTables};
    if (!loan.space) {
        return Fail(reason, kStitchNoMemoryOrOutput, "not enough memory for the decoded photo");
    }
    PhotoTableCache::Workspace& space = *loan.space;

    size_t fileSize = 0;
    int rc = ReadInput(input, space.file, &fileSize, reason);
    if (rc != kStitchOk) {
        return rc;
    }
    Calibration cal;
    rc = ReadCalibration(space.file.data(), fileSize, cal, reason);
    if (rc != kStitchOk) {
        return rc;
    }

    JpegDecoder decoder;
    rc = decoder.Open(space.file.data(), fileSize);
    if (rc != kJpegOk) {
        return Fail(reason, rc, "cannot decode " + input + ": " + CodecText(rc, decoder.LastErrorText()));
    }
    const int w = decoder.OutputWidth(), h = decoder.OutputHeight();
    if (w > kMaxWidth || static_cast<int64_t>(w) * h > kMaxInputPixels) {
        return Fail(reason, kStitchNoMemoryOrOutput,
                    "the photo is too large to stitch (" + std::to_string(w) + "x" + std::to_string(h) + ")");
    }
    const int W = (w + 1) & ~1, H = (h + 1) & ~1;
    const int outW = W, outH = W / 2;

    // Geometry checks before the expensive work.
    SingleFisheyeLens single;
    DoubleFisheyeLens dual;
    if (cal.cameraType == 1) {
        if (ParseSingleFisheyeLens(cal.lensBlock.data(), cal.lensBlock.size(), &single) != RemapStatus::Ok) {
            return Fail(reason, kStitchNoCalibration,
                        "the photo carries no usable lens calibration (lens circle values are unusable)");
        }
    } else {
        if (w != 2 * h) {
            return Fail(reason, kStitchNoCalibration,
                        "a double-fisheye photo must be exactly twice as wide as high (this one is " +
                            std::to_string(w) + "x" + std::to_string(h) + ")");
        }
        if (ParseDoubleFisheyeLens(cal.lensBlock.data(), cal.lensBlock.size(), &dual) != RemapStatus::Ok) {
            float fov = 0;
            std::memcpy(&fov, cal.lensBlock.data() + 0x0C, sizeof fov);
            return Fail(
                reason, kStitchNoCalibration,
                !(fov > 180.0f)
                    ? "the lens field of view is 180 degrees or less, so the two lenses do not overlap"
                    : "the photo carries no usable lens calibration (lens values are unusable)");
        }
    }

    // A camera's photos share their tables: they come from the cache, or are built on the other core
    // while this one decodes. A single-fisheye lens with its axis up or down needs no table: a row is
    // one lens radius and a multiply-add per pixel, cheaper to compute in bands next to the resampling
    // than to read back from a table of 8 bytes per pixel.
    // A two-lens camera's photo whose tables are not whole yet (or one stitched alone) is remapped in
    // one pass that builds the table rows band by band, the first bands on the other core while this
    // one decodes (what it keeps of them: below).
    const bool tableWorthKeeping = cal.cameraType != 1 || rotation == 90 || rotation == 270;
    const bool onePass = cal.cameraType == 2 &&
                         (!options.reuseTables ||
                          !PhotoTableCache::Instance().HoldsDouble(dual, W, W / 2, outW, outH, rotation));
    std::unique_ptr<TableFetch> tables;
    if (options.reuseTables && tableWorthKeeping && !onePass) {
        const int srcHeight = cal.cameraType == 1 ? H : W / 2;
        tables = std::make_unique<TableFetch>(cal.cameraType, single, dual, W, srcHeight, outW, outH,
                                              rotation, options.threads);
    }
    // The camera's kept tables, filling over its first photos: this photo reads their filled bands
    // and, when no other stitch is extending them, adds the bands its head start builds (it builds
    // them somewhere in any case) and, from the camera's second photo on, every band it builds (the
    // next photo then reads whole tables). Writing whole tables at once would cost a first photo
    // about a tenth more (fresh memory) than one stitched alone; spread this way no photo costs
    // more, and a batch's total stays within a few milliseconds.
    struct KeptTables {
        const DoubleFisheyeLens& lens;
        int W, outW, outH, rotation;
        PhotoTableCache::DoubleClaim claim;
        int filledAfter = -1; // set when the remap succeeded
        ~KeptTables() {
            if (claim.owner && claim.tables) {
                const int bands = detail::DoubleFisheyeBandCount(claim.tables->mapHeight);
                PhotoTableCache::Instance().PublishDouble(
                    lens, W, W / 2, outW, outH, rotation, std::move(claim.tables),
                    filledAfter >= 0 ? filledAfter : claim.filled, bands);
            }
        }
    } kept{dual, W, outW, outH, rotation, {}};
    bool fillKept = false;
    if (onePass && options.reuseTables) {
        kept.claim = PhotoTableCache::Instance().ClaimDouble(dual, W, W / 2, outW, outH, rotation);
        const bool seenBefore = kept.claim.tables != nullptr;
        if (kept.claim.owner && !kept.claim.tables) {
            try {
                kept.claim.tables = std::make_shared<DoubleFisheyeTables>();
            } catch (const std::bad_alloc&) {
                kept.claim.owner = false; // nothing kept: the next photo builds its own
            }
        }
        fillKept = kept.claim.owner && seenBefore;
    }
    std::unique_ptr<DoubleFisheyeHeadStart> headStart;
    if (onePass && options.threads != 1) {
        headStart = std::make_unique<DoubleFisheyeHeadStart>(
            dual, W, W / 2, outW, outH, rotation, kept.claim.owner ? kept.claim.tables.get() : nullptr,
            kept.claim.owner ? kept.claim.filled : 0);
    }

    PlanarBuffer in;
    if (!in.Allocate(W, H, space.input)) {
        return Fail(reason, kStitchNoMemoryOrOutput, "not enough memory for the decoded photo");
    }
    if (W != w || H != h) {
        in.ClearPadding(w, h);
    }
    // Strips of 16 rows straight into the planes.
    int row = 0;
    for (int remaining = h; remaining > 0;) {
        int n = remaining < kDecodeStripRows ? remaining : kDecodeStripRows;
        rc = decoder.DecodeRows(
            in.data + static_cast<size_t>(row) * W, in.Cb() + static_cast<size_t>(row / 2) * in.CStride(),
            in.Cr() + static_cast<size_t>(row / 2) * in.CStride(), W, in.CStride(), in.CStride(), &n);
        if (rc != kJpegOk || n <= 0) {
            return Fail(reason, rc != kJpegOk ? rc : kJpegCorrupt,
                        "cannot decode " + input + ": " +
                            CodecText(rc != kJpegOk ? rc : kJpegCorrupt, decoder.LastErrorText()));
        }
        row += n;
        remaining -= n;
    }
    const std::vector<uint8_t> app1 = decoder.App1Payload();
    const bool hasApp1 = decoder.HasApp1();

    PlanarBuffer out;
    if (!out.Allocate(outW, outH, space.output)) {
        return Fail(reason, kStitchNoMemoryOrOutput, "not enough memory for the panorama");
    }
    // The encoder is set up first: a lone two-lens photo is encoded strip by strip while its lower
    // rows are still being remapped. Its file goes into a buffer kept with the workspace, sized for a
    // typical photo of this size or the largest one so far, instead of memory the encoder would grow
    // (and copy) in steps.
    JpegEncoder encoder;
    {
        const size_t want = std::max(space.encoded.size(), static_cast<size_t>(outW) * outH / 2);
        if (space.encoded.size() < want) {
            try {
                UninitialisedVector<uint8_t>().swap(space.encoded);
                ReserveLarge(space.encoded, want);
                space.encoded.resize(want);
            } catch (const std::bad_alloc&) {
                UninitialisedVector<uint8_t>().swap(space.encoded); // the encoder grows its own
            }
        }
        if (!space.encoded.empty()) {
            encoder.SetOutputBuffer(space.encoded.data(), space.encoded.size());
        }
    }
    rc = encoder.Begin(outW, outH);
    if (rc == kJpegOk) {
        rc = encoder.SetQuality(StitchQualityForIndex(options.qualityIndex));
    }
    encoder.SetFastDct(true);
    if (rc == kJpegOk && hasApp1) {
        rc = encoder.SetExifPayload(app1.data(), app1.size());
    }
    if (cal.cameraType == 1) {
        // One lens sees only part of the sphere: the panorama says which part holds picture.
        CoveredRect covered;
        const RemapStatus coveredStatus =
            SingleFisheyeCoveredRect(single, W, H, outW, outH, rotation, &covered);
        if (coveredStatus != RemapStatus::Ok) {
            return RemapCode(coveredStatus, reason);
        }
        encoder.SetPanoramaValidRect({covered.left, covered.top, covered.width, covered.height});
    }
    if (rc != kJpegOk) {
        return Fail(reason, rc, "cannot encode the panorama: " + CodecText(rc, encoder.LastErrorText()));
    }

    RemapStatus st = RemapStatus::Ok;
    bool encoded = false;
    if (tables) {
        st = tables->Wait();
        if (st == RemapStatus::Ok && cal.cameraType == 1) {
            st = RemapSingleFisheye(tables->Single(), in.ConstView(H), out.View(outH), options.threads);
        } else if (st == RemapStatus::Ok) {
            const DoubleFisheyeTables& t = tables->Double();
            encoded = RemapWhileEncoding(
                [&](const std::function<void(int)>& rowsReady) {
                    return RemapDoubleFisheye(t, in.ConstView(W / 2), out.View(outH), &space.scratch,
                                              options.threads, rowsReady);
                },
                encoder, out.ConstView(outH), options.threads, &st, &rc);
        }
    } else if (cal.cameraType == 1) {
        st = RemapSingleFisheyeDirect(single, in.ConstView(H), out.View(outH), rotation, options.threads);
    } else {
        // The tables are built in bands and used at once: the photo never needs them whole.
        encoded = RemapWhileEncoding(
            [&](const std::function<void(int)>& rowsReady) {
                DoubleFisheyeDirectExtras extras;
                extras.headStart = headStart.get();
                // Another stitch's tables are only read once some bands are filled: until then
                // their owner may still be allocating them.
                extras.kept = kept.claim.owner || kept.claim.filled > 0 ? kept.claim.tables.get() : nullptr;
                extras.keptBands = kept.claim.filled;
                extras.fillKept = fillKept;
                extras.keptBandsOut = &kept.filledAfter;
                extras.rowsReady = rowsReady;
                return RemapDoubleFisheyeDirect(dual, in.ConstView(W / 2), out.View(outH), rotation,
                                                &space.scratch, options.threads, extras);
            },
            encoder, out.ConstView(outH), options.threads, &st, &rc);
    }
    if (st != RemapStatus::Ok) {
        return RemapCode(st, reason);
    }
    if (!encoded) {
        rc = encoder.Encode(out.ConstView(outH));
    }
    if (rc == kJpegOk) {
        rc = encoder.Finish();
    }
    if (rc != kJpegOk) {
        return Fail(reason, rc, "cannot encode the panorama: " + CodecText(rc, encoder.LastErrorText()));
    }
    std::string why;
    if (WriteNewFile(output, encoder.OutputData(), encoder.OutputSize(), &why) != NewFileResult::Ok) {
        return Fail(reason, kStitchNoMemoryOrOutput, why);
    }
    if (encoder.OutputData() != space.encoded.data()) {
        // The file outgrew the buffer: the next photo starts with room for this one and a quarter.
        try {
            UninitialisedVector<uint8_t>().swap(space.encoded);
            ReserveLarge(space.encoded, encoder.OutputSize() + encoder.OutputSize() / 4);
            space.encoded.resize(encoder.OutputSize() + encoder.OutputSize() / 4);
        } catch (const std::bad_alloc&) {
            UninitialisedVector<uint8_t>().swap(space.encoded);
        }
    }
    return kStitchOk;
}

namespace {
thread_local std::string tLastError;
}

int stitch_photo(const char* input, const char* output, int rotation, int /*reserved*/, int qualityIndex) {
    tLastError.clear();
    StitchPhotoOptions options;
    options.rotation = rotation;
    options.qualityIndex = qualityIndex;
    return StitchPhoto(input != nullptr ? input : "", output != nullptr ? output : "", options, &tLastError);
}

const std::string& StitchPhotoLastError() {
    return tLastError;
}

} // namespace orbi
