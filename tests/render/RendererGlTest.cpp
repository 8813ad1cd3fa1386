// Renders through the real renderer into an offscreen framebuffer and checks sample pixels against
// an analytic ray cast through the documented camera. Needs an X display with GLX (xvfb-run).
#include "RenderTestSupport.h"
#include "base/Log.h"
#include "render/CBallModel.h"
#include "render/CGlOffscreenSurface.h"
#include "render/CGlWindowSurface.h"
#include "render/CHalfBallModel.h"
#include "render/CIndomeModel.h"
#include "render/CLayerModel.h"
#include "render/COpenglRender.h"
#include "support/XServerWait.h"

#include "calibration/LensTables.h"

#include <GL/gl.h>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

namespace {

// Every renderer draws into a window of this size unless a case passes its own.
// SquareViewport(320, 200) gives {0, -60, 320, 320}, so the square view spills 60 rows past the
// top and past the bottom.
constexpr int kW = 320;
constexpr int kH = 200;

// Holds one framebuffer read-back exactly as GL returned it. The rows are not flipped, so a row
// counted from the top of the window is h - 1 - row, as the tests write it.
struct Pixels {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba; // bottom row first
    // Returns red, green and blue and drops alpha. There is no bounds check: callers must keep x
    // within [0, w) and y within [0, h).
    rt::Rgb At(int x, int y) const {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
        return {p[0], p[1], p[2]};
    }
};

// Reads the whole framebuffer of the context that is current at the call, starting at the origin.
Pixels ReadBack(int w, int h) {
    Pixels p;
    p.w = w;
    p.h = h;
    p.rgba.resize(static_cast<size_t>(w) * h * 4);
    // Each RGBA row is 4w bytes, which is always a multiple of 4. With this alignment the rows
    // come back with no padding, so the index arithmetic in At holds.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
    return p;
}

// Holds the arguments passed to SetupMeshes. Across the tests, type 0 is an equirectangular
// picture with no tables, type 1 a single fisheye with lensA only, and type 2 two lenses with both
// tables.
struct Source {
    int cameraType = 0;
    int width = 0;
    int height = 0;
    const float* lensA = nullptr;
    const float* lensB = nullptr;
};

// Builds a renderer on its own offscreen surface and selects the frame layout, meshes and
// requested mode. It does not call InitShaders, so each test can check that result itself, or draw
// before it as the snapshot test does.
std::unique_ptr<COpenglRender> MakeRenderer(const Source& s, int mode, RenderCallbacks callbacks = {},
                                            FrameChroma layout = FrameChroma::Rv32, int w = kW, int h = kH) {
    auto r =
        std::make_unique<COpenglRender>(std::make_unique<CGlOffscreenSurface>(w, h), std::move(callbacks));
    r->SetVideoChroma(layout);
    r->SetupMeshes(s.cameraType, s.width, s.height, s.lensA, s.lensB);
    // Clears any applied mode before SetViewMode, so the next draw applies the requested mode from
    // scratch.
    r->ResetAppliedMode();
    r->SetViewMode(mode);
    return r;
}

// Wraps packed 4-byte-per-pixel data, copied into a buffer the frame owns. The caller's vector can
// go out of scope, and size records the byte count.
VoutFrameBuffer Frame(std::vector<uint8_t> pixels, int w, int h) {
    VoutFrameBuffer f;
    f.width = static_cast<uint32_t>(w);
    f.height = static_cast<uint32_t>(h);
    f.size = static_cast<uint32_t>(pixels.size());
    f.pixels = std::make_unique<uint8_t[]>(pixels.size());
    std::copy(pixels.begin(), pixels.end(), f.pixels.get());
    return f;
}

// The same picture in planar 4:2:0 (chroma of each 2x2 block averaged), as a decoder hands it over.
VoutFrameBuffer PlanarFrame(const std::vector<uint8_t>& bgra, int w, int h,
                            YuvColour colour = {YuvMatrix::Bt709, true}) {
    VoutFrameBuffer f;
    // Layout fills size and the three plane offsets and pitches for a w x h I420 picture; the
    // pixel buffer below is allocated to that size. Only BT.601 takes the 0.299/0.114 weights;
    // every other matrix here uses the 0.2126/0.0722 pair.
    EXPECT_TRUE(f.Layout(FrameChroma::I420, static_cast<uint32_t>(w), static_cast<uint32_t>(h)));
    f.colour = colour;
    f.pixels = std::make_unique<uint8_t[]>(f.size);
    const double kr = colour.matrix == YuvMatrix::Bt601 ? 0.299 : 0.2126;
    const double kb = colour.matrix == YuvMatrix::Bt601 ? 0.114 : 0.0722;
    const double kg = 1 - kr - kb;
    // Rounds and clamps to a code value, so colours at the edges of the range cannot wrap around.
    auto code = [](double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
    // Reads the BGRA source and returns normalised R, G, B in that order.
    auto rgbAt = [&](int x, int y, double rgb[3]) {
        const uint8_t* p = &bgra[(static_cast<size_t>(y) * w + x) * 4];
        rgb[0] = p[2] / 255.0;
        rgb[1] = p[1] / 255.0;
        rgb[2] = p[0] / 255.0;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double c[3];
            rgbAt(x, y, c);
            const double luma = kr * c[0] + kg * c[1] + kb * c[2];
            // Luma is written at full resolution. For white, full range gives 255 and limited
            // range gives 16 + 219 = 235.
            f.pixels[f.planes[0].offset + static_cast<size_t>(y) * f.planes[0].pitch + x] =
                code(colour.fullRange ? luma * 255 : 16 + 219 * luma);
        }
    // Each chroma sample covers a 2 x 2 block. For an odd width or height, the last block counts
    // only the pixels inside the picture, so n is 2 or 1 there and never 0.
    for (int y = 0; y < (h + 1) / 2; ++y)
        for (int x = 0; x < (w + 1) / 2; ++x) {
            double sum[3] = {};
            int n = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    if (2 * x + dx < w && 2 * y + dy < h) {
                        double c[3];
                        rgbAt(2 * x + dx, 2 * y + dy, c);
                        for (int i = 0; i < 3; ++i)
                            sum[i] += c[i];
                        ++n;
                    }
            for (double& v : sum)
                v /= n;
            // Chroma comes from the block's averaged RGB, not from averaging per-pixel chroma.
            const double luma = kr * sum[0] + kg * sum[1] + kb * sum[2];
            // Cb and Cr lie in [-0.5, 0.5]. With the limited scale of 224 they land in 16..240:
            // pure blue in BT.709 gives cb = (1 - 0.0722) / (2 * 0.9278) = 0.5, which becomes 128
            // + 112 = 240.
            const double cb = (sum[2] - luma) / (2 * (1 - kb));
            const double cr = (sum[0] - luma) / (2 * (1 - kr));
            const double scale = colour.fullRange ? 255 : 224;
            f.pixels[f.planes[1].offset + static_cast<size_t>(y) * f.planes[1].pitch + x] =
                code(128 + scale * cb);
            f.pixels[f.planes[2].offset + static_cast<size_t>(y) * f.planes[2].pitch + x] =
                code(128 + scale * cr);
        }
    return f;
}

// Frames of both layouts the video output can deliver.
const FrameChroma kLayouts[] = {FrameChroma::Rv32, FrameChroma::I420};

// Gives the name that failure labels use for each layout.
const char* LayoutName(FrameChroma c) {
    return c == FrameChroma::I420 ? "I420" : "RV32";
}

VoutFrameBuffer FrameAs(FrameChroma layout, const std::vector<uint8_t>& bgra, int w, int h) {
    return layout == FrameChroma::I420 ? PlanarFrame(bgra, w, h) : Frame(bgra, w, h);
}

// Counts a pixel as black when its channel sum is under 12, which allows a few codes of noise from
// filtering and conversion.
bool IsBlack(rt::Rgb c) {
    return c.r + c.g + c.b < 12;
}

// What a pixel should show: nothing (black), a colour, or "don't judge" (edges, seams of the pattern).
struct Expectation {
    // The default kind, Skip, lets an empty brace return mean "don't judge".
    enum Kind { Skip, Black, Colour } kind = Skip;
    rt::Rgb colour{};
};

// Compares a grid of samples; returns the number judged, and reports the first few mismatches.
int CompareGrid(const Pixels& px, int tolerance, const std::function<Expectation(int, int)>& expect,
                const char* label, int stepX = 9, int stepY = 7) {
    int judged = 0;
    int failures = 0;
    for (int y = 3; y < px.h; y += stepY)
        for (int x = 2; x < px.w; x += stepX) {
            const Expectation e = expect(x, y);
            if (e.kind == Expectation::Skip)
                continue;
            ++judged;
            const rt::Rgb got = px.At(x, y);
            bool ok;
            if (e.kind == Expectation::Black)
                ok = IsBlack(got);
            else
                ok = std::abs(got.r - e.colour.r) <= tolerance && std::abs(got.g - e.colour.g) <= tolerance &&
                     std::abs(got.b - e.colour.b) <= tolerance;
            // The pre-increment counts every failure, while only the first five produce a message.
            if (!ok && ++failures <= 5)
                ADD_FAILURE() << label << ": pixel (" << x << ", " << y << ") expected "
                              << (e.kind == Expectation::Black ? "black" : "colour") << " (" << e.colour.r
                              << ", " << e.colour.g << ", " << e.colour.b << ") got (" << got.r << ", "
                              << got.g << ", " << got.b << ")";
        }
    EXPECT_EQ(0, failures) << label << ": " << failures << " of " << judged << " samples differ";
    return judged;
}

// ---- Equirectangular source: modes 0, 1, 2 and the flat view -----------------------------------

constexpr int kPanoW = 720;
// Pattern frames of 720 x 360 are 2:1, the shape of a full equirectangular panorama.
constexpr int kPanoH = 360;

// mode, fov, yaw, pitch and direction go to the renderer's mesh. camera is the independent
// expectation, and it differs where the renderer remaps values: upside down turns pitch 10 into
// 190, and the planet cases use their own eye distance and depth range.
struct EquirectCase {
    const char* name;
    int mode;
    float fov, yaw, pitch;
    bool direction;
    rt::Camera camera; // what the view should be built from
};

// Casts the ray against a sphere of radius 0.9 and reads back the UV coding of UvCodedFrame. Clear
// misses must be black; near misses, grazing hits (chord under 0.15), the seam at u 0/1 and the
// poles are skipped. These are the places where one pixel of position error changes the colour a
// lot.
Expectation EquirectExpectation(const rt::Ray& ray) {
    const auto hit = rt::HitSphere(ray, 0.9);
    if (!hit)
        return rt::MissMargin(ray, 0.9) > 0.01 ? Expectation{Expectation::Black, {}} : Expectation{};
    if (hit->chord < 0.15)
        return {};
    double u, v;
    rt::EquirectUv(hit->point, u, v);
    if (u < 0.03 || u > 0.97 || v < 0.04 || v > 0.96)
        return {};
    // Red is u, green is v and blue is the pattern's constant 64, the same channels UvCodedFrame
    // writes.
    return {Expectation::Colour,
            {static_cast<int>(std::lround(u * 255)), static_cast<int>(std::lround(v * 255)), 64}};
}

// Each mode is drawn from both frame layouts. The view matrix must match the documented camera,
// and the picture must match the ray cast.
TEST(RendererGl, EquirectangularModesMatchTheRayCast) {
    const EquirectCase cases[] = {
        {"sphere", 0, 100, 30, 20, false, {100, 0.5f, 100, -1.3f, 20, 30, false}},
        {"sphere upside down", 0, 110, 50, 10, true, {110, 0.5f, 100, -1.3f, 190, 50, true}},
        {"tile", 1, 80, 200, -30, false, {80, 0.5f, 100, -1.3f, -30, 200, false}},
        {"planet", 2, 160, 45, -90, false, {160, 0.001f, 80000, -0.88f, -90, 45, false}},
        {"planet zoomed", 2, 120, 300, -60, false, {120, 0.001f, 80000, -0.88f, -60, 300, false}},
    };
    const std::vector<uint8_t> pattern = rt::UvCodedFrame(kPanoW, kPanoH);
    for (const FrameChroma layout : kLayouts) {
        const VoutFrameBuffer frame = FrameAs(layout, pattern, kPanoW, kPanoH);
        for (const EquirectCase& c : cases) {
            auto r = MakeRenderer({0, kPanoW, kPanoH}, c.mode, {}, layout);
            // The program must be built for the selected layout, as ProgramChroma confirms next.
            ASSERT_EQ(0, r->InitShaders()) << c.name;
            EXPECT_EQ(layout, r->ProgramChroma());
            CShapeModel* mesh = r->Model(c.mode);
            mesh->fov = c.fov;
            mesh->yaw = c.yaw;
            mesh->pitch = c.pitch;
            if (c.direction)
                r->SetDirection(true);
            r->DrawFrame(frame);
            const std::string label = std::string(c.name) + " " + LayoutName(layout);
            const Pixels px = ReadBack(kW, kH);
            Mat4 proj, view;
            rt::BuildMatrices(c.camera, proj, view);
            // Element-by-element agreement within 1e-5 separates a wrong camera rule from a wrong
            // texture mapping before the pixel grid is judged.
            for (int i = 0; i < 16; ++i)
                EXPECT_NEAR(view[i], r->ViewMatrix()[i], 1e-5) << c.name << " view element " << i;
            // The renderer draws a square viewport centred on the window, so PixelRay needs that
            // same viewport to unproject.
            const rt::Viewport vp = rt::SquareViewport(kW, kH);
            const int judged = CompareGrid(
                px, 6, [&](int x, int y) { return EquirectExpectation(rt::PixelRay(proj, view, vp, x, y)); },
                label.c_str());
            // More than 300 judged samples out of at most 1044 ensures that skips have not
            // hollowed out the comparison.
            EXPECT_GT(judged, 300) << label;
        }
    }
}

// Lens tables of a two-lens camera with 190-degree lenses, both circles centred at (480, 480) with
// radius 480, for a fw x fh frame.
void BuildTwoLensTables(int fw, int fh, std::unique_ptr<orbi::LensTable>& a,
                        std::unique_ptr<orbi::LensTable>& b) {
    // Both lenses get the same circle. fRatio 1 and lPointNum 0 are what the table builder
    // receives here; building for the given frame size must return 0.
    orbi::DoubleFisheyeCameraPara para;
    para.fFov = 190.0f;
    para.lLensType = 0;
    para.stPoint1 = {480.0f, 480.0f, 480.0f};
    para.stPoint2 = {480.0f, 480.0f, 480.0f};
    para.fRatio = 1.0f;
    para.lPointNum = 0;
    a = std::make_unique<orbi::LensTable>();
    b = std::make_unique<orbi::LensTable>();
    // An ASSERT inside this void helper only returns from the helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    ASSERT_EQ(0, orbi::BuildDoubleFisheyeTables(para, fw, fh, *a, *b));
}

// Each draw uploads only the texels its view can sample, so the texture keeps older pictures elsewhere:
// whatever was drawn before (another picture, another view), a draw must show exactly what a fresh
// renderer shows for the same picture and view, both for a new picture and for the same picture
// drawn again after the view moved (a paused video being looked around).
TEST(RendererGl, EveryDrawShowsTheCurrentPictureWhateverWasDrawnBefore) {
    // Holds one camera setting for a mesh; it is applied through setView.
    struct View {
        float fov, yaw, pitch;
    };
    // The two-lens camera's live stitched view samples both lenses' coordinates.
    constexpr int fw = 960, fh = 480;
    std::unique_ptr<orbi::LensTable> tableA, tableB;
    ASSERT_NO_FATAL_FAILURE(BuildTwoLensTables(fw, fh, tableA, tableB));
    const Source equirect{0, kPanoW, kPanoH};
    // The table pointers borrow tableA and tableB, which must outlive every renderer built from
    // this Source.
    const Source twoLenses{2, fw, fh, tableA->data(), tableB->data()};
    const struct {
        const char* name;
        Source source;
        int mode;
        View first, second, third;
    } cases[] = {
        {"sphere", equirect, 0, {100, 0, 0}, {80, 160, 30}, {90, 290, -40}},
        {"tile", equirect, 1, {80, 0, 0}, {80, 200, -30}, {80, 20, 60}},
        {"planet", equirect, 2, {160, 0, -90}, {120, 140, -60}, {150, 250, -80}},
        {"flat", equirect, 6, {90, 0, 0}, {90, 0, 0}, {90, 0, 0}},
        {"two-lens sphere", twoLenses, 0, {136, 0, 0}, {100, 60, 0}, {120, 200, 20}},
    };
    // Model can return null, and setView then does nothing. The flat case passes the same values
    // three times either way.
    const auto setView = [](COpenglRender& r, int mode, const View& v) {
        if (CShapeModel* mesh = r.Model(mode)) {
            mesh->fov = v.fov;
            mesh->yaw = v.yaw;
            mesh->pitch = v.pitch;
        }
    };
    // Gives the reference picture: a new renderer that has only ever seen this picture. The first
    // draw applies the mode, then the view is set and drawn. The renderer is destroyed when the
    // lambda returns.
    const auto fresh = [&](const Source& source, FrameChroma layout, const VoutFrameBuffer& frame, int mode,
                           const View& v) {
        auto r = MakeRenderer(source, mode, {}, layout);
        EXPECT_EQ(0, r->InitShaders());
        r->DrawFrame(frame); // applies the mode
        setView(*r, mode, v);
        r->DrawFrame(frame);
        return ReadBack(kW, kH).rgba;
    };
    // Counts differing bytes over the common length. Any nonzero count fails, because old texels
    // showing through would differ exactly there.
    const auto differing = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        size_t n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            n += a[i] != b[i];
        return n;
    };
    for (const FrameChroma layout : kLayouts) {
        for (const auto& c : cases) {
            const int w = c.source.width;
            const int h = c.source.height;
            const std::vector<uint8_t> before = rt::UvCodedFrame(w, h);
            std::vector<uint8_t> after = before;
            for (size_t i = 0; i < after.size(); i += 4)
                after[i] = 192; // another blue: every texel differs from the picture before
            const VoutFrameBuffer oldPicture = FrameAs(layout, before, w, h);
            const VoutFrameBuffer newPicture = FrameAs(layout, after, w, h);
            const std::string label = std::string(c.name) + " " + LayoutName(layout);
            // Both references are taken before r exists, in renderers that are already gone when r
            // is built.
            const std::vector<uint8_t> wantSecond = fresh(c.source, layout, newPicture, c.mode, c.second);
            const std::vector<uint8_t> wantThird = fresh(c.source, layout, newPicture, c.mode, c.third);
            auto r = MakeRenderer(c.source, c.mode, {}, layout);
            ASSERT_EQ(0, r->InitShaders()) << label;
            // The old picture is drawn once to apply the mode and once at the first view, so the
            // texture holds old texels for that view's region.
            r->DrawFrame(oldPicture);
            setView(*r, c.mode, c.first);
            r->DrawFrame(oldPicture);
            setView(*r, c.mode, c.second);
            // A new picture at a different view. Only the texels this view samples are uploaded,
            // and all of them must be the new ones.
            r->DrawFrame(newPicture);
            EXPECT_EQ(0u, differing(wantSecond, ReadBack(kW, kH).rgba))
                << label << ": a new picture, view moved";
            setView(*r, c.mode, c.third);
            // Same picture, moved view: texels the previous view did not need must now be uploaded
            // even though the frame did not change.
            r->DrawFrame(newPicture);
            EXPECT_EQ(0u, differing(wantThird, ReadBack(kW, kH).rgba))
                << label << ": the same picture again, view moved";
        }
    }
}

// Y'CbCr code values of known colours come out as the RGB that the standards' own equations give,
// for each matrix and range a stream can declare.
TEST(RendererGl, PlanarFramesConvertWithTheStreamsMatrixAndRange) {
    struct Yuv {
        int y, cb, cr;
    };
    // Grey, the 75% bars (limited-range codes of BT.709) and two extremes.
    const Yuv patches[] = {{126, 128, 128}, {168, 44, 136}, {145, 147, 44}, {133, 63, 52},  {63, 193, 204},
                           {51, 109, 212},  {28, 212, 120}, {16, 128, 128}, {235, 128, 128}};
    // Gives nine patches. Each fills a 16-pixel column band, so the picture is 144 x 16.
    constexpr int n = sizeof patches / sizeof patches[0];
    struct Case {
        const char* name;
        YuvColour colour;
        // R, G, B from Y', Cb, Cr code values with the published coefficients.
        std::function<void(const Yuv&, double rgb[3])> expect;
    };
    // There is one case per coding. BT.709 full range and BT.2020 are not covered here;
    // PlanarToBgraTest covers them against the CPU pass.
    const Case cases[] = {
        {"BT.709 limited",
         {YuvMatrix::Bt709, false},
         [](const Yuv& p, double rgb[3]) {
             const double y = 1.164383 * (p.y - 16), cb = p.cb - 128.0, cr = p.cr - 128.0;
             rgb[0] = y + 1.792741 * cr;
             rgb[1] = y - 0.213249 * cb - 0.532909 * cr;
             rgb[2] = y + 2.112402 * cb;
         }},
        {"BT.601 limited",
         {YuvMatrix::Bt601, false},
         [](const Yuv& p, double rgb[3]) {
             const double y = 1.164383 * (p.y - 16), cb = p.cb - 128.0, cr = p.cr - 128.0;
             rgb[0] = y + 1.596027 * cr;
             rgb[1] = y - 0.391762 * cb - 0.812968 * cr;
             rgb[2] = y + 2.017232 * cb;
         }},
        {"BT.601 full",
         {YuvMatrix::Bt601, true},
         [](const Yuv& p, double rgb[3]) {
             const double cb = p.cb - 128.0, cr = p.cr - 128.0;
             rgb[0] = p.y + 1.402 * cr;
             rgb[1] = p.y - 0.344136 * cb - 0.714136 * cr;
             rgb[2] = p.y + 1.772 * cb;
         }},
    };
    // One patch per 16-pixel column band; chroma is constant within each band.
    constexpr int fw = 16 * n, fh = 16;
    for (const Case& c : cases) {
        VoutFrameBuffer frame;
        ASSERT_TRUE(frame.Layout(FrameChroma::I420, fw, fh));
        frame.colour = c.colour;
        frame.pixels = std::make_unique<uint8_t[]>(frame.size);
        for (int i = 0; i < n; ++i) {
            // Luma fills all 16 columns of band i. Chroma fills the 8 half-width columns 8i..8i+7
            // of both chroma planes, which keeps the chroma constant across the band so the filter
            // cannot blend in a neighbour.
            for (int y = 0; y < fh; ++y)
                for (int x = 16 * i; x < 16 * i + 16; ++x)
                    frame
                        .pixels[frame.planes[0].offset + static_cast<size_t>(y) * frame.planes[0].pitch + x] =
                        static_cast<uint8_t>(patches[i].y);
            for (int y = 0; y < fh / 2; ++y)
                for (int x = 8 * i; x < 8 * i + 8; ++x) {
                    frame
                        .pixels[frame.planes[1].offset + static_cast<size_t>(y) * frame.planes[1].pitch + x] =
                        static_cast<uint8_t>(patches[i].cb);
                    frame
                        .pixels[frame.planes[2].offset + static_cast<size_t>(y) * frame.planes[2].pitch + x] =
                        static_cast<uint8_t>(patches[i].cr);
                }
        }
        // Mode 6 is the flat view, which needs no lens tables and maps the picture straight onto
        // the window.
        auto r = MakeRenderer({0, fw, fh}, 6, {}, FrameChroma::I420);
        ASSERT_EQ(0, r->InitShaders()) << c.name;
        r->DrawFrame(frame);
        const Pixels px = ReadBack(kW, kH);
        for (int i = 0; i < n; ++i) {
            // The flat view shows the picture upright over the whole window: band i's middle.
            const int x = static_cast<int>((i + 0.5) * kW / n);
            const rt::Rgb got = px.At(x, kH / 2);
            double want[3];
            c.expect(patches[i], want);
            const int g[3] = {got.r, got.g, got.b};
            for (int k = 0; k < 3; ++k) {
                // Extreme patches decode outside 0..255 and the framebuffer clamps them, so the
                // expectation is clamped the same way. The 2-code tolerance absorbs rounding in
                // the shader.
                const double w = std::clamp(want[k], 0.0, 255.0);
                EXPECT_NEAR(w, g[k], 2.0) << c.name << " patch " << i << " channel "
                                          << "RGB"[k];
            }
        }
    }
}

// Independent of the ray cast: looking straight ahead, the picture's middle is in the middle of the
// view, its right half on the right and its top above.
TEST(RendererGl, SphereShowsThePictureUpright) {
    const std::vector<uint8_t> pattern = rt::UvCodedFrame(kPanoW, kPanoH);
    auto r = MakeRenderer({0, kPanoW, kPanoH}, 0);
    ASSERT_EQ(0, r->InitShaders());
    // With fov 90 and no yaw or pitch, the window centre looks at the middle of the pattern, where
    // u and v are 0.5. Both red and green are then round(0.5 * 255) = 128, or 127 after texel
    // rounding, inside the tolerance of 4.
    r->Model(0)->fov = 90.0f;
    r->DrawFrame(Frame(pattern, kPanoW, kPanoH));
    const Pixels px = ReadBack(kW, kH);
    const rt::Rgb centre = px.At(kW / 2, kH / 2);
    EXPECT_NEAR(128, centre.r, 4);
    EXPECT_NEAR(128, centre.g, 4);
    // Red grows with u, so a larger value to the right means the picture is not mirrored.
    EXPECT_GT(px.At(kW / 2 + 40, kH / 2).r, centre.r + 10) << "right of centre shows more of the right half";
    // y + 40 is higher on screen, since read-back rows count from the bottom. Green grows with v
    // from the top row down, so a smaller value there means the picture is not upside down.
    EXPECT_LT(px.At(kW / 2, kH / 2 + 40).g, centre.g - 10) << "above centre shows rows nearer the top";
}

// Subtitles are laid over the view in screen space: the same pixels in every projection, on top of
// the picture, and nothing else of the view changes.
TEST(RendererGl, OverlayIsDrawnOnTopInScreenSpaceInEveryMode) {
    const std::vector<uint8_t> pattern = rt::UvCodedFrame(kPanoW, kPanoH);
    // The overlay must land on the same window pixels in a sphere view and in a planet view.
    for (int mode : {kModeSphere, kModePlanet}) {
        auto r = MakeRenderer({0, kPanoW, kPanoH}, mode);
        ASSERT_EQ(0, r->InitShaders());
        r->DrawFrame(Frame(pattern, kPanoW, kPanoH));
        // The plain read-back, taken before any overlay source is set, is the reference for the
        // untouched and blended pixels.
        const Pixels plain = ReadBack(kW, kH);

        // 100 x 20 at (110, 170) from the top-left: opaque yellow, its right half 50% white.
        r->SetOverlaySource([](int w, int h, ScreenOverlay& out) {
            // The source receives the window's size, which the overlay coordinates are relative
            // to.
            EXPECT_EQ(w, kW);
            EXPECT_EQ(h, kH);
            out.x = 110;
            out.y = 170;
            out.width = 100;
            out.height = 20;
            out.rgba.assign(size_t(out.width) * out.height * 4, 0);
            for (int y = 0; y < out.height; ++y)
                for (int x = 0; x < out.width; ++x) {
                    uint8_t* p = &out.rgba[(size_t(y) * out.width + x) * 4];
                    const bool half = x >= 50;
                    // The right half carries colour 128 with alpha 128. Drawn over a pixel, this
                    // gives 128 + (1 - 128/255) * under, or about 128 + under / 2, the result that
                    // premultiplied colour produces.
                    p[0] = half ? 128 : 255;
                    p[1] = half ? 128 : 255;
                    p[2] = half ? 128 : 0;
                    p[3] = half ? 128 : 255;
                }
        });
        r->DrawFrame(Frame(pattern, kPanoW, kPanoH));
        const Pixels over = ReadBack(kW, kH);
        // The overlay covers rows 170..189 from the top, so row 180 from the top is read-back row
        // 19.
        const int row = kH - 1 - 180; // read-back rows start at the bottom
        // x 130 lies in the opaque left half (columns 110..159), where the picture must not show
        // through.
        const rt::Rgb yellow = over.At(130, row);
        EXPECT_EQ(yellow.r, 255) << "mode " << mode;
        EXPECT_EQ(yellow.g, 255) << "mode " << mode;
        EXPECT_EQ(yellow.b, 0) << "mode " << mode;
        // x 190 lies in the translucent right half (columns 160..209). The same pixel without
        // overlay gives the colour underneath.
        const rt::Rgb under = plain.At(190, row);
        const rt::Rgb blended = over.At(190, row);
        EXPECT_NEAR(blended.r, 128 + under.r / 2, 3) << "mode " << mode;
        EXPECT_NEAR(blended.b, 128 + under.b / 2, 3) << "mode " << mode;
        // 100 rows from the top lies above the overlay, so the view there must match the plain
        // draw exactly.
        const rt::Rgb outside = over.At(160, kH - 1 - 100);
        const rt::Rgb before = plain.At(160, kH - 1 - 100);
        EXPECT_EQ(outside.r, before.r) << "mode " << mode << ": the view around it is untouched";
        EXPECT_EQ(outside.g, before.g) << "mode " << mode;

        // Setting an empty source removes the overlay. The yellow pixel's blue must return to the
        // pattern's own value, since the overlay's blue there was 0.
        r->SetOverlaySource({});
        r->DrawFrame(Frame(pattern, kPanoW, kPanoH));
        const Pixels cleared = ReadBack(kW, kH);
        EXPECT_EQ(cleared.At(130, row).b, plain.At(130, row).b) << "mode " << mode << ": gone once removed";
        // Releases the shaders before the renderer is destroyed at the end of this mode's loop.
        r->ReleaseShaders();
    }
}

// Intersects the ray with the plane z = 0, where the flat view's picture spans -1..1 in x and y.
// Points beyond 1.02 must be black, and a band of 0.97..1.02 around the edge is skipped.
Expectation FlatExpectation(const rt::Ray& ray) {
    const double t = -ray.origin[2] / ray.dir[2];
    const double x = ray.origin[0] + t * ray.dir[0];
    const double y = ray.origin[1] + t * ray.dir[1];
    if (std::fabs(x) > 1.02 || std::fabs(y) > 1.02)
        return {Expectation::Black, {}};
    if (std::fabs(x) > 0.97 || std::fabs(y) > 0.97)
        return {};
    // The camera looks from z = -1 toward +z, so screen right is -x: x = -1 gives u = 1 at the
    // right edge. y = 1 gives v = 0 at the top row, as UvCodedFrame codes it.
    const double u = (1 - x) / 2;
    const double v = (1 - y) / 2;
    return {Expectation::Colour,
            {static_cast<int>(std::lround(u * 255)), static_cast<int>(std::lround(v * 255)), 64}};
}

// The picture fitted into the window, its aspect kept, centred: what the flat view must show.
rt::Viewport LetterBox(int pw, int ph, int w, int h) {
    // For a 600 x 360 picture in the 320 x 200 window, scale = min(0.533, 0.556) = 0.533, and the
    // box is {0, 4, 320, 192}. A tall 200 x 400 picture is scaled by 0.5 into {110, 0, 100, 200}.
    const double scale = std::min(double(w) / pw, double(h) / ph);
    const int vw = static_cast<int>(std::lround(pw * scale));
    const int vh = static_cast<int>(std::lround(ph * scale));
    return {(w - vw) / 2, (h - vh) / 2, vw, vh};
}

TEST(RendererGl, FlatViewShowsTheWholePictureLetterBoxedWhateverCameOnBefore) {
    // At distance 1 with a 90-degree field, tan 45 = 1, so the -1..1 square at z = 0 exactly fills
    // whichever viewport LetterBox gives.
    Mat4 proj, view;
    IdentityM(proj);
    PostPerspectiveM(proj, 90, 1.0f, 0.1f, 100);
    IdentityM(view);
    PostLookAtM(view, 0, 0, -1, 0, 0, 0, 0, 1, 0);
    constexpr int fw = 960, fh = 480;
    std::unique_ptr<orbi::LensTable> tableA, tableB;
    ASSERT_NO_FATAL_FAILURE(BuildTwoLensTables(fw, fh, tableA, tableB));
    struct Case {
        const char* name;
        Source source;
        // Negative before means the flat view from the start. Otherwise the renderer first draws
        // in that mode, so its state must not leak into the flat view.
        int before; // the mode drawn first (-1: none)
    };
    const Case cases[] = {
        {"wide, fresh context", {0, 600, 360}, -1},
        {"tall, fresh context", {0, 200, 400}, -1},
        {"2:1 after the sphere", {0, kPanoW, kPanoH}, 0},
        {"2:1 after the little planet", {0, kPanoW, kPanoH}, 2},
        // The cross-fading program of a two-lens camera must show both lenses, not one and black.
        {"two lenses after the sphere", {2, fw, fh, tableA->data(), tableB->data()}, 0},
    };
    for (const Case& c : cases) {
        for (const FrameChroma layout : kLayouts) {
            const std::string label = std::string(c.name) + " " + LayoutName(layout);
            const std::vector<uint8_t> pattern = rt::UvCodedFrame(c.source.width, c.source.height);
            const VoutFrameBuffer frame = FrameAs(layout, pattern, c.source.width, c.source.height);
            // A case with no earlier mode starts in mode 6. Otherwise the first draw is in the
            // earlier mode, and the switch to 6 takes effect on the second draw.
            auto r = MakeRenderer(c.source, c.before < 0 ? 6 : c.before, {}, layout);
            ASSERT_EQ(0, r->InitShaders());
            r->DrawFrame(frame);
            r->SetViewMode(6);
            r->DrawFrame(frame);
            // The switch to the flat view must have been applied by the second draw.
            EXPECT_EQ(6, r->AppliedMode());
            const Pixels px = ReadBack(kW, kH);
            const rt::Viewport box = LetterBox(c.source.width, c.source.height, kW, kH);
            const int judged = CompareGrid(
                px, 6, [&](int x, int y) { return FlatExpectation(rt::PixelRay(proj, view, box, x, y)); },
                label.c_str(), 5, 5);
            // More than 1000 judged samples out of at most 2560 ensures the picture really fills
            // its box.
            EXPECT_GT(judged, 1000) << label;
            // The picture's top-left corner is at the box's top-left corner.
            const rt::Rgb topLeft = px.At(box.x + 3, box.y + box.h - 3);
            EXPECT_LT(topLeft.r, 12) << label;
            EXPECT_LT(topLeft.g, 12) << label;
            r->ReleaseShaders();
        }
    }
}

// Without the flag, an offscreen renderer keeps the full mesh. With it, thinning follows the
// GL_RENDERER string alone.
TEST(RendererGl, OnlyAWindowOnASoftwareRasteriserThinsTheSphere) {
    // An offscreen view (the command line's render) is drawn once and keeps every grid line: thinned
    // cells cost a 2:1 picture about 10 dB against the exact sphere.
    const std::vector<uint8_t> pattern = rt::UvCodedFrame(kPanoW, kPanoH);
    auto r = MakeRenderer({0, kPanoW, kPanoH}, 0);
    ASSERT_EQ(0, r->InitShaders());
    r->DrawFrame(Frame(pattern, kPanoW, kPanoH));
    EXPECT_FALSE(r->MeshThinned());
    // Reads the renderer string of the context the renderer just drew with and classifies it the
    // same way the renderer does.
    const bool software =
        COpenglRender::IsSoftwareRenderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    r->SetThinMeshOnSoftwareGl(true); // what a video window does
    r->DrawFrame(Frame(pattern, kPanoW, kPanoH));
    EXPECT_EQ(software, r->MeshThinned()) << "hardware GL never thins";
    r->ReleaseShaders();
}

// The decoder may offer more lines than the file has: the extra lines must not stretch the picture.
TEST(RendererGl, PaddedDecoderBufferShowsThePictureUnchanged) {
    const std::vector<uint8_t> pattern = rt::UvCodedFrame(kPanoW, kPanoH);
    std::vector<uint8_t> padded = pattern;
    // The padded buffer has two extra rows of white after the real picture, while the Source still
    // declares 360 rows.
    padded.resize(static_cast<size_t>(kPanoW) * (kPanoH + 2) * 4, 255);
    std::vector<Pixels> shots;
    for (const auto& [pixels, lines] :
         {std::make_pair(pattern, kPanoH), std::make_pair(padded, kPanoH + 2)}) {
        // Both shots use the planet mode on a new renderer each, so the only difference between
        // them is the frame's line count.
        auto r = MakeRenderer({0, kPanoW, kPanoH}, 2);
        ASSERT_EQ(0, r->InitShaders());
        r->DrawFrame(Frame(pixels, kPanoW, lines));
        r->DrawFrame(Frame(pixels, kPanoW, lines)); // second frame: replacement, not redefinition
        shots.push_back(ReadBack(kW, kH));
    }
    int maxDiff = 0;
    for (size_t i = 0; i < shots[0].rgba.size(); ++i)
        maxDiff = std::max(maxDiff, std::abs(shots[0].rgba[i] - shots[1].rgba[i]));
    // Shots of equal size are compared channel by channel, and at most one code of difference is
    // allowed.
    EXPECT_LE(maxDiff, 1);
}

// A still picture loaded from a file must show letterboxed in the flat view, like a video frame.
TEST(RendererGl, PictureIsDecodedWithPaddedRows) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An odd width makes the 3-byte rows need padding.
    const int w = 301, h = 151;
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y,
                         qRgb(static_cast<int>(std::lround((x + 0.5) / w * 255)),
                              static_cast<int>(std::lround((y + 0.5) / h * 255)), 64));
    const QString path = dir.filePath("picture.png");
    ASSERT_TRUE(img.save(path));

    auto r = MakeRenderer({0, w, h}, 6);
    ASSERT_EQ(0, r->InitShaders());
    // A null path returns -1 without touching the file system.
    EXPECT_EQ(-1, r->LoadPicture(nullptr));
    std::string logged;
    orbi::base::Log::setVerbose(true);
    // The sink captures logged by reference. It is reset before logged goes out of scope, and
    // verbosity is turned off again so later tests log as before.
    orbi::base::Log::setSink(
        [&logged](std::string_view, orbi::base::LogLevel, std::string_view text) { logged += text; });
    // A path that does not exist returns -2 and logs a line containing "load file[".
    EXPECT_EQ(-2, r->LoadPicture(dir.filePath("missing.png").toUtf8().constData()));
    orbi::base::Log::setSink({});
    orbi::base::Log::setVerbose(false);
    EXPECT_NE(std::string::npos, logged.find("load file["));
    ASSERT_EQ(0, r->LoadPicture(path.toUtf8().constData()));
    // The null pointer is cast so that the overload taking raw bytes is chosen; it draws the
    // loaded picture.
    r->DrawFrame(static_cast<const uint8_t*>(nullptr));
    const Pixels px = ReadBack(kW, kH);
    Mat4 proj, view;
    IdentityM(proj);
    PostPerspectiveM(proj, 90, 1.0f, 0.1f, 100);
    IdentityM(view);
    PostLookAtM(view, 0, 0, -1, 0, 0, 0, 0, 1, 0);
    CompareGrid(
        px, 5,
        [&](int x, int y) {
            return FlatExpectation(rt::PixelRay(proj, view, LetterBox(w, h, kW, kH), x, y));
        },
        "picture");
}

