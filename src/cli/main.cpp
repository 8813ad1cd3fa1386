#include "cli/Commands.h"

#include "base/Log.h"

#include <cstdio>
#include <cstring>

namespace {

struct Command {
    const char* name;
    int (*run)(int, char**);
    const char* usage;
};

const Command kCommands[] = {
    {"probe", RunProbe, "probe FILE [--json] [--dump-lens-tables PREFIX]"},
    {"stitch", RunStitch,
     "stitch IN... [-o DIR|FILE] [--rotation 0|90|180|270] [--quality low|medium|high] "
     "[--start HH:MM:SS] [--duration HH:MM:SS]"},
    {"merge", RunMerge, "merge -o OUT IN1.mp4 IN2.mp4 ..."},
    {"render", RunRender,
     "render IN [--mode 0..6] [--yaw D] [--pitch D] [--fov D] [--direction] [--time SECONDS] "
     "--size WxH -o OUT.png|jpg"},
};

void PrintUsage(FILE* to) {
    std::fprintf(to, "usage: orbivanta [--verbose] COMMAND ...\n");
    for (const Command& c : kCommands)
        std::fprintf(to, "  orbivanta %s\n", c.usage);
}

// "--verbose" anywhere turns every log category on (ORBI_LOG picks some); the commands never see it.
void TakeVerbose(int& argc, char** argv) {
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && !std::strcmp(argv[i], "--verbose"))
            orbi::base::Log::setVerbose(true);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
}

} // namespace

int main(int argc, char** argv) {
    TakeVerbose(argc, argv);
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    if (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help")) {
        PrintUsage(stdout);
        return 0;
    }
    for (const Command& c : kCommands) {
        if (!std::strcmp(argv[1], c.name))
            return c.run(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "orbivanta: unknown command '%s'\n", argv[1]);
    PrintUsage(stderr);
    return 2;
}
