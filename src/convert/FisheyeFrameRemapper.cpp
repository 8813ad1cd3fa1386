#include "FisheyeFrameRemapper.h"

namespace orbi::convert {

void FisheyeFrameRemapper::OutputSize(int srcWidth, int /*srcHeight*/, int& outWidth, int& outHeight) {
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
        if (status == RemapStatus::Ok) {
            // Halves on an even row, so that no 2x2 block is cut.
            const int split = (outHeight / 2) & ~1;
            for (int h = 0; h < 2; ++h) {
                FixedRemapTable& t = singleHalves_[h];
                t.width = single_.width;
                t.height = h == 0 ? split : outHeight - split;
                t.srcWidth = single_.srcWidth;
                t.srcHeight = single_.srcHeight;
                const size_t begin = size_t(h == 0 ? 0 : split) * size_t(outWidth) * 2;
                const size_t count = size_t(t.height) * size_t(outWidth) * 2;
                t.xy.assign(single_.xy.begin() + std::ptrdiff_t(begin),
                            single_.xy.begin() + std::ptrdiff_t(begin + count));
            }
        }
    } else if (cameraType == 2) {
        DoubleFisheyeLens lens;
        status = ParseDoubleFisheyeLens(lensBlock, lensSize, &lens);
        if (status == RemapStatus::Ok)
            status =
                BuildDoubleFisheyeTables(lens, srcWidth, srcHeight, outWidth, outHeight, rotation, &double_);
        if (status == RemapStatus::Ok) {
            std::string why = frameMap_.Build(double_);
            if (!why.empty())
                return "lens geometry: " + why;
        }
    } else {
        return "unsupported camera type " + std::to_string(cameraType);
    }
    if (status != RemapStatus::Ok)
        return std::string("lens geometry: ") + RemapStatusText(status);
    return {};
}

bool FisheyeFrameRemapper::Remap(const ConstPlanarView& src, const PlanarView& dst, std::string& error) {
    if (cameraType_ == 2) {
        if (src.width != double_.srcWidth || src.height != double_.srcHeight || dst.width != outWidth_ ||
            dst.height != outHeight_ || frameMap_.Empty()) {
            error = "remapping a frame: frame sizes differ from the tables";
            return false;
        }
        if (!splitter_)
            splitter_ = std::make_unique<RowSplitter>();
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
    if (dst.width != outWidth_ || dst.height != outHeight_) {
        error = "remapping a frame: frame sizes differ from the tables";
        return false;
    }
    if (!splitter_)
        splitter_ = std::make_unique<RowSplitter>();
    struct Ctx {
        const FixedRemapTable* halves;
        const ConstPlanarView* src;
        const PlanarView* dst;
        RemapStatus status[2];
    } ctx{singleHalves_, &src, &dst, {RemapStatus::Ok, RemapStatus::Ok}};
    // One call per half: rows [0, split) on the helper, the rest here.
    splitter_->Run(
        [](void* c, int begin, int) {
            auto* x = static_cast<Ctx*>(c);
            const int h = begin == 0 ? 0 : 1;
            const int firstRow = h == 0 ? 0 : x->halves[0].height;
            PlanarView part = *x->dst;
            part.y += ptrdiff_t(firstRow) * part.yStride;
            part.cb += ptrdiff_t(firstRow / 2) * part.cbStride;
            part.cr += ptrdiff_t(firstRow / 2) * part.crStride;
            part.height = x->halves[h].height;
            x->status[h] = RemapSingleFisheye(x->halves[h], *x->src, part, 1);
        },
        &ctx, 2 * singleHalves_[0].height, singleHalves_[0].height);
    for (RemapStatus st : ctx.status) {
        if (st != RemapStatus::Ok) {
            error = std::string("remapping a frame: ") + RemapStatusText(st);
            return false;
        }
    }
    return true;
}

bool FisheyeFrameRemapper::RemapReference(const ConstPlanarView& src, const PlanarView& dst,
                                          std::string& error) {
    RemapStatus status = cameraType_ == 1 ? RemapSingleFisheye(single_, src, dst, 2)
                                          : RemapDoubleFisheye(double_, src, dst, &scratch_, 2);
    if (status != RemapStatus::Ok) {
        error = std::string("remapping a frame: ") + RemapStatusText(status);
        return false;
    }
    return true;
}

} // namespace orbi::convert