// A requested snapshot waits for a real draw, is written once, and reports failure through the
// same callback.
TEST(RendererGl, SnapshotWaitsForAFrameAndWritesTheView) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("shot.jpg").toStdString();
    int ticks = 0;
    std::string savedPath;
    bool savedOk = false;
    RenderCallbacks callbacks;
    callbacks.renderTick = [&] { ++ticks; };
    callbacks.screenshotSaved = [&](const std::string& p, bool ok) {
        savedPath = p;
        savedOk = ok;
    };
    const std::vector<uint8_t> pattern = rt::UvCodedFrame(kPanoW, kPanoH);
    auto r = MakeRenderer({0, kPanoW, kPanoH}, 0, callbacks);
    r->RequestSnapshot(path);
    // Draws before InitShaders: neither the tick nor the save callback may fire, so the request
    // must stay pending.
    r->DrawFrame(Frame(pattern, kPanoW, kPanoH)); // not initialised: nothing drawn, still pending
    EXPECT_EQ(0, ticks);
    EXPECT_TRUE(savedPath.empty());
    ASSERT_EQ(0, r->InitShaders());
    r->DrawFrame(Frame(pattern, kPanoW, kPanoH));
    EXPECT_EQ(1, ticks);
    // The first initialised draw both ticks and saves, to the requested path.
    EXPECT_EQ(path, savedPath);
    EXPECT_TRUE(savedOk);
    const Pixels px = ReadBack(kW, kH);
    QImage shot(QString::fromStdString(path));
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(kW, shot.width());
    EXPECT_EQ(kH, shot.height());
    // Rows are written top first. Compared where the view is smooth (JPEG blurs sharp colour edges).
    int compared = 0;
    // The grid runs from 10 to kW - 11 in steps of 17 and 10 to kH - 11 in steps of 13, so at most
    // 18 x 14 = 252 points. Their ±8 neighbourhoods stay inside the 320 x 200 read-back.
    for (int y = 10; y < kH - 10; y += 13)
        for (int x = 10; x < kW - 10; x += 17) {
            // Image row y counts from the top, so its read-back row is kH - 1 - y.
            const rt::Rgb g = px.At(x, kH - 1 - y);
            bool smooth = true;
            // JPEG spreads colour over its 16-pixel chroma blocks: judge pixels that far from any edge.
            for (int dy = -8; dy <= 8 && smooth; ++dy)
                for (int dx = -8; dx <= 8; ++dx) {
                    const rt::Rgb n = px.At(x + dx, kH - 1 - y - dy);
                    if (std::abs(n.r - g.r) > 12 || std::abs(n.g - g.g) > 12 || std::abs(n.b - g.b) > 12) {
                        smooth = false;
                        break;
                    }
                }
            // Pixels whose 17 x 17 neighbourhood varies by more than 12 codes in any channel are
            // skipped.
            if (!smooth)
                continue;
            ++compared;
            const QRgb s = shot.pixel(x, y);
            EXPECT_NEAR(g.r, qRed(s), 10) << x << "," << y;
            EXPECT_NEAR(g.g, qGreen(s), 10) << x << "," << y;
        }
    EXPECT_GT(compared, 40);
    // Taken once.
    savedPath.clear();
    // A draw after the save must not save again.
    r->DrawFrame(Frame(pattern, kPanoW, kPanoH));
    EXPECT_TRUE(savedPath.empty());
    // A folder that does not exist: reported as not written.
    r->RequestSnapshot(dir.filePath("no/such/dir/shot.jpg").toStdString());
    r->DrawFrame(Frame(pattern, kPanoW, kPanoH));
    EXPECT_FALSE(savedOk);
}

