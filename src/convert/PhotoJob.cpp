/*
 * Validates the argument shape and the rotation, then hands the stitch to the in-process photo
 * stitcher. Its success code becomes CONVERT_OK; any other code is passed through unchanged.
 */
#include "convert/PhotoJob.h"

#include "base/Failure.h"
#include "convert/convert.h"

#include "stitching/PhotoStitcher.h"

#include <cstring>

using orbi::base::Fail;

namespace orbi::convert {

bool PhotoJob::ParseArguments(int argc, const char* const* argv, std::string& input, std::string& output,
                              std::string& error) {
    if (!argv || (argc != 3 && argc != 4)) {
        return Fail(error, "expected: program [-i] IN OUT", false);
    }
    for (int i = 0; i < argc; ++i) {
        // argv[0] is checked too, so an empty program name also fails.
        if (!argv[i] || !argv[i][0]) {
            return Fail(error, "argument " + std::to_string(i) + " is null or empty", false);
        }
    }
    // With four arguments the second must be exactly -i. Input and output are always the last two,
    // e.g. {prog, -i, a.jpg, b.jpg} gives input a.jpg and output b.jpg.
    if (argc == 4 && std::strcmp(argv[1], "-i") != 0) {
        return Fail(error, std::string("unknown option '") + argv[1] + "'", false);
    }
    input = argv[argc - 2];
    output = argv[argc - 1];
    // Also catches a misplaced option: {prog, -i, out} makes -i the input, which is refused here.
    if (input[0] == '-' || output[0] == '-') {
        return Fail(error, "an option stands where a path belongs", false);
    }
    return true;
}

int PhotoJob::Run(const std::string& input, const std::string& output, int rotation, int quality,
                  std::string& diagnostic) {
    if (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) {
        return Fail(diagnostic, "rotation must be 0, 90, 180 or 270", CONVERT_ERR_BAD_ARGUMENTS);
    }
    // The photo stitcher writes under a temporary name and never replaces an existing file itself.
    orbi::StitchPhotoOptions options;
    options.rotation = rotation;
    // Quality is forwarded without a range check; rotation is the only value validated here.
    options.qualityIndex = quality;
    int rc = orbi::StitchPhoto(input, output, options, &diagnostic);
    return rc == orbi::kStitchOk ? CONVERT_OK : rc;
}

} // namespace orbi::convert
