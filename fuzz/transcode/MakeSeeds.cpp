// Writes seed inputs for the transcoding chain fuzz target (fields as in ChainFields.h): the
// dialog's defaults, every table's names, and output paths with the characters that mean something
// in a chain.
// usage: orbi_transcode_fuzz_seeds OUTDIR   (creates OUTDIR/chain)
#include "ChainFields.h"
#include "support/SeedFiles.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace orbi::fuzz;
    if (argc != 2)
        return SeedUsage(argv[0]);
    SeedFolder seeds(argv[1], "chain");
    seeds.Add("defaults", JoinFields({"/home/user/Videos/clip.mp4", "MP4/MOV", "H-264", "MP3", "DVB subtitle",
                                      "va", "0", "0", "0", "0", "0", "128", "2", "44100"}));
    seeds.Add("everything",
              JoinFields({"/media/out {1},a=b:c 'q' \"dq\" \\x.mkv", "MKV", "VP8", "Vorbis", "DVB subtitle",
                          "dvaso", "4096", "29.97", "0", "1280", "720", "192", "6", "48000"}));
    seeds.Add("scaled", JoinFields({"/tmp/视频 输出.webm", "WebM", "Theora", "Flac", "other", "vs", "800",
                                    "25", "0.5", "640", "480", "4", "0", "22050"}));
    seeds.Add("audio-only", JoinFields({"out.ogg", "Ogg/Ogm", "MPEG-2", "A52/AC-3", "", "a", "", "", "", "",
                                        "", "", "", ""}));
    return seeds.ok() ? 0 : 1;
}
