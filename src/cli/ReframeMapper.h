#pragma once
// Draws each decoded frame of a video in one view and converts the picture into the flat output frame
// (BT.709, limited range). The view is fixed or follows a keyframe path. The mesh modes are drawn on
// the CPU: the renderer's own meshes, cameras and viewports rasterised once per view into lookup
// tables (ViewFrameMap), then every frame is only lookups on both cores; the flat and layer modes,
// or every mode when asked, go through the player's renderer off screen and are read back. Also turns
// a stop signal into the job's stop request.
// Threads: the GUI thread only (the renderer's context lives there), after a QGuiApplication exists.

#include "cli/OffscreenView.h"

#include "base/RowSplitter.h"
#include "convert/FrameMapper.h"
#include "convert/LibavHandles.h"
#include "render/MeshRaster.h"
#include "render/ViewFrameMap.h"
#include "render/ViewPath.h"
#include "render/VoutFrameBuffer.h"

#include <memory>
#include <string>
#include <vector>

class ReframeMapper final : public orbi::convert::FrameMapper {
public:
    ReframeMapper(int width, int height);

    OffscreenView& View() { return *view_; }
    // The view of every frame: `fixed`, or with a path the path's view at the frame's time.
    void SetView(const OffscreenView::View& fixed) { fixed_ = fixed; }
    void SetPath(std::unique_ptr<ViewPath> path) { path_ = std::move(path); }
    // After View().Start: the mode and source drawn. Mesh modes go to the CPU unless `forceGl`.
    void SetMode(int mode, const OffscreenView::Source& source, bool forceGl);
    // Whether frames are drawn on the CPU.
    bool OnCpu() const { return cpu_; }
    // Whether the CPU path draws `mode` (the flat and layer modes it leaves to the renderer).
    static bool CpuDraws(int mode);

    [[nodiscard]] bool Map(const AVFrame& source, double seconds, AVFrame& out, std::string& error) override;

private:
    OffscreenView::View ViewAt(double seconds) const;
    [[nodiscard]] bool MapOnCpu(const AVFrame& source, double seconds, AVFrame& out, std::string& error);
    void Convert(const uint8_t* bgra, int width, int height);

    int width_, height_;
    std::unique_ptr<OffscreenView> view_;
    OffscreenView::View fixed_;
    std::unique_ptr<ViewPath> path_;
    VoutFrameBuffer frame_;
    orbi::convert::SwsPtr sws_;
    AVFrame* target_ = nullptr; // the output frame of the draw in progress; null: nothing is kept
    bool converted_ = false;
    bool modeApplied_ = false;

    // The CPU path: the view the tables were built for, and what builds and applies them.
    bool cpu_ = false;
    int mode_ = -1;
    bool blend_ = false;
    int contentWidth_ = 0, contentHeight_ = 0;
    bool built_ = false;
    Mat4 builtView_, builtProj_;
    int builtWidth_ = 0, builtHeight_ = 0;
    MeshRaster raster_;
    ViewFrameMap map_;
    orbi::base::RowSplitter splitter_;
};
