#include "cli/ReframeMapper.h"

#include "cli/CVideoFrameReader.h"
#include "cli/InterruptWatch.h"

#include "convert/JobControl.h"

ReframeMapper::ReframeMapper(int width, int height) {
    RenderCallbacks callbacks;
    callbacks.frameDrawn = [this](const uint8_t* bgra, int w, int h) { Convert(bgra, w, h); };
    view_ = std::make_unique<OffscreenView>(width, height, std::move(callbacks));
}

bool ReframeMapper::Map(const AVFrame& source, double seconds, AVFrame& out, std::string& error) {
    if (InterruptWatch::Interrupted())
        orbi::convert::JobControl::Instance().RequestStop(); // the job ends after this frame
    if (!CVideoFrameReader::CopyI420(source, frame_, error))
        return false;
    COpenglRender& renderer = view_->Renderer();
    if (!modeApplied_) {
        // The first draw applies the mode (which may set its own starting camera); the view goes on
        // top of it, as `render` does.
        renderer.DrawFrame(frame_);
        modeApplied_ = true;
    }
    OffscreenView::View view = fixed_;
    if (path_) {
        const ViewKey key = path_->At(seconds);
        view.haveYaw = view.havePitch = view.haveFov = true;
        view.yaw = key.yaw;
        view.pitch = key.pitch;
        view.fov = key.fov;
    }
    view_->SetView(view);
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
