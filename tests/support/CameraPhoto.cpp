/*
 * Builds JPEG camera photos for tests. The synthetic panorama is drawn into a 2:1 buffer, remapped
 * through a default single- or double-fisheye projection into a grey camera frame, and encoded
 * together with a lens block. MakeTestCameraPhoto writes the result to a new file, while
 * MakeSampleCameraPhoto instead runs the external projector tool.
 */
#include "support/CameraPhoto.h"

#include "support/Process.h"

#include "Projector.h"

#include <fstream>

namespace orbi::test {

namespace {

// A 4:2:0 picture in one buffer.
struct Planes {
    // One 4:2:0 buffer: luma, then two chroma planes of ceil(w/2)*ceil(h/2) each, all filled with
    // the same value.
    Planes(int w, int h, uint8_t fill)
        : width(w), height(h), bytes(size_t(w) * h + 2 * size_t((w + 1) / 2) * ((h + 1) / 2), fill) {}
    orbi::PlanarView View() {
        const int cw = (width + 1) / 2;
        uint8_t* cb = bytes.data() + size_t(width) * height;
        return {bytes.data(), cb, cb + size_t(cw) * ((height + 1) / 2), width, cw, cw, width, height};
    }
    int width;
    int height;
    std::vector<uint8_t> bytes;
};

// Gives the same pointers and strides as a read-only view, for calls that take a ConstPlanarView.
orbi::ConstPlanarView Const(const orbi::PlanarView& v) {
    return {v.y, v.cb, v.cr, v.yStride, v.cbStride, v.crStride, v.width, v.height};
}

} // namespace

std::string EncodeTestCameraPhoto(const CameraPhoto& photo, std::vector<uint8_t>* jpeg) {
    // Rounds the width up to even for the panorama; for example, a photo width of 641 gives a 642
    // x 321 panorama.
    const int panoWidth = (photo.width + 1) & ~1;
    Planes pano(panoWidth, panoWidth / 2, 0);
    orbi::DrawTestPanorama(pano.View());
    // 128 is mid-grey luma and neutral chroma, so camera pixels that the projection does not write
    // stay grey.
    Planes camera(photo.width, photo.height, 128);
    std::vector<uint8_t> lensBlock = photo.lensBlock;
    orbi::ProjectionTable table;
    orbi::RemapStatus st = orbi::RemapStatus::Ok;
    bool project = true;
    if (photo.cameraType == 1) {
        const orbi::SingleFisheyeLens lens = orbi::DefaultSingleFisheyeLens();
        st = orbi::BuildSingleFisheyeProjection(lens, photo.width, photo.height, pano.width, pano.height,
                                                &table);
        // For a single fisheye, a block supplied by the caller is still written to the record, but
        // the picture is always projected through the default lens.
        if (lensBlock.empty()) {
            lensBlock = orbi::SerializeSingleFisheyeLens(lens);
        }
    } else if (lensBlock.empty()) {
        const orbi::DoubleFisheyeLens lens = orbi::DefaultDoubleFisheyeLens(photo.seams);
        st = orbi::BuildDoubleFisheyeProjection(lens, photo.width, pano.width, pano.height, &table);
        lensBlock = orbi::SerializeDoubleFisheyeLens(lens);
    } else {
        project = false;
    }
    // A failed table build skips the projection and is reported by the check just below.
    if (project && st == orbi::RemapStatus::Ok) {
        st = orbi::ProjectFrame(table, Const(pano.View()), camera.View());
    }
    if (st != orbi::RemapStatus::Ok) {
        return std::string("projecting the test panorama: ") + orbi::RemapStatusText(st);
    }
    std::string reason;
    if (orbi::EncodeCameraPhoto(Const(camera.View()), photo.cameraType, lensBlock, photo.options, jpeg,
                                &reason) != 0) {
        return "encoding the camera photo: " + reason;
    }
    return {};
}

std::string MakeTestCameraPhoto(const std::string& path, const CameraPhoto& photo) {
    std::vector<uint8_t> jpeg;
    std::string err = EncodeTestCameraPhoto(photo, &jpeg);
    if (!err.empty()) {
        return err;
    }
    // Refuses to overwrite: if the path can already be opened for reading, that is an error.
    std::ifstream existing(path);
    if (existing) {
        return path + " exists already";
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    return out ? std::string() : "cannot write " + path;
}

std::string MakeSampleCameraPhoto(const std::string& path, int cameraType) {
    const int rc = RunProcess(
        {ORBI_PROJECT_TOOL, "--type", std::to_string(cameraType), "--input", ORBI_SAMPLE_PANORAMA, path});
    // Only the exit code is checked; the tool's output is discarded by RunProcess.
    return rc == 0 ? std::string() : "the projector tool failed on " + path;
}

} // namespace orbi::test