// Video: the context is created, used and released on the output thread, on a window that the GUI
// thread owns; the probe at construction runs on the GUI thread.
TEST(RendererGl, VideoWindowContextLivesOnTheOutputThread) {
    QWindow window;
    window.setSurfaceType(QSurface::OpenGLSurface);
    window.setFormat(CGlWindowSurface::WindowFormat());
    window.resize(240, 150);
    window.show();
    QElapsedTimer waited;
    waited.start();
    // Events are pumped for up to 5 seconds until the window is exposed. Drawing to an unexposed
    // window would leave nothing to snapshot.
    while (!window.isExposed() && waited.elapsed() < 5000)
        QGuiApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(window.isExposed());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string shotPath = dir.filePath("window.png").toStdString();
    // ticks is atomic because the output thread writes it. The other captured variables are read
    // only after join, which orders those writes.
    std::atomic<int> ticks{0};
    std::thread::id tickThread;
    bool saved = false;
    RenderCallbacks callbacks;
    callbacks.renderTick = [&] {
        ++ticks;
        tickThread = std::this_thread::get_id();
    };
    callbacks.screenshotSaved = [&](const std::string&, bool ok) { saved = ok; };
    // The renderer is built on the GUI thread from the native window id. GlMajor must already
    // report at least 2 here, before any context is used on the output thread.
    COpenglRender renderer(VideoWindowHandle{static_cast<unsigned long>(window.winId()), &window}, callbacks);
    ASSERT_GE(renderer.GlMajor(), 2);
    renderer.SetupMeshes(0, kPanoW, kPanoH, nullptr, nullptr);
    renderer.ResetAppliedMode();
    renderer.SetViewMode(0);

    const std::vector<uint8_t> pattern = rt::UvCodedFrame(kPanoW, kPanoH);
    int init = -100;
    std::thread::id outputId;
    // The whole context lifetime stays inside this thread: init, three draws with a snapshot
    // requested before the third, and release.
    std::thread output([&] {
        outputId = std::this_thread::get_id();
        init = renderer.InitShaders();
        // On a failed init the thread returns without drawing. The ASSERT after join reports the
        // code, since an ASSERT inside the thread would not stop the test.
        if (init != 0)
            return;
        for (int i = 0; i < 3; ++i) {
            if (i == 2)
                renderer.RequestSnapshot(shotPath);
            renderer.DrawFrame(Frame(pattern, kPanoW, kPanoH));
        }
        renderer.ReleaseShaders();
    });
    output.join();
    ASSERT_EQ(0, init);
    // Three draws give three ticks, all on the output thread.
    EXPECT_EQ(3, ticks.load());
    EXPECT_EQ(outputId, tickThread);
    // After ReleaseShaders the renderer is uninitialised and no mode counts as applied (-1).
    EXPECT_FALSE(renderer.Initialized());
    EXPECT_EQ(-1, renderer.AppliedMode());
    ASSERT_TRUE(saved);
    const QImage shot(QString::fromStdString(shotPath));
    // The snapshot has the window's size in device pixels, which is its logical size times the
    // device pixel ratio.
    EXPECT_EQ(QSize(240, 150) * window.devicePixelRatio(), shot.size());
    // The middle of the view shows the middle of the panorama, as on the offscreen surface.
    const QRgb centre = shot.pixel(shot.width() / 2, shot.height() / 2);
    // The window is 240 x 150 rather than square, and the window system may scale it, so the
    // centre is checked loosely. The second check only confirms the image is not black.
    EXPECT_NEAR(128, qRed(centre), 40);
    EXPECT_GT(qRed(centre) + qGreen(centre), 60) << "something was drawn";
}

