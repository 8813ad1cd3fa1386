// `orbivanta probe FILE [--json] [--dump-lens-tables PREFIX]`: what the player would decide
// about a file before playing it, and the lens tables it would build.
#include "cli/Commands.h"

#include "calibration/Calibration.h"
#include "calibration/PictureSignature.h"
#include "engine/MediaInfoLibrary.h"
#include "stitching/NewFileWriter.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kNotQualified[] = "This file is not captured by a qualified camera!";

struct ProbeResult {
    std::string path;
    bool photo = false;
    int cameraTypeCode = 0; // ReadCameraType's answer
    bool equirectangularXmp = false;
    int cameraType = 0; // 1 or 2 when the file is treated as a camera file
    MediaPixelSize size;
    int stitched = 0;
    bool accepted = false;
    bool sizeUnknown = false; // no frame size: damaged, unreadable, or no picture at all
    int code = 0;             // lens reader code (camera files)
    bool tablesFilled = false;
    orbi::SingleFisheyeCircle singleCircle;
    orbi::DoubleFisheyeCameraPara doublePara;
    bool haveDoublePara = false;
    std::unique_ptr<orbi::LensTable> tableA = std::make_unique<orbi::LensTable>();
    std::unique_ptr<orbi::LensTable> tableB = std::make_unique<orbi::LensTable>();
};

void Probe(ProbeResult& r) {
    // Decided by content, as the player does: a panorama named ".JPEG", ".png" or ".bmp" is a photo.
    const orbi::PictureSignature::Kind picture = orbi::PictureSignature::OfFile(r.path);
    r.photo = picture != orbi::PictureSignature::Kind::None;
    const bool jpeg = picture == orbi::PictureSignature::Kind::Jpeg;
    r.cameraTypeCode = orbi::ReadCameraType(r.path);
    r.stitched = r.photo ? 0 : orbi::IsStitchedFile(r.path);
    // A stitched panorama keeps its camera's record (Exif of a photo, user data of a video); what
    // it has become is told by the photo's XMP or the video's spherical box, as the player decides.
    r.equirectangularXmp = jpeg && orbi::IsEquirectangularPanoramaJpeg(r.path);
    const bool panorama = r.equirectangularXmp || r.stitched == 1;
    // Only camera photos (JPEG) and camera videos carry a calibration record.
    if (!panorama && (jpeg || !r.photo) && (r.cameraTypeCode == 1 || r.cameraTypeCode == 2))
        r.cameraType = r.cameraTypeCode;
    r.size = MediaInfoLibrary::Process().ReadSize(r.path, r.photo);
    const orbi::Carrier carrier = r.photo ? orbi::Carrier::Jpeg : orbi::Carrier::Mp4;
    if (!r.size.damage.empty() || r.size.width <= 0 || r.size.height <= 0) {
        // Nothing can be drawn from a frame of unknown size, whatever the record says (0 x 0 would
        // even pass as twice as wide as high).
        r.accepted = false;
        r.sizeUnknown = true;
    } else if (r.cameraType == 1) {
        r.code = orbi::ReadSingleFisheyeParams(carrier, r.path, r.size.width, r.size.height, *r.tableA,
                                               r.singleCircle);
        r.accepted = r.code < 1000;
    } else if (r.cameraType == 2) {
        r.code =
            orbi::ReadDoubleFisheyeParams(carrier, r.path, r.size.width, r.size.height, *r.tableA, *r.tableB);
        r.accepted = r.code < 1000;
        r.haveDoublePara = orbi::ReadDoubleFisheyeCameraPara(carrier, r.path, r.doublePara) == 0;
    } else {
        r.accepted = r.size.width == 2 * r.size.height;
    }
    r.tablesFilled = r.accepted && r.cameraType != 0;
}

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

const char* CameraTypeName(int type) {
    return type == 1 ? "single fisheye" : type == 2 ? "double fisheye" : "ordinary";
}

struct Circle {
    double x, y, radius;
};

// Lens circles in frame pixels, as the tables use them. Only for a calibration the table builders
// accepted: they check every lens value (finite, within the range of an int) before using it, and a
// record with flipped bits is shown as refused, not as a circle.
int LensCircles(const ProbeResult& r, Circle out[2]) {
    if (!r.tablesFilled)
        return 0;
    if (r.cameraType == 1 && r.singleCircle.known) {
        out[0] = {double(r.singleCircle.cx), double(r.singleCircle.cy), double(r.singleCircle.radius)};
        return 1;
    }
    if (r.cameraType == 2 && r.haveDoublePara) {
        const double s = r.size.width / 1920.0;
        const double h = r.size.width / 2;
        out[0] = {double(int(r.doublePara.stPoint1.x * s)), double(int(r.doublePara.stPoint1.y * s)),
                  r.doublePara.stPoint1.radius * s};
        out[1] = {double(int(r.doublePara.stPoint2.x * s)) + h, double(int(r.doublePara.stPoint2.y * s)),
                  r.doublePara.stPoint2.radius * s};
        return 2;
    }
    return 0;
}

// Why a file is refused: a damaged file and a camera file without a frame size say so; anything
// else gets the player's sentence.
const char* Refusal(const ProbeResult& r) {
    if (!r.size.damage.empty())
        return "the file is damaged";
    if (r.sizeUnknown && r.cameraType)
        return "the frame size cannot be read (the file may be damaged)";
    return kNotQualified;
}

