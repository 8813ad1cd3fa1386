#include "cli/Commands.h"

#include "base/ExitCleanup.h"
#include "base/Log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Command {
    const char* name;
    int (*run)(int, char**);
};

const Command kCommands[] = {
    {"probe", RunProbe},   {"stitch", RunStitch},   {"merge", RunMerge},
    {"render", RunRender}, {"reframe", RunReframe},
};

void PrintUsage(FILE* to) {
    std::fprintf(to, "usage: orbivanta [--verbose] COMMAND ...\n"
                     "       orbivanta COMMAND --help   (the full usage of one command)\n"
                     "       orbivanta --version\n");
    for (const Command& c : kCommands) {
        const char* text = CommandUsage(c.name) + std::strlen("usage: ");
        std::fprintf(to, "  %.*s\n", int(std::strcspn(text, "\n")), text);
    }
}

// "--verbose" anywhere turns every log category on (ORBI_LOG picks some); the commands never see it.
void TakeVerbose(int& argc, char** argv) {
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && !std::strcmp(argv[i], "--verbose")) {
            orbi::base::Log::setVerbose(true);
            // libconvert.so keeps a log switch of its own and follows ORBI_LOG.
            ::setenv("ORBI_LOG", "all", 1);
        } else
            argv[kept++] = argv[i];
    }
    argc = kept;
}

} // namespace

int main(int argc, char** argv) {
    // Hidden temporary files and output-name markers go with the process on Ctrl-C or a closed
    // terminal; commands that stop their jobs cleanly take these signals over while the job runs.
    orbi::base::ExitCleanup::InstallHandlers();
    TakeVerbose(argc, argv);
    if (argc < 2) {
        PrintUsage(stderr);
        return kExitUsageOrIo;
    }
    if (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help")) {
        PrintUsage(stdout);
        return kExitOk;
    }
    if (!std::strcmp(argv[1], "--version") || !std::strcmp(argv[1], "-V")) {
        std::printf("orbivanta %s\n", ORBI_VERSION);
        return kExitOk;
    }
    for (const Command& c : kCommands) {
        if (std::strcmp(argv[1], c.name) != 0)
            continue;
        for (int i = 2; i < argc; ++i) {
            if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) {
                std::fputs(CommandUsage(c.name), stdout);
                return kExitOk;
            }
        }
        return c.run(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "orbivanta: unknown command '%s'\n", argv[1]);
    PrintUsage(stderr);
    return kExitUsageOrIo;
}
