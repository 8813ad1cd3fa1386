#include "Commands.h"

#include <cstdio>

int RunProbe(int, char**) {
    std::fprintf(stderr, "orbivanta: this command is not available yet\n");
    return 2;
}
