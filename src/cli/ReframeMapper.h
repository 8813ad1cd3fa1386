#pragma once
// Draws each decoded frame of a video in one view through the player's renderer (off screen) and
// converts the drawn picture into the flat output frame (BT.709, limited range). The view is fixed or
// follows a keyframe path. Also turns a stop signal into the job's stop request.
// Threads: the GUI thread only (the renderer's context lives there), after a QGuiApplication exists.

#include "cli/OffscreenView.h"

#include "convert/FrameMapper.h"
#include "convert/LibavHandles.h"
#include "render/ViewPath.h"
#include "render/VoutFrameBuffer.h"

#include <memory>
#include <string>

class ReframeMapper final : public orbi::convert::FrameMapper {
public:
    ReframeMapper(int width, int height);

    OffscreenView& View() { return *view_; }
    // The view of every frame: `fixed`, or with a path the path's view at the frame's time.
    void SetView(const OffscreenView::View& fixed) { fixed_ = fixed; }
    void SetPath(std::unique_ptr<ViewPath> path) { path_ = std::move(path); }

    [[nodiscard]] bool Map(const AVFrame& source, double seconds, AVFrame& out, std::string& error) override;

private:
    void Convert(const uint8_t* bgra, int width, int height);

    std::unique_ptr<OffscreenView> view_;
    OffscreenView::View fixed_;
    std::unique_ptr<ViewPath> path_;
    VoutFrameBuffer frame_;
    orbi::convert::SwsPtr sws_;
    AVFrame* target_ = nullptr; // the output frame of the draw in progress; null: nothing is kept
    bool converted_ = false;
    bool modeApplied_ = false;
};
