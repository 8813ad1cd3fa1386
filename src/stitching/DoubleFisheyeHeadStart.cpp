#include "stitching/DoubleFisheyeHeadStart.h"

#include "stitching/DoubleFisheyeRows.h"
#include "stitching/LargeBuffer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace orbi {

namespace {
// The decoder of a large photo takes a few tens of milliseconds; bands beyond this memory would
// rarely be reached, and the one-pass remap exists to avoid holding whole tables.
constexpr size_t kMaxBytes = size_t{64} << 20;
} // namespace

struct DoubleFisheyeHeadStart::State {
    DoubleFisheyeLens lens;
    int srcWidth, srcHeight, outWidth, outHeight, rotation;
    detail::DoubleFisheyeRows rows;
    size_t bandFloats = 0; // per lens
    // Band after band, each lens 1 then lens 2 (bandFloats each): one block on huge pages, not
    // cleared (the builder writes every entry), so a band costs no page faults of its own.
    UninitialisedVector<float> bands;
    int firstBand = 0;
    float* base[2] = {nullptr, nullptr}; // band firstBand of each lens
    size_t bandStride = 0;               // floats from one band of a lens to the next
    std::atomic<bool> stop{false};
    std::atomic<int> built{0};
    std::thread helper;

    State(const DoubleFisheyeLens& l, int sw, int sh, int ow, int oh, int r)
        : lens(l), srcWidth(sw), srcHeight(sh), outWidth(ow), outHeight(oh), rotation(r), rows(l) {}

    void Run(int maxBands) {
        for (int b = 0; b < maxBands && !stop.load(std::memory_order_relaxed); ++b) {
            const size_t at = bandStride * static_cast<size_t>(b);
            detail::BuildDoubleFisheyeBand(rows, firstBand + b, base[0] + at, base[1] + at);
            built = b + 1;
        }
    }
};

DoubleFisheyeHeadStart::DoubleFisheyeHeadStart(const DoubleFisheyeLens& lens, int srcWidth, int srcHeight,
                                               int outWidth, int outHeight, int rotation,
                                               DoubleFisheyeTables* into, int firstBand) {
    try {
        auto state = std::make_unique<State>(lens, srcWidth, srcHeight, outWidth, outHeight, rotation);
        if (detail::PrepareDoubleFisheyeRows(lens, srcWidth, srcHeight, outWidth, outHeight, rotation,
                                             &state->rows) != RemapStatus::Ok) {
            return;
        }
        const int mapW = state->rows.k.mapWidth, mapH = state->rows.k.mapHeight;
        state->bandFloats = static_cast<size_t>(detail::kDoubleFisheyeBandRows) * mapW * 2;
        const int bands = detail::DoubleFisheyeBandCount(mapH);
        int maxBands = bands / 2; // at most half the bands: the remap's own threads share the rest
        if (into != nullptr) {
            // Kept for the next pictures, so their memory is spent in any case.
            if (into->lens1.empty() &&
                detail::AllocateDoubleFisheyeTables(state->rows, into) != RemapStatus::Ok) {
                return;
            }
            if (!detail::TablesFit(state->rows, *into) || firstBand < 0 || firstBand >= bands) {
                return;
            }
            maxBands = std::min(maxBands, bands - firstBand);
            const size_t at = state->bandFloats * static_cast<size_t>(firstBand);
            state->firstBand = firstBand;
            state->base[0] = into->lens1.data() + at;
            state->base[1] = into->lens2.data() + at;
            state->bandStride = state->bandFloats;
        } else {
            const size_t fit = kMaxBytes / (2 * state->bandFloats * sizeof(float));
            maxBands = static_cast<int>(std::min<size_t>(fit, static_cast<size_t>(maxBands)));
            ReserveLarge(state->bands, 2 * state->bandFloats * static_cast<size_t>(maxBands));
            state->bands.resize(2 * state->bandFloats * static_cast<size_t>(maxBands));
            state->base[0] = state->bands.data();
            state->base[1] = state->bands.data() + state->bandFloats;
            state->bandStride = 2 * state->bandFloats;
        }
        State* raw = state.get();
        state->helper = std::thread([raw, maxBands] { raw->Run(maxBands); });
        state_ = std::move(state);
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error&) {
    }
}

DoubleFisheyeHeadStart::~DoubleFisheyeHeadStart() {
    Finish();
}

int DoubleFisheyeHeadStart::Finish() {
    if (!state_) {
        return 0;
    }
    state_->stop = true;
    if (state_->helper.joinable()) {
        state_->helper.join();
    }
    return state_->built;
}

int DoubleFisheyeHeadStart::BuiltSoFar() const {
    return state_ ? state_->built.load() : 0;
}

bool DoubleFisheyeHeadStart::Matches(const DoubleFisheyeLens& lens, int srcWidth, int srcHeight, int outWidth,
                                     int outHeight, int rotation) const {
    return state_ && std::memcmp(&state_->lens, &lens, sizeof lens) == 0 && state_->srcWidth == srcWidth &&
           state_->srcHeight == srcHeight && state_->outWidth == outWidth && state_->outHeight == outHeight &&
           state_->rotation == rotation;
}

int DoubleFisheyeHeadStart::FirstBand() const {
    return state_ ? state_->firstBand : 0;
}

const float* DoubleFisheyeHeadStart::Band(int b, int lens) const {
    return state_->base[lens == 2 ? 1 : 0] + state_->bandStride * static_cast<size_t>(b - state_->firstBand);
}

} // namespace orbi