// JSON has no infinity or NaN.
std::string JsonNumber(double v) {
    if (!std::isfinite(v))
        return "null";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

void PrintText(const ProbeResult& r) {
    std::printf("file: %s\n", r.path.c_str());
    std::printf("kind: %s\n", r.photo ? "photo" : "video");
    if (r.cameraTypeCode == 1 || r.cameraTypeCode == 2)
        std::printf("camera type: %d (%s)%s\n", r.cameraTypeCode, CameraTypeName(r.cameraTypeCode),
                    r.equirectangularXmp ? ", ignored: the photo's XMP says equirectangular"
                    : r.stitched == 1    ? ", ignored: the video is already stitched"
                                         : "");
    else
        std::printf("camera type: none (code %d)\n", r.cameraTypeCode);
    std::printf("frame size: %dx%d\n", r.size.width, r.size.height);
    if (!r.photo)
        std::printf("stitched spherical video: %s\n", r.stitched ? "yes" : "no");
    Circle circles[2];
    const int n = LensCircles(r, circles);
    for (int i = 0; i < n; ++i)
        std::printf("lens %c circle: centre (%.1f, %.1f) radius %.2f px\n", 'A' + i, circles[i].x,
                    circles[i].y, circles[i].radius);
    if (!r.size.damage.empty())
        std::printf("damaged: %s\n", r.size.damage.c_str());
    if (r.accepted)
        std::printf("result: accepted%s\n", r.cameraType ? "" : " (2:1 panorama)");
    else if (r.sizeUnknown)
        std::printf("result: refused: %s\n", Refusal(r));
    else if (r.cameraType)
        std::printf("result: refused (code %d): %s\n", r.code, kNotQualified);
    else
        std::printf("result: refused: %s\n", kNotQualified);
}

void PrintJson(const ProbeResult& r) {
    std::printf("{\"file\": %s, \"kind\": \"%s\", \"cameraTypeCode\": %d, \"equirectangularXmp\": %s, "
                "\"cameraType\": %d, \"width\": %d, \"height\": %d",
                JsonString(r.path).c_str(), r.photo ? "photo" : "video", r.cameraTypeCode,
                r.equirectangularXmp ? "true" : "false", r.cameraType, r.size.width, r.size.height);
    if (!r.photo)
        std::printf(", \"stitched\": %s", r.stitched ? "true" : "false");
    Circle circles[2];
    const int n = LensCircles(r, circles);
    std::printf(", \"lensCircles\": [");
    for (int i = 0; i < n; ++i)
        std::printf("%s{\"x\": %s, \"y\": %s, \"radius\": %s}", i ? ", " : "",
                    JsonNumber(circles[i].x).c_str(), JsonNumber(circles[i].y).c_str(),
                    JsonNumber(circles[i].radius).c_str());
    std::printf("], \"accepted\": %s", r.accepted ? "true" : "false");
    if (r.cameraType)
        std::printf(", \"code\": %d", r.code);
    if (!r.size.damage.empty())
        std::printf(", \"damaged\": %s", JsonString(r.size.damage).c_str());
    if (!r.accepted)
        std::printf(", \"message\": %s", JsonString(Refusal(r)).c_str());
    std::printf("}\n");
}

// Raw little-endian float32, written under a temporary name and moved to a name that must not exist.
bool WriteTable(const std::string& path, const orbi::LensTable& table, std::string& error) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(table.size() * 4);
    for (float v : table) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
    }
    return orbi::WriteNewFile(path, bytes.data(), bytes.size(), &error) == orbi::NewFileResult::Ok;
}

// Both tables or neither: existing files are never replaced, and a half-written pair is undone.
bool WriteTables(const std::string& prefix, const ProbeResult& r, std::string& error) {
    const std::string a = prefix + ".a.f32", b = prefix + ".b.f32";
    for (const std::string& name : {a, b}) {
        if (access(name.c_str(), F_OK) == 0 || errno != ENOENT) {
            error = "'" + name + "' already exists; not replacing it";
            return false;
        }
    }
    if (!WriteTable(a, *r.tableA, error))
        return false;
    if (!WriteTable(b, *r.tableB, error)) {
        unlink(a.c_str());
        return false;
    }
    return true;
}

int Usage() {
    std::fputs(CommandUsage("probe"), stderr);
    return kExitUsageOrIo;
}

} // namespace

int RunProbe(int argc, char** argv) {
    std::string path;
    std::string dumpPrefix;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--json") {
            json = true;
        } else if (arg == "--dump-lens-tables") {
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return Usage();
            dumpPrefix = argv[++i];
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            std::fprintf(stderr, "orbivanta probe: unknown option '%s'\n", arg.c_str());
            return Usage();
        } else if (path.empty()) {
            path = arg;
        } else {
            return Usage();
        }
    }
    if (path.empty())
        return Usage();
    if (const int status = CheckInputFile("probe", path); status != kExitOk)
        return status;

    ProbeResult result;
    result.path = path;
    Probe(result);
    if (json)
        PrintJson(result);
    else
        PrintText(result);

    if (!dumpPrefix.empty()) {
        if (!result.tablesFilled) {
            std::fprintf(stderr, "orbivanta probe: no lens tables to dump (not an accepted camera file)\n");
        } else if (std::string error; !WriteTables(dumpPrefix, result, error)) {
            std::fprintf(stderr, "orbivanta probe: cannot write the lens tables: %s\n", error.c_str());
            return kExitUsageOrIo;
        }
    }
    return result.accepted ? kExitOk : kExitRefused;
}
