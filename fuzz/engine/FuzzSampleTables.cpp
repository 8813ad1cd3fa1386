// The look at an MP4's sample tables that runs before MediaInfo reads a file: any bytes as a file.
// It must end quickly without reading outside the file, and say what it found whenever it refuses.
// Property: a file it refuses names one of the tables it checks, with the count and the box size.
#include "engine/Mp4SampleTables.h"

#include "support/FuzzCheck.h"
#include "support/ScratchFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = orbi::fuzz::ScratchFolder::Path() + "/input.mp4";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    if (!written)
        return 0;
    std::string reason;
    const bool fits = orbi::engine::Mp4SampleTablesFit(path, reason);
    if (!fits) {
        bool named = false;
        for (const char* box :
             {"stts", "ctts", "stsc", "stsz", "stz2", "stco", "co64", "stss", "stps", "elst", "trun"})
            named = named || reason.find(std::string("the '") + box + "' box") == 0;
        orbi::fuzz::Require(named && reason.find(" entries in ") != std::string::npos,
                            "a refusal names the table, its count and its size");
    }
    return 0;
}
