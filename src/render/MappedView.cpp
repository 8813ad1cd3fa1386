/*
 * Draws a still planar view without the mesh: each window pixel is looked up in a per-view map on
 * the CPU, and the result is shown as one textured quad. Draw works out a Key of everything the
 * map depends on and builds the map (Build) only when the same key comes two frames running or
 * atOnce asks for it; a key whose build failed is not tried again. Each frame, the planes are
 * mapped and converted to BGRA in bands of rows, uploaded into one texture (Upload) and drawn with
 * a one-fetch program. MakeGl creates the GL objects on first use on the current context, and
 * ReleaseGl forgets them.
 */
#include <GL/glew.h>

#include "render/MappedView.h"

#include "base/Log.h"

#include "base/RowSplitter.h"
#include "render/CShapeModel.h"
#include "render/GlShader.h"
#include "render/PlanarToBgra.h"
#include "render/ViewFrameMap.h"
#include "render/YuvColour.h"

#include <cstring>

namespace {

// The quad's positions come in clip space: no matrices.
const char* const kQuadVertex = R"(attribute vec2 a_Position;
attribute vec2 a_UV;
varying vec2 v_UV;
void main()
{
gl_Position = vec4(a_Position, 0.0, 1.0);
v_UV = a_UV;
}
)";

// The picture is converted and masked on the CPU already: one fetch, texel for pixel, which a software
// rasteriser runs as little more than a copy.
const char* const kQuadFragment = R"(varying vec2 v_UV;
uniform sampler2D sTexture;
void main()
{
gl_FragColor = texture2D(sTexture, v_UV);
}
)";

// Row 0 of the mapped picture is the top of the quad.
const float kQuadPositions[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
// In the order of kQuadPositions (bottom left, bottom right, top left, top right), the order in
// which a four-vertex triangle strip covers the quad with two triangles.
const float kQuadUv[] = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f};

} // namespace

struct MappedView::Gl {
    GLuint vertexShader = 0, fragmentShader = 0, program = 0;
    GLuint picture = 0;
    // Release sets this back to false, so dropping the GL objects lets a later context try the
    // program again.
    bool failed = false; // the program did not build: never tried again on this context

    void Release() {
        if (program)
            glDeleteProgram(program);
        if (vertexShader)
            glDeleteShader(vertexShader);
        if (fragmentShader)
            glDeleteShader(fragmentShader);
        if (picture)
            glDeleteTextures(1, &picture);
        *this = Gl();
    }
};

// The matrices are compared byte for byte, so any change in a float, even the sign of a zero,
// counts as another view; a new generation makes every key built before it stale.
bool MappedView::Key::operator==(const Key& o) const {
    return mesh == o.mesh && indices == o.indices && indexCount == o.indexCount &&
           std::memcmp(view.m, o.view.m, sizeof view.m) == 0 &&
           std::memcmp(proj.m, o.proj.m, sizeof proj.m) == 0 && viewport.x == o.viewport.x &&
           viewport.y == o.viewport.y && viewport.width == o.viewport.width &&
           viewport.height == o.viewport.height && windowWidth == o.windowWidth &&
           windowHeight == o.windowHeight && pictureWidth == o.pictureWidth &&
           pictureHeight == o.pictureHeight && blend == o.blend && generation == o.generation;
}

MappedView::MappedView() : map_(std::make_unique<ViewFrameMap>()), gl_(std::make_unique<Gl>()) {}

MappedView::~MappedView() = default;

// Without a current context no GL call can be made, so the names are only forgotten; in both cases
// the texture's size is cleared so that the next Upload defines its storage again.
void MappedView::ReleaseGl(bool contextCurrent) {
    if (contextCurrent)
        gl_->Release();
    else
        *gl_ = Gl();
    definedWidth_ = definedHeight_ = 0;
}