// ---- Camera sources -------------------------------------------------------------------------------

Expectation SceneExpectation(const rt::Vec3& dir) {
    // Normalises first, so a hit point on the unit sphere and a grid direction of any length both
    // map to SceneColour of a unit vector.
    return {Expectation::Colour, rt::SceneColour(rt::Normalised(dir))};
}

// A two-lens frame painted from its own tables must render the scene continuously, including
// across the band where the lenses cross-fade.
TEST(RendererGl, DoubleFisheyeSphereHasNoSeam) {
    constexpr int fw = 960, fh = 480;
    std::unique_ptr<orbi::LensTable> tableA, tableB;
    ASSERT_NO_FATAL_FAILURE(BuildTwoLensTables(fw, fh, tableA, tableB));
    std::vector<uint8_t> frame(static_cast<size_t>(fw) * fh * 4, 0);
    // Each lens painted up to its circle (95 degrees); beyond, the blend gives it no weight.
    rt::PaintFromTable(tableA->data(), 0, 47.5, fw, fh, frame, rt::SphereGridDirection);
    rt::PaintFromTable(tableB->data(), 3.5, 51, fw, fh, frame,
                       [](double R, double C) { return rt::SphereGridDirection(R + 39, C); });

    struct Case {
        // Gives the mesh's yaw, pitch and fov. The expected camera reuses them with the near
        // plane, far plane and eye distance of the sphere cases.
        float yaw, pitch, fov;
    };
    for (const FrameChroma layout : kLayouts) {
        const VoutFrameBuffer video = FrameAs(layout, frame, fw, fh);
        for (const Case& c : {Case{0, 0, 136}, Case{0, 60, 100}, Case{90, 20, 120}}) {
            auto r = MakeRenderer({2, fw, fh, tableA->data(), tableB->data()}, 0, {}, layout);
            ASSERT_EQ(0, r->InitShaders());
            CShapeModel* mesh = r->Model(0);
            mesh->yaw = c.yaw;
            mesh->pitch = c.pitch;
            mesh->fov = c.fov;
            r->DrawFrame(video);
            const Pixels px = ReadBack(kW, kH);
            Mat4 proj, view;
            rt::BuildMatrices({c.fov, 0.5f, 100, -1.3f, c.pitch, c.yaw, false}, proj, view);
            const rt::Viewport vp = rt::SquareViewport(kW, kH);
            int inBand = 0;
            std::ostringstream label;
            label << "double fisheye " << LayoutName(layout) << " yaw " << c.yaw << " pitch " << c.pitch;
            // Builds a sampler for CompareGrid. bandOnly is copied into the closure, and the other
            // captures are by reference, including inBand, which each judged band hit increments.
            auto expect = [&](bool bandOnly) {
                return [&, bandOnly](int x, int y) -> Expectation {
                    const rt::Ray ray = rt::PixelRay(proj, view, vp, x, y);
                    const auto hit = rt::HitSphere(ray, 1.0);
                    if (!hit)
                        return rt::MissMargin(ray, 1.0) > 0.01 && !bandOnly
                                   ? Expectation{Expectation::Black, {}}
                                   : Expectation{};
                    // Grazing hits under a chord of 0.2 are skipped, as the nearest texels there
                    // are far apart on the sphere.
                    if (hit->chord < 0.2)
                        return {};
                    // The band is where |x| < 0.07 on the unit sphere's far wall.
                    const bool band = std::fabs(hit->point[0]) < 0.07;
                    if (bandOnly && !band)
                        return {};
                    inBand += band;
                    return SceneExpectation(hit->point);
                };
            };
            // The coarse pass judges the whole view, misses included.
            CompareGrid(px, 10, expect(false), label.str().c_str());
            // Every pixel of the cross-fade band, where a seam would show.
            label << " blend band";
            // The count from the coarse pass is discarded, so inBand counts only the dense pass:
            // every column and every other row.
            inBand = 0;
            CompareGrid(px, 10, expect(true), label.str().c_str(), 1, 2);
            if (c.pitch == 0) {
                // Looking straight ahead at pitch 0, the dense pass must find more than 400 band
                // pixels. With the band out of view, the no-seam check would pass without judging
                // anything.
                EXPECT_GT(inBand, 400) << "the blend band is in view";
            }
        }
    }
}

