#include "cli/Commands.h"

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
    std::fprintf(to, "usage: orbivanta COMMAND ...\n");
    for (const Command& c : kCommands)
        std::fprintf(to, "  orbivanta %s\n", c.usage);
}

} // namespace

int main(int argc, char** argv) {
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
