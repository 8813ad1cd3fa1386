// Writes seed inputs for the MediaInfo report fuzz target: a report of a camera video with a
// non-ASCII file name, as the library's wide text and as UTF-8, and the missing-library answer.
// The sample-table target gets a small movie whose tables all fit, and one whose time-to-sample
// table claims a billion entries.
// usage: orbi_engine_fuzz_seeds OUTDIR   (creates OUTDIR/reportsplit and OUTDIR/sampletables)
#include "engine/MediaInfoLibrary.h"
#include "engine/WideText.h"

#include "support/Mp4Bytes.h"
#include "support/SeedFiles.h"

#include <string>

int main(int argc, char** argv) {
    using namespace orbi::fuzz;
    if (argc != 2)
        return SeedUsage(argv[0]);
    const std::string report = "General\n"
                               "Complete name                            : /home/user/视频/VID_0001.mp4\n"
                               "Format                                   : MPEG-4\n"
                               "File size                                : 12.3 MiB\n"
                               "\n"
                               "Video\n"
                               "Width                                    : 3 840 pixels\n"
                               "Height                                   : 1 920 pixels\n"
                               "Frame rate                               : 29.970 (30000/1001) FPS\n"
                               "\n";
    SeedFolder seeds(argv[1], "reportsplit");
    Bytes utf8 = {1};
    utf8.insert(utf8.end(), report.begin(), report.end());
    seeds.Add("utf8", utf8);
    Bytes wide = {0};
    for (wchar_t c : Utf8ToWide(report)) {
        const auto unit = static_cast<std::uint32_t>(c);
        for (int k = 0; k < 4; ++k)
            wide.push_back(static_cast<std::uint8_t>(unit >> (8 * k)));
    }
    seeds.Add("wide", wide);
    seeds.Add("fallback", "\x01" + std::string(MediaInfoLibrary::kFallbackText));
    seeds.Add("size", std::string("\x01") + "3840");

    SeedFolder tables(argv[1], "sampletables");
    const auto movie = [](std::uint32_t timeEntries) {
        Bytes stts;
        AppendBe32(stts, timeEntries);
        AppendBe32(stts, 25); // one entry: 25 samples
        AppendBe32(stts, 512);
        Bytes stsz;
        AppendBe32(stsz, 0);
        AppendBe32(stsz, 2);
        AppendBe32(stsz, 100);
        AppendBe32(stsz, 120);
        const Bytes stbl =
            Box("stbl", Cat({Box("stts", Full(stts)), Box("stsz", Full(stsz)), ChunkOffsets({40}, false)}));
        const Bytes trak = Box("trak", Box("mdia", Box("minf", stbl)));
        return Cat({Box("ftyp", BytesOf(std::string("isom\0\0\0\x01isom"))), Box("moov", trak),
                    Box("mdat", Bytes(220, 0))});
    };
    tables.Add("fits", movie(1));
    tables.Add("stts-billion", movie(1u << 30));
    return seeds.ok() && tables.ok() ? 0 : 1;
}