bool MappedView::MakeGl() {
    if (gl_->program)
        return true;
    if (gl_->failed)
        return false;
    // Each step runs only when the one before it produced a name, so a failure anywhere leaves
    // program at 0.
    gl_->vertexShader = CompileGlShader(GL_VERTEX_SHADER, kQuadVertex, "mapped view vertex shader");
    gl_->fragmentShader =
        gl_->vertexShader ? CompileGlShader(GL_FRAGMENT_SHADER, kQuadFragment, "mapped view fragment shader")
                          : 0;
    const GlAttributeBinding bindings[] = {{kPositionLocation, "a_Position"}, {kUvLocation, "a_UV"}};
    gl_->program = gl_->fragmentShader ? LinkGlProgram(gl_->vertexShader, gl_->fragmentShader, bindings, 2,
                                                       "mapped view program")
                                       : 0;
    if (!gl_->program) {
        orbi::base::Log::write(orbi::base::LogCategory::kRender, orbi::base::LogLevel::Warning,
                               "the mapped view's program did not build; the mesh draws every frame");
        // Release clears failed, so the flag is set after it; later frames then return at once
        // without compiling again.
        gl_->Release();
        gl_->failed = true;
        return false;
    }
    glUseProgram(gl_->program);
    // The sampler reads texture unit 0; a program keeps its uniforms, so this is set only once.
    glUniform1i(glGetUniformLocation(gl_->program, "sTexture"), 0);
    glGenTextures(1, &gl_->picture);
    glBindTexture(GL_TEXTURE_2D, gl_->picture);
    // Nearest filtering: the texture is the window's size and the quad fills the same viewport, so
    // each texel is one pixel.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    definedWidth_ = definedHeight_ = 0;
    return true;
}

bool MappedView::Build(const View& view, const Key& key) {
    // Rounded up to even, so the chroma planes are exactly a quarter of the luma: a 641 x 361
    // window is built as 642 x 362, with 321 x 181 chroma.
    const int width = (view.windowWidth + 1) & ~1;
    const int height = (view.windowHeight + 1) & ~1;
    try {
        if (!splitter_)
            splitter_ = std::make_unique<orbi::base::RowSplitter>();
        if (width != outWidth_ || height != outHeight_) {
            const size_t lumaBytes = static_cast<size_t>(width) * static_cast<size_t>(height);
            luma_.assign(lumaBytes, 0);
            coverage_.assign(lumaBytes, 0);
            // 128 is the neutral chroma value of 8-bit Cb and Cr.
            cb_.assign(lumaBytes / 4, 128);
            cr_.assign(lumaBytes / 4, 128);
            pixels_.assign(lumaBytes, 0);
            outWidth_ = width;
            outHeight_ = height;
        }
    } catch (const std::exception&) {
        outWidth_ = outHeight_ = 0;
        return false;
    }
    raster_.Setup(*view.mesh, view.visibleIndices, view.visibleCount, view.view, view.proj, view.viewport,
                  view.blend);
    const std::string why =
        map_->Build(raster_, width, height, view.pictureWidth, view.pictureHeight, view.blend, *splitter_);
    // An empty message means the map was built; any other text is the reason it was not.
    if (!why.empty()) {
        orbi::base::Log::printf(orbi::base::LogCategory::kRender, orbi::base::LogLevel::Warning,
                                "mapped view: %s", why.c_str());
        return false;
    }
    map_->ExtendChromaEdges();
    // One coverage row per output row is copied out for the colour pass to read.
    for (int r = 0; r < height; ++r)
        map_->CoverageRow(r, coverage_.data() + static_cast<size_t>(r) * static_cast<size_t>(width));
    // The key is recorded only after a whole build succeeded.
    built_ = key;
    haveBuilt_ = true;
    return true;
}

bool MappedView::Readable(const View& view, const VoutFrameBuffer& frame) {
    return view.mesh && frame.chroma == FrameChroma::I420 && frame.pixels && view.windowWidth > 0 &&
           view.windowHeight > 0 && view.pictureWidth > 0 && view.pictureHeight > 0 &&
           static_cast<uint32_t>(view.pictureWidth) <= frame.width &&
           static_cast<uint32_t>(view.pictureHeight) <= frame.height;
}

MappedView::Key MappedView::KeyOf(const View& view) const {
    Key key;
    key.mesh = view.mesh;
    key.indices = view.drawIndices;
    key.indexCount = view.drawIndexCount;
    key.view = view.view;
    key.proj = view.proj;
    key.viewport = view.viewport;
    key.windowWidth = view.windowWidth;
    key.windowHeight = view.windowHeight;
    key.pictureWidth = view.pictureWidth;
    key.pictureHeight = view.pictureHeight;
    key.blend = view.blend;
    // The generation is read at call time, so a newer generation makes the built key differ.
    key.generation = generation_.load();
    return key;
}

