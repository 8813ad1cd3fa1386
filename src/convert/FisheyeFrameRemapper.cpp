/*
 * Prepares and applies per-frame fisheye remaps: camera type 1 uses one fixed single-lens table,
 * and type 2 uses a DoubleFisheyeFrameMap built from the double-lens float tables. Prepare must
 * run first. It records the camera type and output size, and every later call checks each frame
 * against them. Remap spreads the output rows over a reused base::RowSplitter. RemapRows does one
 * row range on the caller's thread. RemapReference runs the library's float remaps, rebuilding the
 * double-lens tables that Prepare released.
 */
#include "convert/FisheyeFrameRemapper.h"

#include "base/Failure.h"

using orbi::base::Fail;

namespace orbi::convert {

void FisheyeFrameRemapper::OutputSize(int srcWidth, int /*srcHeight*/, int& outWidth, int& outHeight) {
    // The width is rounded down to a multiple of four and the height is half of it: a 3842-wide
    // source gives 3840 x 1920.
    outWidth = srcWidth & ~3;
    outHeight = outWidth / 2;
}

std::string FisheyeFrameRemapper::Prepare(int cameraType, const uint8_t* lensBlock, size_t lensSize,
                                          int srcWidth, int srcHeight, int outWidth, int outHeight,
                                          int rotation) {
    cameraType_ = cameraType;
    outWidth_ = outWidth;
    outHeight_ = outHeight;
    RemapStatus status;
    if (cameraType == 1) {
        SingleFisheyeLens lens;
        status = ParseSingleFisheyeLens(lensBlock, lensSize, &lens);
        if (status == RemapStatus::Ok)
            status =
                BuildSingleFisheyeTable(lens, srcWidth, srcHeight, outWidth, outHeight, rotation, &single_);
    } else if (cameraType == 2) {
        DoubleFisheyeLens lens;
        status = ParseDoubleFisheyeLens(lensBlock, lensSize, &lens);
        if (status == RemapStatus::Ok)
            status =
                BuildDoubleFisheyeTables(lens, srcWidth, srcHeight, outWidth, outHeight, rotation, &double_);
        if (status == RemapStatus::Ok) {
            // The frame map is built while double_ still holds the float tables it reads.
            std::string why = frameMap_.Build(double_);
            if (!why.empty())
                return "lens geometry: " + why;
            // The frame map holds everything a frame needs; the float tables (8 bytes per sample of
            // each lens image) would only add to the job's memory. RemapReference rebuilds them.
            lens_ = lens;
            rotation_ = rotation;
            // An empty lens1 is the signal RemapReference checks before rebuilding.
            double_.lens1 = MappedVector<float>();
            double_.lens2 = MappedVector<float>();
        }
    } else {
        // Any type other than 1 or 2 returns here, before status is read.
        return "unsupported camera type " + std::to_string(cameraType);
    }
    if (status != RemapStatus::Ok)
        return std::string("lens geometry: ") + RemapStatusText(status);
    return {};
}

bool FisheyeFrameRemapper::Remap(const ConstPlanarView& src, const PlanarView& dst, std::string& error) {
    if (cameraType_ == 2) {
        // The frame map's kernels read whole source windows without bounds checks, so any size
        // mismatch must stop here.
        if (src.width != double_.srcWidth || src.height != double_.srcHeight || dst.width != outWidth_ ||
            dst.height != outHeight_ || frameMap_.Empty()) {
            return Fail(error, "remapping a frame: frame sizes differ from the tables", false);
        }
        // The splitter is created on first use and reused for every later frame.
        if (!splitter_)
            splitter_ = std::make_unique<base::RowSplitter>();
        struct Ctx {
            const DoubleFisheyeFrameMap* map;
            const ConstPlanarView* src;
            const PlanarView* dst;
        } ctx{&frameMap_, &src, &dst};
        splitter_->Run(
            [](void* c, int b, int e) {
                auto* x = static_cast<Ctx*>(c);
                x->map->RemapRows(*x->src, *x->dst, b, e);
            },
            &ctx, outHeight_, 2);
        return true;
    }
    if (dst.width != outWidth_ || dst.height != outHeight_ || single_.height != outHeight_ ||
        outHeight_ <= 0) {
        return Fail(error, "remapping a frame: frame sizes differ from the tables", false);
    }
    if (!splitter_)
        splitter_ = std::make_unique<base::RowSplitter>();
    struct Ctx {
        const FixedRemapTable* table;
        const ConstPlanarView* src;
        const PlanarView* dst;
        RemapStatus status[2]; // the helper's rows (above), the caller's (ending at the last row)
    } ctx{&single_, &src, &dst, {RemapStatus::Ok, RemapStatus::Ok}};
    splitter_->Run(
        [](void* c, int begin, int end) {
            auto* x = static_cast<Ctx*>(c);
            // Each range writes its own slot, chosen by whether it ends at the last row: with a
            // height of 1920, a range ending at 1920 writes slot 1 and one ending earlier writes
            // slot 0.
            x->status[end == x->table->height ? 1 : 0] =
                RemapSingleFisheyeRows(*x->table, *x->src, *x->dst, begin, end);
        },
        &ctx, outHeight_, 2);
    // Both slots are checked, and the first failure is the one reported.
    for (RemapStatus st : ctx.status) {
        if (st != RemapStatus::Ok) {
            return Fail(error, std::string("remapping a frame: ") + RemapStatusText(st), false);
        }
    }
    return true;
}

bool FisheyeFrameRemapper::RemapRows(const ConstPlanarView& src, const PlanarView& dst, int rowBegin,
                                     int rowEnd, std::string& error) {
    // rowBegin must be even because each pair of luma rows shares one chroma row.
    if (dst.width != outWidth_ || dst.height != outHeight_ || rowBegin < 0 || (rowBegin & 1) != 0 ||
        rowEnd < rowBegin || rowEnd > outHeight_) {
        error = "remapping a frame: frame sizes differ from the tables";
        return false;
    }
    if (cameraType_ == 2) {
        if (src.width != double_.srcWidth || src.height != double_.srcHeight || frameMap_.Empty()) {
            error = "remapping a frame: frame sizes differ from the tables";
            return false;
        }
        frameMap_.RemapRows(src, dst, rowBegin, rowEnd);
        return true;
    }
    const RemapStatus st = RemapSingleFisheyeRows(single_, src, dst, rowBegin, rowEnd);
    if (st != RemapStatus::Ok) {
        error = std::string("remapping a frame: ") + RemapStatusText(st);
        return false;
    }
    return true;
}

bool FisheyeFrameRemapper::RemapReference(const ConstPlanarView& src, const PlanarView& dst,
                                          std::string& error) {
    // The float tables are rebuilt only the first time after Prepare released them; later calls
    // reuse them.
    if (cameraType_ == 2 && double_.lens1.empty()) {
        const RemapStatus built = BuildDoubleFisheyeTables(lens_, double_.srcWidth, double_.srcHeight,
                                                           outWidth_, outHeight_, rotation_, &double_);
        if (built != RemapStatus::Ok) {
            error = std::string("remapping a frame: ") + RemapStatusText(built);
            return false;
        }
    }
    RemapStatus status = cameraType_ == 1 ? RemapSingleFisheye(single_, src, dst, 2)
                                          : RemapDoubleFisheye(double_, src, dst, &scratch_, 2);
    if (status != RemapStatus::Ok) {
        return Fail(error, std::string("remapping a frame: ") + RemapStatusText(status), false);
    }
    return true;
}

} // namespace orbi::convert
