#pragma once
// A mesh mode's video picture drawn through per-view lookup tables on the CPU instead of the textured
// mesh. On a software rasteriser (llvmpipe and its kin) shading the mesh's fragments, each sampling a
// picture of several megatexels through its triangles, costs more than looking the window's pixels
// up on the CPU (ViewFrameMap: the renderer's own mesh, matrices and viewport rasterised once per
// view into tables, then bilinear lookups in planar 4:2:0 on both cores) and drawing one window-sized
// quad of a window-sized picture, converted to BGRA on the CPU as the planar program converts (and
// black where the mesh does not reach), sampled texel for pixel.
//
// Building the tables costs several frames of lookups, so a view that is still moving is left to the
// mesh (Draw returns false) unless the caller asks for the tables at once: they are built when a
// view is drawn a second time in a row, and used only for exactly the mesh, triangles, matrices,
// viewport, window and picture size they were built for, so no frame ever shows an older view.
//
// Threads: the drawing thread (its GL context current) only, except Invalidate.

#include "render/Mat4.h"
#include "render/MeshRaster.h"
#include "render/PlanarToBgra.h"
#include "render/VoutFrameBuffer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CShapeModel;

namespace orbi::base {
class RowSplitter;
}
class ViewFrameMap;

class MappedView {
public:
    // What the mesh path would draw this frame.
    struct View {
        const CShapeModel* mesh = nullptr;
        // The mode's triangle list as drawn (identifies the tables) and the part of it that reaches
        // the window (what is rasterised; it follows from the list and the matrices).
        const uint16_t* drawIndices = nullptr;
        int drawIndexCount = 0;
        const uint16_t* visibleIndices = nullptr;
        int visibleCount = 0;
        Mat4 view, proj;
        RasterViewport viewport; // the mode's GL viewport in the window
        int windowWidth = 0, windowHeight = 0;
        int pictureWidth = 0, pictureHeight = 0; // texels of the frame the meshes address
        bool blend = false;                      // the two-lens cross-fade (the mesh's uvB and x)
    };

    MappedView();
    ~MappedView();
    MappedView(const MappedView&) = delete;
    MappedView& operator=(const MappedView&) = delete;

    // Draws the planar `frame` as `view` over the whole window and returns true, or returns false
    // having drawn nothing (no tables for this view yet, a frame it cannot read, a GL failure).
    // atOnce: build missing tables now rather than wait for the view to be drawn twice. Leaves its
    // own program, textures, arrays and viewport bound: the caller restores its own.
    [[nodiscard]] bool Draw(const View& view, const VoutFrameBuffer& frame, bool atOnce);
    // Whether Draw would take this view and frame with the tables it has, building none.
    [[nodiscard]] bool Ready(const View& view, const VoutFrameBuffer& frame) const;
    // Deletes the GL objects (context current) or forgets them (context gone); the next Draw makes
    // them again.
    void ReleaseGl(bool contextCurrent);
    // The meshes were rebuilt for a new source: every table is built afresh. Any thread.
    void Invalidate() { generation_.fetch_add(1); }
    // The vertex attribute locations the quad uses (0 and 1).
    static constexpr unsigned kPositionLocation = 0;
    static constexpr unsigned kUvLocation = 1;

private:
    struct Key {
        const CShapeModel* mesh = nullptr;
        const uint16_t* indices = nullptr;
        int indexCount = 0;
        Mat4 view, proj;
        RasterViewport viewport;
        int windowWidth = 0, windowHeight = 0, pictureWidth = 0, pictureHeight = 0;
        bool blend = false;
        unsigned generation = 0;
        bool operator==(const Key& o) const;
    };
    struct Gl;

    Key KeyOf(const View& view) const;
    static bool Readable(const View& view, const VoutFrameBuffer& frame);
    [[nodiscard]] bool Build(const View& view, const Key& key);
    [[nodiscard]] bool MakeGl();
    void Upload(int width, int height);

    std::unique_ptr<orbi::base::RowSplitter> splitter_; // made on first use: a thread of its own
    std::unique_ptr<ViewFrameMap> map_;
    MeshRaster raster_;
    Key previous_, built_, failed_;
    bool haveBuilt_ = false, haveFailed_ = false;
    std::atomic<unsigned> generation_{0};
    // The mapped picture: even sizes covering the window, the mesh's coverage (255: covered).
    int outWidth_ = 0, outHeight_ = 0;
    std::vector<uint8_t> luma_, cb_, cr_, coverage_;
    PlanarToBgra bgra_;
    std::vector<uint32_t> pixels_; // the converted picture uploaded
    std::unique_ptr<Gl> gl_;
    int definedWidth_ = 0, definedHeight_ = 0;
};
