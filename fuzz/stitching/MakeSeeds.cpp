// Writes seed inputs for the photo stitcher's fuzz target: small camera photos of both lens types
// (with their calibration record in APP1, as cameras write them), one with an extra APP1 after it,
// and a plain JPEG without a record. Each seed starts with the flag byte (rotation, table cache).
// usage: orbi_stitching_fuzz_seeds OUTDIR   (creates OUTDIR/photo)
#include "CameraPhotoWriter.h"
#include "Projector.h"
#include "stitching/RemapGeometry.h"
#include "stitching/jpeg/JpegEncoder.h"

#include "support/SeedFiles.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using orbi::fuzz::Bytes;

// A smooth test frame, w x h, planar 4:2:0.
struct Frame {
    int w, h;
    Bytes bytes;
    Frame(int width, int height) : w(width), h(height), bytes(std::size_t(w) * h + 2 * CW() * CH()) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                bytes[std::size_t(y) * w + x] = std::uint8_t((x * 255 / w + y * 64 / h) & 0xFF);
        for (std::size_t i = std::size_t(w) * h; i < bytes.size(); ++i)
            bytes[i] = std::uint8_t(96 + i % 64);
    }
    std::size_t CW() const { return std::size_t(w + 1) / 2; }
    std::size_t CH() const { return std::size_t(h + 1) / 2; }
    orbi::ConstPlanarView View() const {
        const std::uint8_t* cb = bytes.data() + std::size_t(w) * h;
        return orbi::ConstPlanarView{bytes.data(), cb, cb + CW() * CH(), w, int(CW()), int(CW()), w, h};
    }
};

Bytes WithFlags(std::uint8_t flags, const Bytes& jpeg) {
    Bytes out = {flags};
    out.insert(out.end(), jpeg.begin(), jpeg.end());
    return out;
}

} // namespace

int main(int argc, char** argv) {
    using namespace orbi::fuzz;
    if (argc != 2)
        return SeedUsage(argv[0]);
    SeedFolder seeds(argv[1], "photo");
    bool ok = true;
    std::string reason;

    Bytes single, dual;
    const Frame small4x3(64, 48), small2x1(64, 32);
    ok &= orbi::EncodeCameraPhoto(small4x3.View(), 1,
                                  orbi::SerializeSingleFisheyeLens(orbi::DefaultSingleFisheyeLens()), {},
                                  &single, &reason) == 0;
    ok &= orbi::EncodeCameraPhoto(small2x1.View(), 2,
                                  orbi::SerializeDoubleFisheyeLens(orbi::DefaultDoubleFisheyeLens(true)), {},
                                  &dual, &reason) == 0;
    if (!ok)
        std::fprintf(stderr, "cannot make the camera photos: %s\n", reason.c_str());
    seeds.Add("single", WithFlags(0, single));
    seeds.Add("double-90", WithFlags(1, dual));
    seeds.Add("double-own-tables", WithFlags(4, dual));

    // A second APP1 after the record's: the last one is what the panorama carries.
    for (std::size_t pos = 2; pos + 4 <= dual.size();) {
        const std::size_t end = pos + 2 + ((std::size_t(dual[pos + 2]) << 8) | dual[pos + 3]);
        if (dual[pos + 1] == 0xE1 && end <= dual.size()) {
            Bytes twice(dual.begin(), dual.begin() + std::ptrdiff_t(end));
            const Bytes extra = {0xFF, 0xE1, 0x00, 0x0E, 'X', 'M', 'P', ' ', 1, 2, 3, 4, 5, 6, 7, 8};
            twice.insert(twice.end(), extra.begin(), extra.end());
            twice.insert(twice.end(), dual.begin() + std::ptrdiff_t(end), dual.end());
            seeds.Add("double-two-app1", WithFlags(2, twice));
            break;
        }
        pos = end;
    }

    orbi::JpegEncoder plain;
    const Frame tiny(16, 8);
    if (plain.Begin(16, 8) == 0 && plain.Encode(tiny.View()) == 0 && plain.Finish() == 0)
        seeds.Add("plain", WithFlags(3, Bytes(plain.OutputData(), plain.OutputData() + plain.OutputSize())));
    else
        ok = false;
    return ok && seeds.ok() ? 0 : 1;
}
