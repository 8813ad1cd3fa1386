/*
 * Builds a quick equirectangular preview of a camera frame. The lens block is read from a photo's
 * Exif calibration record or from a video. Stitch turns the RGBA frame into planar 4:2:0, remaps
 * it with the single or double fisheye model chosen by lens.cameraType, and turns the result back
 * into RGBA. Each function reports failure as a readable message and success as an empty string.
 */
#include "thumbnailer/CameraPreview.h"

#include "calibration/CalibrationReaders.h"
#include "calibration/CalibrationRecord.h"
#include "calibration/CarrierReaders.h"
#include "convert/CameraCalibration.h"
#include "stitching/RemapGeometry.h"

#include <algorithm>
#include <cmath>

namespace orbi::thumbnailer {
namespace {

// Planar YCbCr 4:2:0 with even sizes, full range BT.601 (JFIF), owning its samples.
struct Planar {
    int width = 0, height = 0;
    std::vector<uint8_t> y, cb, cr;
    // Refuses odd sizes and sizes under 2 so each chroma sample covers exactly one 2x2 luma block;
    // chroma starts neutral at 128.
    bool Allocate(int w, int h) {
        if (w < 2 || h < 2 || (w & 1) || (h & 1))
            return false;
        width = w;
        height = h;
        y.assign(static_cast<size_t>(w) * h, 0);
        cb.assign(static_cast<size_t>(w / 2) * (h / 2), 128);
        cr.assign(cb.size(), 128);
        return true;
    }
    PlanarView View() { return {y.data(), cb.data(), cr.data(), width, width / 2, width / 2, width, height}; }
    ConstPlanarView ConstView() const {
        return {y.data(), cb.data(), cr.data(), width, width / 2, width / 2, width, height};
    }
};

// Rounds to nearest and saturates: -3.2 gives 0, 254.6 gives 255.
uint8_t Clamp(double v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// The top-left w x h of an RGBA picture (w, h even) into planar 4:2:0.
void ToPlanar(const RgbaImage& in, Planar& out) {
    // Reads only the top-left out.width x out.height of in, so in must be at least that large.
    for (int j = 0; j < out.height; ++j) {
        const uint8_t* p = in.Row(j);
        uint8_t* y = out.y.data() + static_cast<size_t>(j) * out.width;
        for (int i = 0; i < out.width; ++i, p += 4)
            y[i] = Clamp(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]);
    }
    for (int j = 0; j < out.height / 2; ++j) {
        for (int i = 0; i < out.width / 2; ++i) {
            // Chroma comes from the mean RGB of each 2x2 block rather than from per-pixel chroma.
            double r = 0, g = 0, b = 0;
            for (int k = 0; k < 4; ++k) {
                const uint8_t* p = in.Row(2 * j + k / 2) + (2 * i + k % 2) * 4;
                r += p[0];
                g += p[1];
                b += p[2];
            }
            r /= 4;
            g /= 4;
            b /= 4;
            const size_t at = static_cast<size_t>(j) * (out.width / 2) + i;
            // Full-range BT.601: any grey (r = g = b) gives 128 for both.
            out.cb[at] = Clamp(128 - 0.168736 * r - 0.331264 * g + 0.5 * b);
            out.cr[at] = Clamp(128 + 0.5 * r - 0.418688 * g - 0.081312 * b);
        }
    }
}

void ToRgba(const Planar& in, RgbaImage& out) {
    for (int j = 0; j < in.height; ++j) {
        uint8_t* p = out.Row(j);
        const uint8_t* y = in.y.data() + static_cast<size_t>(j) * in.width;
        const uint8_t* cb = in.cb.data() + static_cast<size_t>(j / 2) * (in.width / 2);
        const uint8_t* cr = in.cr.data() + static_cast<size_t>(j / 2) * (in.width / 2);
        for (int i = 0; i < in.width; ++i, p += 4) {
            // Each chroma sample serves its whole 2x2 block; alpha is always opaque.
            const double u = cb[i / 2] - 128.0, v = cr[i / 2] - 128.0;
            p[0] = Clamp(y[i] + 1.402 * v);
            p[1] = Clamp(y[i] - 0.344136 * u - 0.714136 * v);
            p[2] = Clamp(y[i] + 1.772 * u);
            p[3] = 255;
        }
    }
}

std::string FromPayload(const SpecInfo& payload, CameraPreview::Lens& lens) {
    if (payload.lSize <= 0)
        return "no calibration record";
    DecodedRecord decoded;
    // A record that decodes but stores nothing counts as unreadable.
    if (ObtainRecord(payload.bytes.data(), payload.bytes.size(), decoded) != 0 || decoded.record.stored == 0)
        return "the calibration record cannot be read";
    const TlvEntry* entry = nullptr;
    if (CheckCalibrationRecord(decoded.record, lens.cameraType, entry) != kCalibOk || !entry)
        return "the calibration record has no usable lens block";
    // lens.block gets its own copy of the entry's bytes.
    lens.block.assign(entry->value, entry->value + entry->length);
    return {};
}

} // namespace

std::string CameraPreview::ReadFromPhoto(const uint8_t* data, size_t size, Lens& lens) {
    SpecInfo payload;
    if (ReadJpegExifFromMemory(data, size, payload) != kCarrierOk)
        return "no calibration record";
    return FromPayload(payload, lens);
}

std::string CameraPreview::ReadFromVideo(const std::string& path, Lens& lens) {
    return convert::CameraCalibration::ReadFromVideo(path, lens.cameraType, lens.block);
}

std::string CameraPreview::Stitch(const Lens& lens, const RgbaImage& frame, int width, RgbaImage& out) {
    Planar src, dst;
    // Sizes round down to even: a 1921x961 frame becomes 1920x960.
    int w = frame.width & ~1, h = frame.height & ~1;
    if (lens.cameraType == 2) {
        // Both lenses side by side in a 2:1 frame; a rounding pixel of the scaled decode is dropped.
        h = std::min(h, w / 2) & ~1;
        w = 2 * h;
    }
    // A multiple of 4 keeps the output height width/2 even: 1026 becomes 1024 and the preview
    // 1024x512; widths under 4 fail Allocate.
    width &= ~3;
    if (!src.Allocate(w, h) || !dst.Allocate(width, width / 2))
        return "the picture is too small to stitch";
    ToPlanar(frame, src);
    // Any camera type other than 1 or 2 keeps BadLens and fails.
    RemapStatus status = RemapStatus::BadLens;
    if (lens.cameraType == 1) {
        SingleFisheyeLens single;
        status = ParseSingleFisheyeLens(lens.block.data(), lens.block.size(), &single);
        if (status == RemapStatus::Ok)
            status = RemapSingleFisheyeDirect(single, src.ConstView(), dst.View(), 0);
    } else if (lens.cameraType == 2) {
        DoubleFisheyeLens dual;
        status = ParseDoubleFisheyeLens(lens.block.data(), lens.block.size(), &dual);
        DoubleFisheyeScratch scratch;
        if (status == RemapStatus::Ok)
            status = RemapDoubleFisheyeDirect(dual, src.ConstView(), dst.View(), 0, &scratch);
    }
    if (status != RemapStatus::Ok)
        return std::string("stitching the preview: ") + RemapStatusText(status);
    // out takes the stitched size, which is the requested width after rounding.
    if (!out.Allocate(dst.width, dst.height))
        return "the preview cannot be allocated";
    ToRgba(dst, out);
    return {};
}

} // namespace orbi::thumbnailer