// Gives one single-fisheye frame: a zero-filled table built for a lens centred at (400, 300) with
// radius 280 in an 800 x 600 frame, painted from grid rows 0..48 with cap directions. Several
// tests share it.
struct CapRig {
    static constexpr int fw = 800, fh = 600;
    std::unique_ptr<orbi::LensTable> table = std::make_unique<orbi::LensTable>();
    std::vector<uint8_t> frame = std::vector<uint8_t>(static_cast<size_t>(fw) * fh * 4, 0);
    CapRig() {
        // The table is zero-filled before the builder runs, so cells the builder leaves unwritten
        // hold zero.
        table->fill(0.0f);
        orbi::BuildSingleFisheyeTable(fw, fh, 400, 300, 280.0f, *table);
        rt::PaintFromTable(table->data(), 0, 48, fw, fh, frame, rt::CapGridDirection);
    }
};

// Judges a cap on the unit sphere by the hit's polar angle from +y. Up to 94 degrees shows the
// scene, 94..98 is skipped, and beyond 98 must be black.
Expectation CapExpectation(const rt::Ray& ray) {
    const auto hit = rt::HitSphere(ray, 1.0);
    if (!hit)
        return rt::MissMargin(ray, 1.0) > 0.01 ? Expectation{Expectation::Black, {}} : Expectation{};
    if (hit->chord < 0.2)
        return {};
    // The hit point lies on the unit sphere, so its y is the cosine of the polar angle. The clamp
    // keeps rounding from pushing acos outside its domain.
    const double polar = std::acos(std::clamp(hit->point[1], -1.0, 1.0)) * 180 / M_PI;
    if (polar > 98.0) {
        // Only the inside of the cap is drawn: behind an open side nothing shows.
        return {Expectation::Black, {}};
    }
    if (polar > 94.0)
        return {};
    return SceneExpectation(hit->point);
}

