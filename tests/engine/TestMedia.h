// The generated-media folder under its former name, for the two suites still being changed
// elsewhere; they move to support/MediaFolder.h and support/Process.h next.
#pragma once

#include "support/MediaFolder.h"
#include "support/Process.h"

#include <string>
#include <vector>

class TestMedia : public orbi::test::MediaFolder {
public:
    static bool Run(const std::vector<std::string>& argv) { return orbi::test::RunProcess(argv) == 0; }
};
