// Writes seed corpora for the calibration fuzzers: camera payloads in both carriers made by the
// record writer, a stitched MP4 and an equirectangular JPEG.
// usage: orbi_calibration_fuzz_seeds OUTDIR   (creates OUTDIR/{mp4,jpeg,record,stitched})
#include "RecordWriter.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace rw = orbi::recordwriter;

// Builds an MP4-style box: a 4-byte big-endian size that includes the 8-byte header, then the
// first four characters of type, then the payload. For example, the 8-byte "isom0000" payload
// gives size 16.
Bytes Box(const char* type, const Bytes& payload) {
    const std::size_t size = payload.size() + 8;
    Bytes out = {static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
                 static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Joins the parts in the order given.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Str(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Returns true only when every byte was written and the close succeeded. A short write still
// closes the file.
bool Write(const std::filesystem::path& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    // create_directories does nothing for directories that already exist, so the tool can rerun on
    // the same OUTDIR.
    for (const char* sub : {"mp4", "jpeg", "record", "stitched"})
        std::filesystem::create_directories(out / sub);

    orbi::DoubleFisheyeCameraPara aligned = rw::DefaultDoubleFisheyeCameraPara();
    aligned.lPointNum = 3;
    aligned.lLensType = 2;
    // Places three point pairs at x = 320, 960 and 1600. The second set sits a few pixels off the
    // first, so this block differs from the default double-fisheye one.
    for (int i = 0; i < 3; ++i) {
        const float x = 320.0f + 640.0f * i;
        aligned.mstPf1[i] = {x, 400, x + 10, 560};
        aligned.mstPf2[i] = {x + 3, 404, x + 12, 566};
    }
    const std::vector<Bytes> lensBlocks = {
        rw::BuildSingleFisheyeLensBlock(960, 540, 530),
        rw::BuildDoubleFisheyeLensBlock(rw::DefaultDoubleFisheyeCameraPara()),
        rw::BuildDoubleFisheyeLensBlock(aligned)};
    bool ok = true;
    int n = 0;
    for (const Bytes& block : lensBlocks) {
        // A 28-byte block is labelled camera type 1, and every other block type 2.
        const std::uint32_t type = block.size() == 28 ? 1 : 2;
        const Bytes payload = rw::BuildCameraPayload(type, block);
        const Bytes plain = rw::BuildPlaintext({rw::CameraTypeEntry(type), rw::LensBlockEntry(block)});
        const std::string id = std::to_string(n++);
        // Writes two MP4 layouts of the same payload: udta directly under moov, and udta inside a
        // trak beside a tkhd.
        ok &= Write(out / "mp4" / ("moov" + id),
                    Cat({Box("ftyp", Str("isom0000")), Box("moov", Box("udta", payload)),
                         Box("mdat", Bytes(16, 0))}));
        ok &= Write(out / "mp4" / ("trak" + id),
                    Cat({Box("moov", Box("trak", Cat({Box("tkhd", Bytes(12, 0)), Box("udta", payload)})))}));
        Bytes jpeg;
        const Bytes bare = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F',  0,
                            1,    1,    0,    0,    1,    0,    1,   0,   0,   0xFF, 0xD9};
        // The JPEG seed is written only when embedding returns 0. An embedding failure does not
        // clear ok.
        if (rw::EmbedInJpeg(bare, payload, jpeg) == 0)
            ok &= Write(out / "jpeg" / ("camera" + id), jpeg);
        // A leading 0 byte selects raw-payload mode in the record-chain fuzzer, which reads bit 0
        // of the first byte. (0 >> 1) % 6 is 0, so the frame size is 1920x1080.
        Bytes raw = {0};
        raw.insert(raw.end(), payload.begin(), payload.end());
        ok &= Write(out / "record" / ("payload" + id), raw);
        // A leading 1 selects the fuzzer's mode that encrypts the rest as plaintext first. (1 >>
        // 1) % 6 is also 0, which again gives 1920x1080.
        Bytes plainSeed = {1};
        plainSeed.insert(plainSeed.end(), plain.begin(), plain.end());
        ok &= Write(out / "record" / ("plain" + id), plainSeed);
    }
    const Bytes uuid = {0xFF, 0xCC, 0x82, 0x63, 0xF8, 0x55, 0x4A, 0x93,
                        0x88, 0x14, 0x58, 0x7A, 0x02, 0x52, 0x1F, 0xDD};
    const Bytes xml = Str("<?xml version=\"1.0\"?><rdf:SphericalVideo xmlns:rdf=\"r\" xmlns:GSpherical=\"g\">"
                          "<GSpherical:Spherical>true</GSpherical:Spherical></rdf:SphericalVideo>");
    // The uuid box holds the 16-byte identifier followed directly by the XML, nested in moov/trak
    // after a tkhd.
    ok &= Write(
        out / "stitched" / "uuid",
        Cat({Box("ftyp", Str("isom0000")),
             Box("moov", Box("trak", Cat({Box("tkhd", Bytes(8, 0)), Box("uuid", Cat({uuid, xml}))})))}));
    const std::string packet =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"r\"><rdf:Description "
        "xmlns:GPano=\"g\" GPano:ProjectionType=\"equirectangular\"/></rdf:RDF></x:xmpmeta>";
    // The APP1 body is the identifier string, a NUL terminator, then the XMP packet.
    Bytes xmp = Str("http://ns.adobe.com/xap/1.0/");
    xmp.push_back(0);
    xmp.insert(xmp.end(), packet.begin(), packet.end());
    // The segment length counts its own two length bytes but not the marker. It is stored
    // big-endian in two bytes, so it must stay under 65536.
    const std::size_t len = xmp.size() + 2;
    Bytes pano = {
        0xFF, 0xD8, 0xFF, 0xE1, static_cast<std::uint8_t>(len >> 8), static_cast<std::uint8_t>(len)};
    pano.insert(pano.end(), xmp.begin(), xmp.end());
    pano.insert(pano.end(), {0xFF, 0xD9});
    ok &= Write(out / "jpeg" / "pano", pano);
    // Every seed is attempted before any failure is reported, and one failed write is enough for
    // status 1.
    if (!ok) {
        std::fprintf(stderr, "could not write every seed under %s\n", argv[1]);
        return 1;
    }
    return 0;
}
