// orbivanta-project: makes a fisheye camera photo (with its calibration record) from an
// equirectangular panorama or from the built-in test pattern.
#include "CameraPhotoWriter.h"
#include "Projector.h"
#include "stitching/jpeg/JpegDecoder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void Usage() {
    std::fprintf(
        stderr,
        "usage: orbivanta-project --type 1|2 [--input PANO.jpg | --pattern [--phase 0..1]] [--width W]\n"
        "                         [--height H] [--seams] [--quality Q] OUT.jpg\n"
        "  type 1: single fisheye, default 1024x768; type 2: double fisheye, W x W/2 (W a multiple\n"
        "  of 4, default 1024). The output file must not exist yet.\n");
}

// The whole string must be a decimal integer from 1 to 65500. Trailing characters, an empty string
// or zero are rejected.
bool ParseInt(const char* text, int* out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 1 || v > 65500) {
        return false;
    }
    *out = static_cast<int>(v);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int type = 0, width = 1024, height = 0, quality = 95;
    bool seams = false;
    double phase = 0.0;
    std::string input, output;
    // Flags that take a value consume the next word only when one exists. The first bare word
    // becomes the output path. A second bare word, or an unknown flag, prints the usage text and
    // exits with 2.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--type" && hasValue) {
            type = std::atoi(argv[++i]);
        } else if (a == "--input" && hasValue) {
            input = argv[++i];
        } else if (a == "--pattern") {
            // the default source
        } else if (a == "--phase" && hasValue) {
            // atof accepts anything, and a non-number gives phase 0.
            phase = std::atof(argv[++i]);
        } else if (a == "--width" && hasValue) {
            if (!ParseInt(argv[++i], &width)) {
                Usage();
                return 2;
            }
        } else if (a == "--height" && hasValue) {
            if (!ParseInt(argv[++i], &height)) {
                Usage();
                return 2;
            }
        } else if (a == "--quality" && hasValue) {
            if (!ParseInt(argv[++i], &quality) || quality > 100) {
                Usage();
                return 2;
            }
        } else if (a == "--seams") {
            seams = true;
        } else if (!a.empty() && a[0] != '-' && output.empty()) {
            output = a;
        } else {
            Usage();
            return 2;
        }
    }
    if ((type != 1 && type != 2) || output.empty()) {
        Usage();
        return 2;
    }
    if (type == 1 && height == 0) {
        // For type 1 the default height is 3/4 of the width. For example, a width of 1024 gives
        // 768.
        height = width * 3 / 4;
    }
    if (type == 2) {
        // For type 2, any --height is overridden, because the frame is always W x W/2.
        height = width / 2;
        if (width % 4 != 0) {
            std::fprintf(stderr, "orbivanta-project: a double-fisheye width must be a multiple of 4\n");
            return 2;
        }
    }

    // Source panorama.
    const int evenW = (width + 1) & ~1;
    // Without --input, the test panorama is the stitcher's output size for an even-rounded width.
    // For example, a width of 1023 gives 1024x512.
    int pw = evenW, ph = evenW / 2;
    std::vector<uint8_t> file;
    orbi::JpegDecoder decoder;
    if (!input.empty()) {
        std::ifstream in(input, std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // An input that is read through to its end leaves eof set, which counts as success. Only a
        // failure before the end is reported.
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "orbivanta-project: cannot read %s\n", input.c_str());
            return 2;
        }
        const int rc = decoder.Open(file.data(), file.size());
        if (rc != 0) {
            std::fprintf(stderr, "orbivanta-project: cannot decode %s (%d): %s\n", input.c_str(), rc,
                         decoder.LastErrorText().c_str());
            return 2;
        }
        pw = decoder.ImageWidth();
        ph = decoder.ImageHeight();
    }
    const int pcw = (pw + 1) / 2, pch = (ph + 1) / 2;
    // One buffer holds the Y plane followed by the Cb and Cr planes. Each chroma plane is
    // ceil(w/2) x ceil(h/2), and the strides equal the plane widths.
    std::vector<uint8_t> pano(static_cast<size_t>(pw) * ph + 2 * static_cast<size_t>(pcw) * pch, 0);
    orbi::PlanarView pv{pano.data(),
                        pano.data() + static_cast<size_t>(pw) * ph,
                        pano.data() + static_cast<size_t>(pw) * ph + static_cast<size_t>(pcw) * pch,
                        pw,
                        pcw,
                        pcw,
                        pw,
                        ph};
    if (!input.empty()) {
        for (int row = 0; row < ph;) {
            int n = 16;
            // n asks for up to 16 rows and comes back as the number actually decoded. A result of
            // zero rows is treated as an error, so the loop cannot spin.
            const int rc = decoder.DecodeRows(pv.y + static_cast<size_t>(row) * pw, pv.cb + (row / 2) * pcw,
                                              pv.cr + (row / 2) * pcw, pw, pcw, pcw, &n);
            if (rc != 0 || n <= 0) {
                std::fprintf(stderr, "orbivanta-project: cannot decode %s: %s\n", input.c_str(),
                             decoder.LastErrorText().c_str());
                return 2;
            }
            row += n;
        }
    } else {
        orbi::DrawTestPanorama(pv, phase);
    }
    const orbi::ConstPlanarView cpv{pv.y, pv.cb, pv.cr, pv.yStride, pv.cbStride, pv.crStride, pw, ph};

    orbi::ProjectionTable table;
    std::vector<uint8_t> block;
    orbi::RemapStatus st;
    if (type == 1) {
        const orbi::SingleFisheyeLens lens = orbi::DefaultSingleFisheyeLens();
        st = orbi::BuildSingleFisheyeProjection(lens, width, height, pw, ph, &table);
        // The lens block is serialized from the same lens that built the table, so the embedded
        // record describes the geometry actually used.
        block = orbi::SerializeSingleFisheyeLens(lens);
    } else {
        const orbi::DoubleFisheyeLens lens = orbi::DefaultDoubleFisheyeLens(seams);
        st = orbi::BuildDoubleFisheyeProjection(lens, width, pw, ph, &table);
        block = orbi::SerializeDoubleFisheyeLens(lens);
    }
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    // The camera planes use the same contiguous Y/Cb/Cr layout as the panorama buffer.
    std::vector<uint8_t> cam(static_cast<size_t>(width) * height + 2 * static_cast<size_t>(cw) * ch, 0);
    const orbi::PlanarView camView{cam.data(),
                                   cam.data() + static_cast<size_t>(width) * height,
                                   cam.data() + static_cast<size_t>(width) * height +
                                       static_cast<size_t>(cw) * ch,
                                   width,
                                   cw,
                                   cw,
                                   width,
                                   height};
    // Projection runs only when the table was built. Otherwise the build status is the one
    // reported.
    if (st == orbi::RemapStatus::Ok) {
        st = orbi::ProjectFrame(table, cpv, camView);
    }
    if (st != orbi::RemapStatus::Ok) {
        std::fprintf(stderr, "orbivanta-project: %s\n", orbi::RemapStatusText(st));
        return 2;
    }
    orbi::CameraPhotoOptions options;
    options.quality = quality;
    std::string reason;
    const orbi::ConstPlanarView camConst{camView.y, camView.cb, camView.cr, width, cw, cw, width, height};
    // WriteCameraPhoto never replaces an existing file. Any nonzero result prints the reason text
    // and exits with 2.
    if (orbi::WriteCameraPhoto(output, camConst, type, block, options, &reason) != 0) {
        std::fprintf(stderr, "orbivanta-project: %s\n", reason.c_str());
        return 2;
    }
    // On success, only the output path is printed to stdout.
    std::printf("%s\n", output.c_str());
    return 0;
}