// Modes 3 and 4 show the single-fisheye cap, including turned and upside-down in-dome views, each
// checked against its own expected camera and viewport.
TEST(RendererGl, HalfBallAndInDomeShowTheSingleFisheyeCap) {
    CapRig rig;
    struct Case {
        const char* name;
        int mode;
        float yaw, pitch, fov;
        bool direction;
        rt::Camera camera;
        // The in-dome cases expect a viewport twice the window's height. It is shifted down by one
        // window height except upside down, where it starts at the bottom row.
        rt::Viewport viewport;
    };
    const Case cases[] = {
        {"half-ball",
         3,
         0,
         90,
         122,
         false,
         {122, 0.1f, 100, -1.3f, 90, 0, false},
         rt::SquareViewport(kW, kH)},
        {"half-ball turned",
         3,
         40,
         130,
         100,
         false,
         {100, 0.1f, 100, -1.3f, 130, 40, false},
         rt::SquareViewport(kW, kH)},
        // Entering the in-dome mode sets pitch 0, which the dome's limits raise to 5.
        {"in-dome", 4, 40, 0, 65, false, {65, 0.1f, 100, -1.3f, 5, 40, false}, {0, -kH, kW, 2 * kH}},
        {"in-dome upside down",
         4,
         40,
         0,
         65,
         true,
         {65, 0.1f, 100, -1.3f, 175, 40, true},
         {0, 0, kW, 2 * kH}},
    };
    for (const Case& c : cases) {
        // The second lens table is null, since a single-fisheye source has only one.
        auto r = MakeRenderer({1, CapRig::fw, CapRig::fh, rig.table->data(), nullptr}, c.mode);
        ASSERT_EQ(0, r->InitShaders()) << c.name;
        if (c.direction)
            r->SetDirection(true);
        CShapeModel* mesh = r->Model(c.mode);
        mesh->yaw = c.yaw;
        mesh->pitch = c.pitch;
        mesh->fov = c.fov;
        r->DrawFrame(Frame(rig.frame, CapRig::fw, CapRig::fh));
        const Pixels px = ReadBack(kW, kH);
        Mat4 proj, view;
        rt::BuildMatrices(c.camera, proj, view);
        // More than 200 judged samples ensures the cap, not skips, fills most of the view.
        const int judged = CompareGrid(
            px, 10, [&](int x, int y) { return CapExpectation(rt::PixelRay(proj, view, c.viewport, x, y)); },
            c.name);
        EXPECT_GT(judged, 200) << c.name;
    }
}

