#include "stitching/DoubleFisheyeHeadStart.h"

#include "stitching/DoubleFisheyeRows.h"
#include "stitching/LargeBuffer.h"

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
    std::atomic<bool> stop{false};
    std::atomic<int> built{0};
    std::thread helper;

    State(const DoubleFisheyeLens& l, int sw, int sh, int ow, int oh, int r)
        : lens(l), srcWidth(sw), srcHeight(sh), outWidth(ow), outHeight(oh), rotation(r), rows(l) {}

    void Run(int maxBands) {
        for (int b = 0; b < maxBands && !stop.load(std::memory_order_relaxed); ++b) {
            float* l1 = bands.data() + 2 * bandFloats * static_cast<size_t>(b);
            detail::BuildDoubleFisheyeBand(rows, b, l1, l1 + bandFloats);
            built = b + 1;
        }
    }
};

DoubleFisheyeHeadStart::DoubleFisheyeHeadStart(const DoubleFisheyeLens& lens, int srcWidth, int srcHeight,
                                               int outWidth, int outHeight, int rotation) {
    try {
        auto state = std::make_unique<State>(lens, srcWidth, srcHeight, outWidth, outHeight, rotation);
        if (detail::PrepareDoubleFisheyeRows(lens, srcWidth, srcHeight, outWidth, outHeight, rotation,
                                             &state->rows) != RemapStatus::Ok) {
            return;
        }
        const int mapW = state->rows.k.mapWidth, mapH = state->rows.k.mapHeight;
        state->bandFloats = static_cast<size_t>(detail::kDoubleFisheyeBandRows) * mapW * 2;
        const int bands = (mapH + detail::kDoubleFisheyeBandRows - 1) / detail::kDoubleFisheyeBandRows;
        const size_t fit = kMaxBytes / (2 * state->bandFloats * sizeof(float));
        // At most half the bands: the remap's own threads share the rest.
        const int maxBands = static_cast<int>(std::min<size_t>(fit, static_cast<size_t>(bands / 2)));
        ReserveLarge(state->bands, 2 * state->bandFloats * static_cast<size_t>(maxBands));
        state->bands.resize(2 * state->bandFloats * static_cast<size_t>(maxBands));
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

const float* DoubleFisheyeHeadStart::Band(int b, int lens) const {
    return state_->bands.data() + 2 * state_->bandFloats * static_cast<size_t>(b) +
           (lens == 2 ? state_->bandFloats : 0);
}

} // namespace orbi
