// orbi-recordwriter: turns an ordinary JPEG or MP4 into a camera file carrying a calibration
// record, for making test media by hand or from scripts.
//
//   orbi-recordwriter single IN OUT CX CY R            lens circle in 1920x1080 reference pixels
//   orbi-recordwriter double IN OUT [--fov F] [--lens-type N] [--ratio A]
//                                   [--a CX,CY,R] [--b CX,CY,R]   circles in pixels of a 1920-wide frame
//   Common option: --trak  (MP4: put the user data in the first track instead of moov)
// The carrier follows the input's first bytes (JPEG start marker, otherwise MP4). OUT must differ
// from IN; it is written under a temporary name and renamed when complete.
#include "RecordWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace rw = orbi::recordwriter;

namespace {

int Usage() {
    std::fprintf(stderr, "usage: orbi-recordwriter single IN OUT CX CY R [--trak]\n"
                         "       orbi-recordwriter double IN OUT [--fov F] [--lens-type N] [--ratio A]"
                         " [--a CX,CY,R] [--b CX,CY,R] [--trak]\n");
    return 2;
}

bool ParseFloat(const char* text, float& out) {
    char* end = nullptr;
    out = std::strtof(text, &end);
    return end != text && *end == '\0';
}

bool ParseCircle(const char* text, orbi::FisheyeCircle& c) {
    return std::sscanf(text, "%f,%f,%f", &c.x, &c.y, &c.radius) == 3;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return Usage();
    const std::string mode = argv[1];
    const std::string in = argv[2];
    const std::string out = argv[3];
    if (in == out) {
        std::fprintf(stderr, "orbi-recordwriter: the output must not replace the input\n");
        return 2;
    }
    bool trak = false;
    std::vector<std::uint8_t> block;
    std::uint32_t cameraType = 0;
    int i = 4;
    if (mode == "single") {
        float cx, cy, r;
        if (argc < 7 || !ParseFloat(argv[4], cx) || !ParseFloat(argv[5], cy) || !ParseFloat(argv[6], r))
            return Usage();
        block = rw::BuildSingleFisheyeLensBlock(cx, cy, r);
        cameraType = 1;
        i = 7;
    } else if (mode != "double") {
        return Usage();
    }
    orbi::DoubleFisheyeCameraPara para = rw::DefaultDoubleFisheyeCameraPara();
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--trak") {
            trak = true;
        } else if (mode == "double" && hasValue && arg == "--fov") {
            if (!ParseFloat(argv[++i], para.fFov))
                return Usage();
        } else if (mode == "double" && hasValue && arg == "--ratio") {
            if (!ParseFloat(argv[++i], para.fRatio))
                return Usage();
        } else if (mode == "double" && hasValue && arg == "--lens-type") {
            para.lLensType = std::atoi(argv[++i]);
        } else if (mode == "double" && hasValue && arg == "--a") {
            if (!ParseCircle(argv[++i], para.stPoint1))
                return Usage();
        } else if (mode == "double" && hasValue && arg == "--b") {
            if (!ParseCircle(argv[++i], para.stPoint2))
                return Usage();
        } else {
            return Usage();
        }
    }
    if (mode == "double") {
        block = rw::BuildDoubleFisheyeLensBlock(para);
        cameraType = 2;
    }
    std::vector<std::uint8_t> input;
    if (rw::ReadWholeFile(in, input) != rw::kWriteOk) {
        std::fprintf(stderr, "orbi-recordwriter: cannot read '%s'\n", in.c_str());
        return 2;
    }
    const std::vector<std::uint8_t> payload = rw::BuildCameraPayload(cameraType, block);
    std::vector<std::uint8_t> output;
    const bool jpeg = input.size() >= 2 && input[0] == 0xFF && input[1] == 0xD8;
    const int code =
        jpeg ? rw::EmbedInJpeg(input, payload, output)
             : rw::EmbedInMp4(input, payload, trak ? rw::Mp4Placement::Trak : rw::Mp4Placement::Moov, output);
    if (code != rw::kWriteOk) {
        std::fprintf(stderr, "orbi-recordwriter: '%s' is not a %s this writer can extend (code %d)\n",
                     in.c_str(), jpeg ? "JPEG" : "MP4", code);
        return 1;
    }
    if (rw::WriteFileAtomically(out, output) != rw::kWriteOk) {
        std::fprintf(stderr, "orbi-recordwriter: cannot write '%s'\n", out.c_str());
        return 2;
    }
    return 0;
}
