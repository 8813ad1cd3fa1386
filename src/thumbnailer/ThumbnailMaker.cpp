/*
 * Chooses how to make a thumbnail by what the file holds. A JPEG signature leads to FromJpeg,
 * which reads the whole file; PNG and BMP lead to FromMedia as still pictures; anything else goes
 * to FromMedia as a video. Within each, the order of tests decides `kind`: a camera calibration on
 * a file not yet stitched gives the stitched preview, then a panorama mark or an exact 2:1 size
 * gives a little planet, and anything else is scaled plainly, a JPEG first turned upright by its
 * Exif orientation.
 */
#include "thumbnailer/ThumbnailMaker.h"

#include "calibration/PictureSignature.h"
#include "calibration/RegularFile.h"
#include "calibration/StitchedFile.h"
#include "thumbnailer/CameraPreview.h"
#include "thumbnailer/JpegPicture.h"
#include "thumbnailer/MediaPicture.h"
#include "thumbnailer/PictureOps.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace orbi::thumbnailer {
namespace {

// A photo larger than this is not a camera's or a panorama's, and is not read whole into memory.
constexpr uint64_t kMaxPhotoBytes = 512ull << 20;

std::string ReadWhole(const std::string& path, std::vector<uint8_t>& bytes) {
    RegularFile file;
    std::string why;
    if (file.Open(path, &why) != RegularFile::Status::Ok)
        return why;
    // The size is checked before any allocation, so an oversized file costs no memory.
    if (file.Size() > kMaxPhotoBytes)
        return "the photo is too large for a thumbnail";
    // Sized from the size the file reports; the loop stops at end of file and the final resize
    // keeps only what was read if the file turned out shorter.
    bytes.resize(static_cast<size_t>(file.Size()));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = read(file.Fd(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return "reading " + path + ": " + std::strerror(errno);
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return {};
}

// The stitched camera picture as the thumbnail: a two-lens panorama's little planet, a one-lens
// camera's equirectangular picture.
std::string FromCamera(const CameraPreview::Lens& lens, const RgbaImage& frame, int size, RgbaImage& out,
                       ThumbnailMaker::Kind& kind) {
    RgbaImage panorama;
    // The panorama is twice the thumbnail's width, and at least 8 for tiny sizes; both are even as
    // Stitch needs. Example: size 256 gives a 512 x 256 panorama.
    std::string error = CameraPreview::Stitch(lens, frame, std::max(2 * size, 8), panorama);
    if (!error.empty())
        return error;
    // Camera type 2 becomes a little planet; any other type is fitted as it is.
    if (lens.cameraType == 2) {
        kind = ThumbnailMaker::Kind::CameraPlanet;
        return PictureOps::LittlePlanet(panorama, size, out);
    }
    kind = ThumbnailMaker::Kind::CameraPanorama;
    return PictureOps::FitWithin(panorama, size, out);
}

} // namespace

std::string ThumbnailMaker::Make(const std::string& input, int size, RgbaImage& out, Kind& kind) {
    switch (PictureSignature::OfFile(input)) {
    case PictureSignature::Kind::Jpeg:
        return FromJpeg(input, size, out, kind);
    case PictureSignature::Kind::Png:
    case PictureSignature::Kind::Bmp:
        return FromMedia(input, false, size, out, kind);
    case PictureSignature::Kind::None:
        break;
    }
    // Anything without a known picture signature is tried as a video.
    return FromMedia(input, true, size, out, kind);
}

std::string ThumbnailMaker::FromJpeg(const std::string& input, int size, RgbaImage& out, Kind& kind) {
    std::vector<uint8_t> bytes;
    std::string error = ReadWhole(input, bytes);
    if (!error.empty())
        return error;
    int width = 0, height = 0;
    // Only the header is read here; its size decides the panorama case below without decoding.
    error = JpegPicture::ReadSize(bytes.data(), bytes.size(), width, height);
    if (!error.empty())
        return error;
    RgbaImage picture;
    // A stitched photo keeps its camera's record: its panorama mark decides, as in the player.
    const bool marked = IsEquirectangularPanoramaJpegBuffer(bytes.data(), bytes.size());
    CameraPreview::Lens lens;
    // An empty message from ReadFromPhoto means the calibration was found and `lens` is filled.
    if (!marked && CameraPreview::ReadFromPhoto(bytes.data(), bytes.size(), lens).empty()) {
        // Decoded at least 2*size x size, enough for the panorama Stitch builds from it.
        error = JpegPicture::Decode(bytes.data(), bytes.size(), 2 * size, size, picture);
        return error.empty() ? FromCamera(lens, picture, size, out, kind) : error;
    }
    // Either the stitcher's mark or an exact 2:1 header size counts as a panorama.
    if (marked || width == 2 * height) {
        error = JpegPicture::Decode(bytes.data(), bytes.size(), 2 * size, size, picture);
        kind = Kind::Panorama;
        return error.empty() ? PictureOps::LittlePlanet(picture, size, out) : error;
    }
    error = JpegPicture::Decode(bytes.data(), bytes.size(), size, size, picture);
    if (!error.empty())
        return error;
    kind = Kind::Plain;
    return PictureOps::FitWithin(
        PictureOps::Orient(picture, JpegPicture::ExifOrientation(bytes.data(), bytes.size())), size, out);
}

std::string ThumbnailMaker::FromMedia(const std::string& input, bool video, int size, RgbaImage& out,
                                      Kind& kind) {
    MediaPicture media;
    std::string error = media.Open(input);
    if (!error.empty())
        return error;
    const int w = media.Width(), h = media.Height();
    RgbaImage picture;
    CameraPreview::Lens lens;
    // Only for videos, and only when IsStitchedFile does not return 1 and a calibration is found
    // in the file.
    if (video && IsStitchedFile(input) != 1 && CameraPreview::ReadFromVideo(input, lens).empty()) {
        // Stitched from a frame of twice the thumbnail's width (the lens geometry follows the frame).
        const int fw = std::min(w, 2 * size) & ~1;
        // Width at most twice the thumbnail and rounded down to even, height by the aspect, also
        // even and at least 2. Example: 3840 x 1920 with size 256 gives 512 x 256, read from the
        // first frame.
        const int fh = std::max(2, static_cast<int>(int64_t(fw) * h / w) & ~1);
        error = media.ReadFrame(false, fw, fh, picture);
        return error.empty() ? FromCamera(lens, picture, size, out, kind) : error;
    }
    if (w == 2 * h) {
        const int fw = std::min(w, 2 * size);
        // Height half the width, at least 1, so the frame stays 2:1 for LittlePlanet.
        error = media.ReadFrame(video, fw, std::max(1, fw / 2), picture);
        kind = Kind::Panorama;
        return error.empty() ? PictureOps::LittlePlanet(picture, size, out) : error;
    }
    int fw = w, fh = h;
    if (w > size || h > size) {
        // Same fitting as FitWithin but with integer division. Example: 1920 x 1080 with size 256
        // gives 256 x 144.
        fw = w >= h ? size : std::max(1, static_cast<int>(int64_t(w) * size / h));
        fh = w >= h ? std::max(1, static_cast<int>(int64_t(h) * size / w)) : size;
    }
    kind = Kind::Plain;
    // swscale already makes the final size, so the frame is scaled straight into `out`.
    return media.ReadFrame(video, fw, fh, out);
}

} // namespace orbi::thumbnailer
