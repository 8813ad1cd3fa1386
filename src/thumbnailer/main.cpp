// `orbivanta-thumbnailer -s SIZE INPUT OUTPUT`: the file manager's preview of a camera file or a
// panorama (see ThumbnailMaker.h), written as PNG to OUTPUT and nowhere else. Nothing is written
// when the input cannot be read; the exit status then says so.
#include "base/Log.h"
#include "thumbnailer/PngOutput.h"
#include "thumbnailer/ThumbnailMaker.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// SIZE must lie between 8 and 4096. ParseSize rejects anything outside, so Make never gets a size
// below 8 or above 4096.
constexpr int kMinSize = 8;
constexpr int kMaxSize = 4096;

void PrintUsage(FILE* to) {
    std::fprintf(
        to,
        "usage: orbivanta-thumbnailer [--verbose] -s SIZE INPUT OUTPUT\n"
        "Writes a PNG preview of INPUT, at most SIZE pixels a side, to OUTPUT: a little planet of a\n"
        "panorama or of a two-lens camera's photo or video, the stitched panorama of a one-lens\n"
        "camera's, an ordinary picture or video scaled down. SIZE: %d to %d.\n"
        "Exit status: 0 written, 1 the input cannot be previewed (nothing written), 2 usage.\n",
        kMinSize, kMaxSize);
}

// Accepts only a whole decimal number with nothing after it. "256" passes; "256px" fails on *end;
// "" fails because end stays at text; a value too big for long sets errno. size is written only on
// success, so main's 0 still means that no -s was given.
bool ParseSize(const char* text, int& size) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < kMinSize || value > kMaxSize)
        return false;
    size = static_cast<int>(value);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int size = 0;
    std::vector<std::string> files;
    // Options and names may come in any order. Names are kept in the order given: the first is
    // INPUT and the second OUTPUT. With a repeated -s, the last one wins.
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "-h") || !std::strcmp(a, "--help")) {
            PrintUsage(stdout);
            return kExitOk;
        }
        if (!std::strcmp(a, "--version")) {
            std::printf("orbivanta-thumbnailer %s\n", ORBI_VERSION);
            return kExitOk;
        }
        if (!std::strcmp(a, "--verbose")) {
            orbi::base::Log::setVerbose(true);
        } else if (!std::strcmp(a, "-s") && i + 1 < argc) {
            if (!ParseSize(argv[++i], size)) {
                std::fprintf(stderr, "orbivanta-thumbnailer: SIZE must be a number from %d to %d\n", kMinSize,
                             kMaxSize);
                return kExitUsage;
            }
        } else if (!std::strcmp(a, "--")) {
            // After --, every remaining argument is a file name, even one that starts with '-'.
            for (++i; i < argc; ++i)
                files.emplace_back(argv[i]);
        } else if (a[0] == '-' && a[1] != '\0') {
            std::fprintf(stderr, "orbivanta-thumbnailer: unknown option %s\n", a);
            PrintUsage(stderr);
            return kExitUsage;
        } else {
            files.emplace_back(a);
        }
    }
    // size stays 0 unless -s was parsed, because ParseSize never gives less than 8. Exactly two
    // names are required.
    if (size == 0 || files.size() != 2) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    orbi::thumbnailer::RgbaImage thumbnail;
    orbi::thumbnailer::ThumbnailMaker::Kind kind{};
    // Each later step runs only while error is empty, so a failed Make or Encode never reaches
    // Replace and OUTPUT is left alone.
    std::string error = orbi::thumbnailer::ThumbnailMaker::Make(files[0], size, thumbnail, kind);
    std::vector<uint8_t> png;
    if (error.empty())
        error = orbi::thumbnailer::PngOutput::Encode(thumbnail, png);
    if (error.empty())
        error = orbi::thumbnailer::PngOutput::Replace(files[1], png);
    if (!error.empty()) {
        std::fprintf(stderr, "orbivanta-thumbnailer: %s: %s\n", files[0].c_str(), error.c_str());
        return kExitFailed;
    }
    // The array is indexed by Kind's value, so its order must follow Plain, Panorama,
    // CameraPanorama, CameraPlanet.
    static const char* const kKinds[] = {"scaled picture", "panorama, little planet",
                                         "one-lens camera, stitched panorama",
                                         "two-lens camera, little planet"};
    orbi::base::Log::printf("orbi.thumbnailer", orbi::base::LogLevel::Info, "%s: %s, %dx%d", files[0].c_str(),
                            kKinds[static_cast<int>(kind)], thumbnail.width, thumbnail.height);
    return kExitOk;
}
