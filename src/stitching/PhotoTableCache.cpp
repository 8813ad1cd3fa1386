/*
 * Keeps one lens-table entry per process, keyed by camera type, sizes, rotation and the lens
 * bytes, plus one lent-out workspace, all behind a single mutex. Single() and Double() look up or
 * build whole tables, with the build done outside the lock. A two-lens camera's tables can also
 * grow over several photos: ClaimDouble hands out the entry and at most one owner, who extends it
 * and returns it through PublishDouble, which clears the claim. Storing either kind of table drops
 * the other, so a single-lens entry and a double-lens entry never coexist.
 */
#include "stitching/PhotoTableCache.h"

#include "stitching/DoubleFisheyeRows.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace orbi {

PhotoTableCache& PhotoTableCache::Instance() {
    // A function-local static, so it is created on first use and its initialisation is
    // thread-safe.
    static PhotoTableCache cache;
    return cache;
}

std::vector<uint8_t> PhotoTableCache::Key(int cameraType, const void* lens, size_t lensSize, int srcWidth,
                                          int srcHeight, int outWidth, int outHeight, int rotation) {
    // The key is these six ints followed by the lens struct's bytes; with 4-byte ints a single
    // lens gives 24 + 12 = 36 bytes. Floats are compared bit for bit, not by value.
    const int numbers[6] = {cameraType, srcWidth, srcHeight, outWidth, outHeight, rotation};
    std::vector<uint8_t> key(sizeof numbers + lensSize);
    std::memcpy(key.data(), numbers, sizeof numbers);
    std::memcpy(key.data() + sizeof numbers, lens, lensSize);
    return key;
}

RemapStatus PhotoTableCache::Single(const SingleFisheyeLens& lens, int srcWidth, int srcHeight, int outWidth,
                                    int outHeight, int rotation, int threads,
                                    std::shared_ptr<const FixedRemapTable>* table) {
    // Reset first, so every early return leaves the caller without a table.
    table->reset();
    std::vector<uint8_t> key;
    try {
        key = Key(1, &lens, sizeof lens, srcWidth, srcHeight, outWidth, outHeight, rotation);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // A hit needs both a single table and an equal key; key_ may belong to a double entry,
            // but then single_ is null.
            if (single_ && key_ == key) {
                *table = single_;
                return RemapStatus::Ok;
            }
        }
        // The build runs without the lock, so other stitches are not blocked. Two stitches that
        // miss at once both build, and whichever stores last wins.
        auto built = std::make_shared<FixedRemapTable>();
        const RemapStatus st = BuildSingleFisheyeTable(lens, srcWidth, srcHeight, outWidth, outHeight,
                                                       rotation, built.get(), threads);
        if (st != RemapStatus::Ok) {
            return st;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        key_ = std::move(key);
        // Only one entry is kept, so any double-lens tables and their claim are dropped here.
        double_.reset();
        doubleClaimed_ = false;
        single_ = built;
        *table = std::move(built);
    } catch (const std::bad_alloc&) {
        return RemapStatus::NoMemory;
    }
    return RemapStatus::Ok;
}

RemapStatus PhotoTableCache::Double(const DoubleFisheyeLens& lens, int srcWidth, int srcHeight, int outWidth,
                                    int outHeight, int rotation, int threads,
                                    std::shared_ptr<const DoubleFisheyeTables>* tables) {
    tables->reset();
    std::vector<uint8_t> key;
    try {
        key = Key(2, &lens, sizeof lens, srcWidth, srcHeight, outWidth, outHeight, rotation);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // A partly filled double entry is not served; the caller builds the whole set itself
            // and replaces it.
            if (double_ && doubleWhole_ && key_ == key) {
                *tables = double_;
                return RemapStatus::Ok;
            }
        }
        auto built = std::make_shared<DoubleFisheyeTables>();
        const RemapStatus st = BuildDoubleFisheyeTables(lens, srcWidth, srcHeight, outWidth, outHeight,
                                                        rotation, built.get(), threads);
        if (st != RemapStatus::Ok) {
            return st;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        key_ = std::move(key);
        single_.reset();
        double_ = built;
        // The fresh set is marked whole, with the band count derived from its map height.
        doubleFilled_ = detail::DoubleFisheyeBandCount(built->mapHeight);
        doubleWhole_ = true;
        doubleClaimed_ = false;
        *tables = std::move(built);
    } catch (const std::bad_alloc&) {
        return RemapStatus::NoMemory;
    }
    return RemapStatus::Ok;
}

