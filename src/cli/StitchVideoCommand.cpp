#include "Commands.h"

#include <cstdio>

int RunStitchVideo(int, char**) {
    std::fprintf(stderr, "orbivanta: this command is not available yet\n");
    return 2;
}