// PSNR of the colours of two read-backs of one size, dB.
double Psnr(const Pixels& a, const Pixels& b) {
    // Compares colour channels only; every fourth byte, alpha, is skipped. Equal images return 99.
    // If every channel differs by one code, the mean square is 1 and the result is 10 *
    // log10(65025) = 48.1 dB.
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); ++i) {
        if (i % 4 == 3)
            continue;
        const double d = double(a.rgba[i]) - double(b.rgba[i]);
        sum += d * d;
        ++n;
    }
    return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(n) / sum);
}

// A panorama continuous across its wrap, as a camera's is, with fine detail in its brightness (a
// camera's colour varies slower: 4:2:0 keeps it at half resolution anyway).
std::vector<uint8_t> DetailedPanorama(int w, int h) {
    // The fill of 255 leaves every alpha opaque; the loop then sets blue, green and red.
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Blue and red follow the cosine and sine of the column angle, which take the same
            // value at both ends of the angle's range.
            const double a = 2 * M_PI * (x + 0.5) / w;
            // The detail term of ±30 keeps every channel within 0..255: blue and red range over
            // 128 ± 100, and green over 20..230.
            const double detail = 30 * std::sin(x * 0.45) * std::cos(y * 0.35);
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(std::lround(128 + 70 * std::cos(a) + detail));
            p[1] = static_cast<uint8_t>(std::lround(50 + 150 * (y + 0.5) / h + detail));
            p[2] = static_cast<uint8_t>(std::lround(128 + 70 * std::sin(a) + detail));
        }
    return px;
}

// An opaque yellow bar 60 x 10 at (20, 30) from the top-left.
void YellowBar(int, int, ScreenOverlay& out) {
    out.x = 20;
    out.y = 30;
    out.width = 60;
    out.height = 10;
    out.rgba.assign(size_t(out.width) * out.height * 4, 255);
    // Every byte starts at 255, so setting the byte at index 2 to 0 makes each pixel opaque
    // yellow.
    for (size_t i = 2; i < out.rgba.size(); i += 4)
        out.rgba[i] = 0;
}

// A still view's video drawn through the per-view lookup tables on the CPU shows the mesh's picture:
// every mesh mode, the two-lens cross-fade across the seam, a window of odd size, the overlay on top.
TEST(RendererGl, MappedViewShowsTheMeshesPicture) {
    constexpr int fw = 960, fh = 480;
    std::unique_ptr<orbi::LensTable> tableA, tableB;
    ASSERT_NO_FATAL_FAILURE(BuildTwoLensTables(fw, fh, tableA, tableB));
    std::vector<uint8_t> twoLensFrame(static_cast<size_t>(fw) * fh * 4, 0);
    rt::PaintFromTable(tableA->data(), 0, 47.5, fw, fh, twoLensFrame, rt::SphereGridDirection);
    rt::PaintFromTable(tableB->data(), 3.5, 51, fw, fh, twoLensFrame,
                       [](double R, double C) { return rt::SphereGridDirection(R + 39, C); });
    CapRig rig;
    const std::vector<uint8_t> pano = DetailedPanorama(kPanoW, kPanoH);
    // Pairs a source with its painted BGRA picture. The pointer borrows vectors that outlive the
    // loop.
    struct Picture {
        Source source;
        const std::vector<uint8_t>* bgra;
    };
    const Picture equirect{{0, kPanoW, kPanoH}, &pano};
    const Picture twoLenses{{2, fw, fh, tableA->data(), tableB->data()}, &twoLensFrame};
    const Picture cap{{1, CapRig::fw, CapRig::fh, rig.table->data(), nullptr}, &rig.frame};
    const struct {
        const char* name;
        Picture picture;
        int mode;
        float fov, yaw, pitch;
        bool direction;
        int w, h;
    } cases[] = {
        {"sphere", equirect, kModeSphere, 100, 30, 20, false, kW, kH},
        {"sphere, odd window", equirect, kModeSphere, 90, 170, -10, false, 321, 201},
        {"sphere upside down", equirect, kModeSphere, 110, 50, 10, true, kW, kH},
        {"tile", equirect, kModeTile, 80, 200, -30, false, kW, kH},
        {"planet", equirect, kModePlanet, 160, 45, -90, false, kW, kH},
        {"half-ball", cap, kModeHalfball, 100, 40, 130, false, kW, kH},
        {"in-dome", cap, kModeIndome, 65, 40, 0, false, kW, kH},
        {"two-lens seam", twoLenses, kModeSphere, 136, 0, 0, false, kW, kH},
        {"two-lens planet", twoLenses, kModePlanet, 160, 80, -90, false, kW, kH},
    };
    // Each case is drawn twice into renderers of its own window size, once by the mesh and once
    // through the tables, from the same planar frame.
    for (const auto& c : cases) {
        const VoutFrameBuffer frame =
            PlanarFrame(*c.picture.bgra, c.picture.source.width, c.picture.source.height);
        // Overlay and table use are set before InitShaders. The view is set only after the first
        // draw has applied the mode, so the second draw shows these values.
        const auto draw = [&](ViewMapUse use) {
            auto r = MakeRenderer(c.picture.source, c.mode, {}, FrameChroma::I420, c.w, c.h);
            r->SetViewMapUse(use);
            r->SetOverlaySource(YellowBar);
            EXPECT_EQ(0, r->InitShaders()) << c.name;
            if (c.direction)
                r->SetDirection(true);
            r->DrawFrame(frame); // applies the mode
            CShapeModel* mesh = r->Model(c.mode);
            mesh->fov = c.fov;
            mesh->yaw = c.yaw;
            mesh->pitch = c.pitch;
            r->DrawFrame(frame);
            // ViewMapUse::Always must take the table path on any GL. ViewMapUse::Never must never
            // take it.
            EXPECT_EQ(use == ViewMapUse::Always, r->LastDrawMapped()) << c.name;
            return ReadBack(c.w, c.h);
        };
        const Pixels mesh = draw(ViewMapUse::Never);
        const Pixels mapped = draw(ViewMapUse::Always);
        // 40 dB or more against the mesh's own picture allows small filtering differences but not
        // a shifted or wrong mapping.
        EXPECT_GE(Psnr(mesh, mapped), 40.0) << c.name;
        // 35 rows from the top, column 40, lies inside the bar, which covers columns 20..79 and
        // rows 30..39. The window height is taken from the case, since one window has an odd size.
        const rt::Rgb bar = mapped.At(40, c.h - 1 - 35);
        EXPECT_TRUE(bar.r == 255 && bar.g == 255 && bar.b == 0) << c.name << ": the overlay is on top";
    }
    // Packed frames are left to the mesh.
    auto r = MakeRenderer(equirect.source, kModeSphere, {}, FrameChroma::Rv32);
    r->SetViewMapUse(ViewMapUse::Always);
    ASSERT_EQ(0, r->InitShaders());
    r->DrawFrame(Frame(pano, kPanoW, kPanoH));
    EXPECT_FALSE(r->LastDrawMapped());
}