bool MappedView::Ready(const View& view, const VoutFrameBuffer& frame) const {
    // The check Draw makes before drawing, without building anything.
    return haveBuilt_ && gl_->program && Readable(view, frame) && KeyOf(view) == built_;
}

bool MappedView::Draw(const View& view, const VoutFrameBuffer& frame, bool atOnce) {
    if (!Readable(view, frame) || view.visibleCount <= 0)
        return false;
    const Key key = KeyOf(view);
    // A key the same as the last frame's means the view has stood still for two frames in a row.
    const bool still = key == previous_;
    previous_ = key;
    if (!(haveBuilt_ && key == built_)) {
        // A view that moves every frame never builds: the first frame of a new view returns false
        // unless atOnce, and only its second identical frame builds.
        if ((!still && !atOnce) || (haveFailed_ && key == failed_))
            return false;
        // Cleared before building, so a failed build leaves no older map counted as ready.
        haveBuilt_ = false;
        if (!Build(view, key)) {
            failed_ = key;
            haveFailed_ = true;
            return false;
        }
    }
    if (!MakeGl())
        return false;

    // The lookups, then the colour (a row reads the chroma rows on both sides of it, so only once
    // every lookup is done); both in bands that the two threads take in turn.
    map_->KeepSourceColour(frame.colour);
    const orbi::PlanarView mapped{luma_.data(),  cb_.data(),    cr_.data(), outWidth_,
                                  outWidth_ / 2, outWidth_ / 2, outWidth_,  outHeight_};
    map_->Map({frame.Plane(0), frame.Plane(1), frame.Plane(2), static_cast<int>(frame.planes[0].pitch),
               static_cast<int>(frame.planes[1].pitch), static_cast<int>(frame.planes[2].pitch),
               view.pictureWidth, view.pictureHeight},
              mapped, *splitter_);
    // The converter is set up again only when the frame's colour differs from the one it has.
    if (bgra_.Colour() != frame.colour)
        bgra_.SetColour(frame.colour);
    // The band function captures nothing and gets its data through the context pointer.
    struct ColourJob {
        const PlanarToBgra* convert;
        orbi::ConstPlanarView mapped;
        const uint8_t* coverage;
        uint32_t* out;
    } colour{&bgra_,
             {mapped.y, mapped.cb, mapped.cr, mapped.yStride, mapped.cbStride, mapped.crStride, mapped.width,
              mapped.height},
             coverage_.data(),
             pixels_.data()};
    splitter_->RunInBands(
        [](void* context, int begin, int end) {
            const ColourJob& j = *static_cast<const ColourJob*>(context);
            const size_t width = static_cast<size_t>(j.mapped.width);
            for (int r = begin; r < end; ++r)
                j.convert->Row(j.mapped, j.coverage + static_cast<size_t>(r) * width, r,
                               j.out + static_cast<size_t>(r) * width);
        },
        &colour, outHeight_, 32);

    glUseProgram(gl_->program);
    Upload(outWidth_, outHeight_);
    // The tables' bottom row is the window's; an odd window's extra row and column lie beyond its
    // top and right edges, unseen.
    glViewport(0, 0, outWidth_, outHeight_);
    // Culling is off so that the mesh's culling setting cannot drop the quad.
    glDisable(GL_CULL_FACE);
    glEnableVertexAttribArray(kPositionLocation);
    // These are pointers into client memory, which GL reads as such only while no array buffer is
    // bound.
    glVertexAttribPointer(kPositionLocation, 2, GL_FLOAT, GL_FALSE, 0, kQuadPositions);
    glEnableVertexAttribArray(kUvLocation);
    glVertexAttribPointer(kUvLocation, 2, GL_FLOAT, GL_FALSE, 0, kQuadUv);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Disabled again so that no array stays enabled over the quad's data when the mesh program
    // draws next.
    glDisableVertexAttribArray(kPositionLocation);
    glDisableVertexAttribArray(kUvLocation);
    return true;
}

void MappedView::Upload(int width, int height) {
    // The storage is defined again only when the size changes; otherwise the texels are replaced
    // in the storage already there.
    const bool define = width != definedWidth_ || height != definedHeight_;
    // Rows are width * 4 bytes, tightly packed; both settings are set each time because other
    // uploads on the context may change them.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, gl_->picture);
    // BGRA: the software rasterisers' own pixel order, so the upload is a plain copy.
    if (define)
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels_.data());
    else
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels_.data());
    definedWidth_ = width;
    definedHeight_ = height;
}
