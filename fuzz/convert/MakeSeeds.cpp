// Writes seed inputs for the converter's fuzz targets: movie boxes of a muxer's usual layout with
// extra boxes, chunk offset tables of both widths and the spherical marker already present or not;
// argument vectors of both job forms; concat lists as the merge command writes them and by hand.
// usage: orbi_convert_fuzz_seeds OUTDIR   (creates OUTDIR/{spherical,arguments,concatlist})
#include "convert/ConcatList.h"
#include "convert/SphericalBoxWriter.h"

#include "support/Mp4Bytes.h"
#include "support/SeedFiles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace orbi::fuzz;
using orbi::convert::SphericalBoxWriter;

Bytes Zeros(std::size_t n) {
    return Bytes(n, 0);
}

Bytes Text(const std::string& s) {
    return BytesOf(s);
}

// A track of a muxer's usual shape whose sample table ends in the given chunk offsets.
Bytes Track(const std::vector<std::uint64_t>& offsets, bool wideOffsets, const Bytes& extra = {},
            const Bytes& stsd = Box("stsd", Full(Zeros(8)))) {
    const Bytes stbl = Box("stbl", Cat({stsd, Box("stts", Full(Zeros(4))), Box("stsc", Full(Zeros(4))),
                                        Box("stsz", Full(Zeros(8))), ChunkOffsets(offsets, wideOffsets)}));
    const Bytes minf =
        Box("minf", Cat({Box("vmhd", Full(Zeros(8))), Box("dinf", Box("dref", Full(Zeros(4)))), stbl}));
    const Bytes mdia =
        Box("mdia", Cat({Box("mdhd", Full(Zeros(20))), Box("hdlr", Full(Text("\0\0\0\0vide"))), minf}));
    return Box("trak",
               Cat({Box("tkhd", Full(Zeros(80))), Box("edts", Box("elst", Full(Zeros(16)))), mdia, extra}));
}

// Flag byte, 32-bit movie box offset, movie box.
Bytes SphericalSeed(std::uint8_t flags, std::uint32_t offset, const Bytes& moov) {
    Bytes out = {flags};
    AppendBe32(out, offset);
    out.insert(out.end(), moov.begin(), moov.end());
    return out;
}

// An argument vector as NUL-separated pieces.
Bytes Argv(const std::vector<std::string>& args) {
    Bytes out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0)
            out.push_back(0);
        out.insert(out.end(), args[i].begin(), args[i].end());
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return SeedUsage(argv[0]);

    SeedFolder spherical(argv[1], "spherical");
    const Bytes mvhd = Box("mvhd", Full(Zeros(96)));
    const Bytes udta = Box("udta", Box("meta", Full(Box("hdlr", Full(Zeros(20))))));
    const Bytes video = Track({48, 5000, 70000}, false);
    const Bytes audio = Track({52, 0x1'0000'0000ULL, 0x2'0000'0010ULL}, true);
    const Bytes usual = Box("moov", Cat({mvhd, video, audio, udta}));
    spherical.Add("usual", SphericalSeed(1, 40, usual));
    spherical.Add("usual-nomove", SphericalSeed(0, 40, usual));
    spherical.Add(
        "track-udta",
        SphericalSeed(1, 0,
                      Box("moov", Cat({mvhd, Track({4096, 8192}, false, udta), Box("free", Zeros(9))}))));
    spherical.Add("wide-header", SphericalSeed(1, 1000, Box("moov", Cat({mvhd, Track({2000}, true)}), true)));
    spherical.Add(
        "marked",
        SphericalSeed(1, 40, Box("moov", Cat({mvhd, Track({100}, false, SphericalBoxWriter::BuildBox())}))));
    spherical.Add("offset-limit",
                  SphericalSeed(1, 0xFFFFF000u, Box("moov", Cat({mvhd, Track({0xFFFFFFF0u}, false)}))));
    // A sample description with the muxer's spherical boxes, whose header names the muxer.
    Bytes count;
    AppendBe32(count, 1);
    const Bytes sv3d =
        Box("sv3d", Cat({Box("svhd", Full(Text(std::string("Lavf59", 7)))),
                         Box("proj", Cat({Box("prhd", Full(Zeros(12))), Box("equi", Full(Zeros(16)))}))}));
    const Bytes avc1 =
        Box("avc1", Cat({Zeros(78), Box("avcC", Zeros(12)), Box("st3d", Full(Zeros(1))), sv3d}));
    const Bytes spherical3d = Box("stsd", Full(Cat({count, avc1})));
    spherical.Add(
        "svhd",
        SphericalSeed(1, 64, Box("moov", Cat({mvhd, Track({4096, 9000}, false, udta, spherical3d), audio}))));
    spherical.Add("file-svhd",
                  SphericalSeed(2 | 8, 0, Box("moov", Cat({mvhd, Track({64, 900}, true, {}, spherical3d)}))));

    // Through a file: movie box last, before the media data, and after it.
    spherical.Add("file-last", SphericalSeed(2 | 4, 0, usual));
    spherical.Add("file-first", SphericalSeed(2 | 8, 0, usual));
    spherical.Add("file-middle",
                  SphericalSeed(2 | 4 | 8, 0, Box("moov", Cat({mvhd, Track({40, 200}, true)}))));

    SeedFolder arguments(argv[1], "arguments");
    arguments.Add("stitch", Argv({"synth_trans", "-d",   "-ss",     "00:00:01.500", "-i",    "in.mp4",
                                  "-t",          "12",   "-b:v",    "4096k",        "-r",    "30000/1001",
                                  "-profile:v",  "high", "-preset", "fast",         "-refs", "3",
                                  "-bf",         "2",    "-y",      "out.mp4"}));
    arguments.Add("stitch-short", Argv({"synth_trans", "-d", "-i", "in.mp4", "-r", "29.97", "-b:v", "20M",
                                        "-t", "01:02", "out.mp4"}));
    arguments.Add("merge", Argv({"synth_trans", "-f", "concat", "-i", "list.txt", "-c", "copy", "out.mp4"}));

    SeedFolder concat(argv[1], "concatlist");
    concat.Add("written", orbi::convert::ConcatList::QuoteLine("/videos/a b.mp4") +
                              orbi::convert::ConcatList::QuoteLine("/videos/it's here.mp4") +
                              orbi::convert::ConcatList::QuoteLine("relative/c.mp4"));
    concat.Add("by-hand", std::string("ffconcat version 1.0\r\n# stitched parts\n\n"
                                      "file\tpart\\ one.mp4\n  file 'x'\\''y.mp4'  \r\nfile /abs/z:1.mp4\n"));

    return spherical.ok() && arguments.ok() && concat.ok() ? 0 : 1;
}