// On a software rasteriser the tables are built for a view drawn twice in a row: a view that has just
// moved is the mesh's, exactly, so no frame shows an older view; the tables, once built, show every
// new picture.
TEST(RendererGl, MappedViewWaitsForAStillViewAndNeverShowsAnOldOne) {
    const std::vector<uint8_t> pano = DetailedPanorama(kPanoW, kPanoH);
    std::vector<uint8_t> other = pano;
    for (uint8_t& v : other)
        v = static_cast<uint8_t>(255 - v); // a negative: the same detail, in brightness
    const VoutFrameBuffer first = PlanarFrame(pano, kPanoW, kPanoH);
    const VoutFrameBuffer second = PlanarFrame(other, kPanoW, kPanoH);
    struct Step {
        const VoutFrameBuffer* frame;
        float yaw, pitch;
        bool mapped; // on a software rasteriser
    };
    // Tables are used only when the view equals the previous draw's. The trace: step 0 is the
    // first draw, step 1 moves, step 2 repeats (mapped), step 3 is a new picture at the same view
    // (mapped), step 4 moves, steps 5 and 6 repeat (mapped).
    const Step steps[] = {
        {&first, 0, 0, false},    {&first, 30, 10, false},    {&first, 30, 10, true},
        {&second, 30, 10, true},  {&second, 120, -20, false}, {&second, 120, -20, true},
        {&first, 120, -20, true},
    };
    bool software = false;
    // Each run uses a new renderer. software is recorded inside the run because the GL string is
    // only read while its context exists.
    const auto run = [&](ViewMapUse use) {
        std::vector<Pixels> shown;
        auto r = MakeRenderer({0, kPanoW, kPanoH}, kModeSphere, {}, FrameChroma::I420);
        r->SetViewMapUse(use);
        EXPECT_EQ(0, r->InitShaders());
        software = COpenglRender::IsSoftwareRenderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
        for (const Step& step : steps) {
            r->Model(kModeSphere)->yaw = step.yaw;
            r->Model(kModeSphere)->pitch = step.pitch;
            r->DrawFrame(*step.frame);
            // Only the SoftwareGl run on a software rasteriser may take the table path, and only
            // at the steps marked mapped.
            EXPECT_EQ(use != ViewMapUse::Never && software && step.mapped, r->LastDrawMapped())
                << "step " << shown.size();
            shown.push_back(ReadBack(kW, kH));
        }
        return shown;
    };
    const std::vector<Pixels> mesh = run(ViewMapUse::Never);
    const std::vector<Pixels> mixed = run(ViewMapUse::SoftwareGl);
    // The skip comes after both runs, so the LastDrawMapped checks inside them still run on
    // hardware GL, where no step may be mapped.
    if (!software)
        GTEST_SKIP() << "not a software rasteriser: the mesh draws every frame";
    // Unmapped steps must match the mesh run byte for byte, which shows that no frame after a move
    // reuses older tables. Mapped steps only need 40 dB.
    for (size_t i = 0; i < mesh.size(); ++i) {
        if (steps[i].mapped)
            EXPECT_GE(Psnr(mesh[i], mixed[i]), 40.0) << "step " << i;
        else
            EXPECT_TRUE(mesh[i].rgba == mixed[i].rgba)
                << "step " << i << ": the mesh's picture of the new view";
    }
}

// The player readies a new output's drawing before its first picture: nothing is handed out or ticked,
// and the first real frame shows that frame as a renderer without the warm-up would, through the
// view's tables at once where they are used.
TEST(RendererGl, WarmUpShowsNothingAndTheFirstFrameIsTheFramesPicture) {
    const std::vector<uint8_t> pano = DetailedPanorama(kPanoW, kPanoH);
    std::vector<uint8_t> negative = pano;
    for (uint8_t& v : negative)
        v = static_cast<uint8_t>(255 - v);
    const VoutFrameBuffer frame = PlanarFrame(pano, kPanoW, kPanoH);
    const VoutFrameBuffer other = PlanarFrame(negative, kPanoW, kPanoH);

    // Gives the reference: a renderer without warm-up draws the frame once at yaw 40.
    auto plain = MakeRenderer({0, kPanoW, kPanoH}, kModeSphere, {}, FrameChroma::I420);
    ASSERT_EQ(0, plain->InitShaders());
    plain->Model(kModeSphere)->yaw = 40;
    plain->DrawFrame(frame);
    const Pixels expected = ReadBack(kW, kH);

    int ticks = 0, handedOut = 0;
    RenderCallbacks callbacks;
    callbacks.renderTick = [&] { ++ticks; };
    callbacks.frameDrawn = [&](const uint8_t*, int, int) { ++handedOut; };
    auto r = MakeRenderer({0, kPanoW, kPanoH}, kModeSphere, callbacks, FrameChroma::I420);
    r->SetViewMapUse(ViewMapUse::SoftwareGl);
    ASSERT_EQ(0, r->InitShaders());
    const bool software =
        COpenglRender::IsSoftwareRenderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    r->Model(kModeSphere)->yaw = 40;
    // The yaw is set before the warm-up, so the tables it builds are for the view the first frame
    // will use.
    r->WarmUp(other); // another picture: what the warm-up draws must not linger
    EXPECT_EQ(0, ticks);
    EXPECT_EQ(0, handedOut);
    // The first real frame produces exactly one tick and hands exactly one frame out; the warm-up
    // produced neither.
    r->DrawFrame(frame);
    EXPECT_EQ(1, ticks);
    EXPECT_EQ(1, handedOut);
    EXPECT_EQ(software, r->LastDrawMapped()) << "the view's tables are built by the warm-up";
    const Pixels shown = ReadBack(kW, kH);
    // On a software rasteriser the table path only needs 40 dB against the mesh. Elsewhere the
    // mesh draws both, and the pictures must match byte for byte.
    if (software)
        EXPECT_GE(Psnr(expected, shown), 40.0);
    else
        EXPECT_TRUE(expected.rgba == shown.rgba);
}

TEST(RendererGl, LayerUnrollsTheRing) {
    CapRig rig;
    auto r = MakeRenderer({1, CapRig::fw, CapRig::fh, rig.table->data(), nullptr}, 5);
    ASSERT_EQ(0, r->InitShaders());
    // The layer mode starts at fov 85 without any setting. The expected camera below uses the same
    // value.
    EXPECT_FLOAT_EQ(85.0f, r->Model(5)->fov);
    // Draws the current state and judges it on the plane z = 0, seen from z = -1 with pitch 180.
    // columnShift is added to every expected grid column.
    auto drawAndCheck = [&](int columnShift, const char* label) {
        r->DrawFrame(Frame(rig.frame, CapRig::fw, CapRig::fh));
        const Pixels px = ReadBack(kW, kH);
        Mat4 proj, view;
        rt::BuildMatrices({85, 0.1f, 100, -1.0f, 180, 0, false}, proj, view);
        const rt::Viewport vp = rt::SquareViewport(kW, kH);
        CompareGrid(
            px, 10,
            [&](int x, int y) -> Expectation {
                const rt::Ray ray = rt::PixelRay(proj, view, vp, x, y);
                const double t = -ray.origin[2] / ray.dir[2];
                const double mx = ray.origin[0] + t * ray.dir[0];
                const double my = ray.origin[1] + t * ray.dir[1];
                // Converts the plane point to a fractional layer column l and a vertical position
                // my. Outside the layer's extent the pixel must be black. Pixels at its side
                // edges, its middle line and its top and bottom edges are skipped.
                const double l = 45 - mx * 90 / 0.93;
                if (l < -0.5 || l > 90.5 || my < -39.5 / 80 || my > 39.5 / 80)
                    return {Expectation::Black, {}};
                if (l < 0.5 || l > 89.5 || std::fabs(my) < 0.02 || std::fabs(my) > 38.5 / 80)
                    return {};
                // Below the middle (k < 40) rows map to grid row k + 9 with columns from 0; above
                // it, to row k - 31 with columns from 90. For example, mx = 0 and my = -0.25 give
                // l = 45, k = 19, row 28 and column 45.
                const double k = my <= 0 ? 39 + 80 * my : 40 + 80 * my;
                const double row = k < 40 ? k + 9 : k - 31;
                double col = (k < 40 ? 0 : 90) + l + columnShift;
                // Wraps the column into [0, 180): column 89 + 90 + a shift of 10 gives 189, which
                // becomes 9.
                col = std::fmod(col + 360.0, 180.0);
                if (col > 179.0)
                    return {}; // where the ring closes, the interpolation spans the seam
                return SceneExpectation(rt::CapGridDirection(row, col));
            },
            label);
    };
    drawAndCheck(0, "layer");
    // A yaw step of 10 turns the ring by ten columns.
    r->Model(5)->yaw = 10.0f;
    drawAndCheck(10, "layer turned by 10 columns");
}

} // namespace

// Sets up the environment the GL tests need, then runs all tests.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest discovery) must work without a display.
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // GLEW loads its entry points through GLX.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "xcb_glx");
    // The display must accept connections before QGuiApplication connects to it.
    orbi::test::WaitForTheXServer();
    // A QGuiApplication must exist for the duration of RUN_ALL_TESTS, for the Qt window, images
    // and event processing the tests use.
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
