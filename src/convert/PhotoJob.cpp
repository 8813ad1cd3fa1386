#include "PhotoJob.h"

#include "OutputFile.h"
#include "convert.h"

#if __has_include("stitching/PhotoStitcher.h")
#include "stitching/PhotoStitcher.h"
#define ORBI_HAVE_PHOTO_STITCHER 1
#endif

#include <cstring>

namespace orbi::convert {

bool PhotoJob::ParseArguments(int argc, const char* const* argv, std::string& input, std::string& output,
                              std::string& error) {
    if (!argv || (argc != 3 && argc != 4)) {
        error = "expected: program [-i] IN OUT";
        return false;
    }
    for (int i = 1; i < argc; ++i) {
        if (!argv[i] || !argv[i][0]) {
            error = "argument " + std::to_string(i) + " is null or empty";
            return false;
        }
    }
    if (argc == 4 && std::strcmp(argv[1], "-i") != 0) {
        error = std::string("unknown option '") + argv[1] + "'";
        return false;
    }
    input = argv[argc - 2];
    output = argv[argc - 1];
    if (input[0] == '-' || output[0] == '-') {
        error = "an option stands where a path belongs";
        return false;
    }
    return true;
}

int PhotoJob::Run(const std::string& input, const std::string& output, int rotation, int quality,
                  std::string& diagnostic) {
    if (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) {
        diagnostic = "rotation must be 0, 90, 180 or 270";
        return CONVERT_ERR_BAD_ARGUMENTS;
    }
#ifdef ORBI_HAVE_PHOTO_STITCHER
    // The stitcher writes its file directly; let it write a temporary name so that the output only
    // appears complete.
    OutputFile out;
    if (!out.Create(output, diagnostic))
        return CONVERT_ERR_CREATE_OUTPUT;
    int rc = orbi::stitch_photo(input.c_str(), out.TempPath().c_str(), rotation, 0, quality);
    if (rc != 0) {
        diagnostic = "photo stitcher result " + std::to_string(rc);
        return rc;
    }
    if (!out.Commit(diagnostic))
        return CONVERT_ERR_CREATE_OUTPUT;
    return CONVERT_OK;
#else
    (void)input;
    (void)output;
    (void)quality;
    diagnostic = "this build has no photo stitcher";
    return CONVERT_ERR_INPUT;
#endif
}

} // namespace orbi::convert
