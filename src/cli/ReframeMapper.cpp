#include "cli/ReframeMapper.h"

#include "cli/CVideoFrameReader.h"
#include "cli/InterruptWatch.h"

#include "convert/JobControl.h"
#include "render/CIndomeModel.h"
#include "render/CShapeModel.h"

#include <algorithm>
#include <cstring>

ReframeMapper::ReframeMapper(int width, int height) : width_(width), height_(height) {
    RenderCallbacks callbacks;
    callbacks.frameDrawn = [this](const uint8_t* bgra, int w, int h) { Convert(bgra, w, h); };
    view_ = std::make_unique<OffscreenView>(width, height, std::move(callbacks));
}

bool ReframeMapper::CpuDraws(int mode) {
    return mode >= kModeSphere && mode <= kModeIndome;
}

void ReframeMapper::SetMode(int mode, const OffscreenView::Source& source, bool forceGl) {
    mode_ = mode;
    cpu_ = !forceGl && CpuDraws(mode) && view_->Renderer().Model(mode) != nullptr;
    // The renderer cross-fades the two lenses on the sphere modes of a two-lens camera.
    blend_ = source.cameraType == kCameraDoubleFisheye && mode <= kModePlanet;
    contentWidth_ = source.width;
    contentHeight_ = source.height;
    built_ = false;
}

OffscreenView::View ReframeMapper::ViewAt(double seconds) const {
    OffscreenView::View view = fixed_;
    if (path_) {
        const ViewKey key = path_->At(seconds);
        view.haveYaw = view.havePitch = view.haveFov = true;
        view.yaw = key.yaw;
        view.pitch = key.pitch;
        view.fov = key.fov;
    }
    return view;
}

bool ReframeMapper::Map(const AVFrame& source, double seconds, AVFrame& out, std::string& error) {
    if (InterruptWatch::Interrupted())
        orbi::convert::JobControl::Instance().RequestStop(); // the job ends after this frame
    if (cpu_)
        return MapOnCpu(source, seconds, out, error);
    if (!CVideoFrameReader::CopyI420(source, frame_, error))
        return false;
    COpenglRender& renderer = view_->Renderer();
    if (!modeApplied_) {
        // The first draw applies the mode (which may set its own starting camera); the view goes on
        // top of it, as `render` does.
        renderer.DrawFrame(frame_);
        modeApplied_ = true;
    }
    view_->SetView(ViewAt(seconds));
    target_ = &out;
    converted_ = false;
    renderer.DrawFrame(frame_);
    target_ = nullptr;
    if (!converted_) {
        error = "the renderer drew no picture";
        return false;
    }
    return true;
}

bool ReframeMapper::MapOnCpu(const AVFrame& source, double seconds, AVFrame& out, std::string& error) {
    if (source.format != AV_PIX_FMT_YUV420P && source.format != AV_PIX_FMT_YUVJ420P) {
        error = "the frame is not planar 4:2:0";
        return false;
    }
    CShapeModel& mesh = *view_->Renderer().Model(mode_);
    if (!modeApplied_) {
        // What the renderer's first frame does to the camera: applying the in-dome mode sets its
        // pitch, and every frame steps the camera.
        if (mode_ == kModeIndome) {
            auto& dome = static_cast<CIndomeModel&>(mesh);
            dome.upsideDown = false;
            dome.pitch = 0.0f;
        }
        mesh.Update(false);
        modeApplied_ = true;
    }
    view_->SetView(ViewAt(seconds));
    mesh.Update(false);
    Mat4 view, proj;
    MeshRaster::CameraMatrices(mesh, mode_ == kModePlanet, false, view, proj);
    // The texture shows the file's picture size even when the decoder offers a larger frame.
    const int texWidth = contentWidth_ > 0 ? std::min(source.width, contentWidth_) : source.width;
    const int texHeight = contentHeight_ > 0 ? std::min(source.height, contentHeight_) : source.height;
    if (!built_ || std::memcmp(view.m, builtView_.m, sizeof view.m) != 0 ||
        std::memcmp(proj.m, builtProj_.m, sizeof proj.m) != 0 || texWidth != builtWidth_ ||
        texHeight != builtHeight_) {
        // Every grid line, as the offscreen renderer draws it (the frames are `render`'s pictures).
        const uint16_t* indices = mesh.indices.data();
        const int count = mesh.indexCount;
        raster_.Setup(mesh, indices, count, view, proj,
                      MeshRaster::ModeViewport(mode_, width_, height_, false), blend_);
        const std::string why = map_.Build(raster_, width_, height_, texWidth, texHeight, blend_, splitter_);
        if (!why.empty()) {
            error = why;
            return false;
        }
        built_ = true;
        builtView_ = view;
        builtProj_ = proj;
        builtWidth_ = texWidth;
        builtHeight_ = texHeight;
    }
    map_.SetSourceColour(CVideoFrameReader::ColourOf(source));
    map_.Map({source.data[0], source.data[1], source.data[2], source.linesize[0], source.linesize[1],
              source.linesize[2], texWidth, texHeight},
             {out.data[0], out.data[1], out.data[2], out.linesize[0], out.linesize[1], out.linesize[2],
              out.width, out.height},
             splitter_);
    return true;
}

void ReframeMapper::Convert(const uint8_t* bgra, int width, int height) {
    if (!target_ || width != target_->width || height != target_->height)
        return;
    if (!sws_) {
        sws_.reset(sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P,
                                  SWS_POINT, nullptr, nullptr, nullptr));
        if (!sws_)
            return;
        // RGB in, BT.709 limited range out (what the output stream declares).
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(sws_.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    }
    // The framebuffer's rows run bottom-up: start at the last row and step backwards.
    const uint8_t* planes[4] = {bgra + size_t(height - 1) * size_t(width) * 4, nullptr, nullptr, nullptr};
    const int pitches[4] = {-width * 4, 0, 0, 0};
    sws_scale(sws_.get(), planes, pitches, 0, height, target_->data, target_->linesize);
    converted_ = true;
}