PhotoTableCache::DoubleClaim PhotoTableCache::ClaimDouble(const DoubleFisheyeLens& lens, int srcWidth,
                                                          int srcHeight, int outWidth, int outHeight,
                                                          int rotation) {
    DoubleClaim claim;
    try {
        const std::vector<uint8_t> key =
            Key(2, &lens, sizeof lens, srcWidth, srcHeight, outWidth, outHeight, rotation);
        std::lock_guard<std::mutex> lock(mutex_);
        // Without a matching entry, the caller becomes owner of a set it allocates and publishes
        // later. The claim flag is not set here, because there is nothing yet to claim.
        if (!double_ || key_ != key) {
            claim.owner = true; // a new entry, once published
            return claim;
        }
        claim.tables = double_;
        claim.filled = doubleFilled_;
        // A stitch becomes owner only when the set is incomplete and nobody else is extending it.
        // Later callers get the same tables but may read only the first `filled` bands.
        claim.owner = !doubleWhole_ && !doubleClaimed_;
        doubleClaimed_ = doubleClaimed_ || claim.owner;
    } catch (const std::bad_alloc&) {
        // On allocation failure the caller gets no tables and no ownership.
        claim = DoubleClaim{};
    }
    return claim;
}

void PhotoTableCache::PublishDouble(const DoubleFisheyeLens& lens, int srcWidth, int srcHeight, int outWidth,
                                    int outHeight, int rotation, std::shared_ptr<DoubleFisheyeTables> tables,
                                    int filled, int bands) {
    try {
        std::vector<uint8_t> key =
            Key(2, &lens, sizeof lens, srcWidth, srcHeight, outWidth, outHeight, rotation);
        std::lock_guard<std::mutex> lock(mutex_);
        const bool sameKey = double_ && key_ == key;
        // This is the owner returning the set it was given. Filled never goes down, the set
        // becomes whole once filled reaches `bands`, and the claim is released.
        if (sameKey && double_ == tables) {
            doubleFilled_ = std::max(doubleFilled_, filled);
            doubleWhole_ = doubleWhole_ || (bands > 0 && doubleFilled_ >= bands);
            doubleClaimed_ = false;
            return;
        }
        // A null set never replaces anything. For the same key, a different set replaces the kept
        // one only if it has more bands.
        if (!tables || (sameKey && doubleFilled_ >= filled)) {
            return; // a set for this key with as many bands is kept already
        }
        key_ = std::move(key);
        // Replacing drops any single-lens table too, keeping the one-entry rule.
        single_.reset();
        double_ = std::move(tables);
        doubleFilled_ = filled;
        doubleWhole_ = bands > 0 && filled >= bands;
        doubleClaimed_ = false;
    } catch (const std::bad_alloc&) {
        // Not kept: the next photo builds its own.
    }
}

std::unique_ptr<PhotoTableCache::Workspace> PhotoTableCache::TakeWorkspace() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (workspace_) {
        return std::move(workspace_);
    }
    // This may return null on allocation failure; nothing is allocated under the mutex except this
    // empty struct.
    return std::unique_ptr<Workspace>(new (std::nothrow) Workspace);
}

void PhotoTableCache::ReturnWorkspace(std::unique_ptr<Workspace> workspace) {
    if (!workspace) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Size is judged by the input, output and lens-1 scratch buffers only. The smaller workspace
    // is freed when `workspace` goes out of scope, which happens after the lock is released.
    auto size = [](const Workspace& w) { return w.input.size() + w.output.size() + w.scratch.lens1.size(); };
    if (!workspace_ || size(*workspace) > size(*workspace_)) {
        workspace_ = std::move(workspace);
    }
}

void PhotoTableCache::Clear() {
    // Declared before the lock, so the old workspace is destroyed after the mutex is unlocked,
    // keeping a large free out of the critical section.
    std::unique_ptr<Workspace> released;
    std::lock_guard<std::mutex> lock(mutex_);
    key_.clear();
    single_.reset();
    double_.reset();
    doubleFilled_ = 0;
    doubleWhole_ = doubleClaimed_ = false;
    released = std::move(workspace_);
}

bool PhotoTableCache::HoldsSingle(const SingleFisheyeLens& lens, int srcWidth, int srcHeight, int outWidth,
                                  int outHeight, int rotation) {
    const std::vector<uint8_t> key =
        Key(1, &lens, sizeof lens, srcWidth, srcHeight, outWidth, outHeight, rotation);
    std::lock_guard<std::mutex> lock(mutex_);
    return single_ && key_ == key;
}

bool PhotoTableCache::HoldsDouble(const DoubleFisheyeLens& lens, int srcWidth, int srcHeight, int outWidth,
                                  int outHeight, int rotation) {
    const std::vector<uint8_t> key =
        Key(2, &lens, sizeof lens, srcWidth, srcHeight, outWidth, outHeight, rotation);
    std::lock_guard<std::mutex> lock(mutex_);
    // Uses the same hit test as Double(), so a partly filled entry reports false.
    return double_ && doubleWhole_ && key_ == key;
}

} // namespace orbi
