/*
 * Creates scratch folders for the widget tests, and media files for them by running ffmpeg.
 */
#include "GuiTestSupport.h"

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace guitest {

std::string MakeTempFolder(const char* tag) {
    // The process id plus a per-process counter keep names apart between calls and between
    // concurrent test processes. A leftover from an earlier process with the same id is cleared
    // first.
    static int counter = 0;
    const auto dir =
        std::filesystem::temp_directory_path() /
        (std::string("orbi-") + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

bool MakeMedia(const std::string& lavfi, const std::string& out, double seconds) {
    std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i '" + lavfi + "'";
    if (out.size() > 4 && out.substr(out.size() - 4) == ".jpg") {
        cmd += " -frames:v 1";
    } else {
        cmd += " -t " + std::to_string(seconds) + " -c:v libx264 -preset ultrafast -pix_fmt yuv420p";
    }
    cmd += " '" + out + "'";
    // Success needs both a zero exit status and the output file being present.
    return std::system(cmd.c_str()) == 0 && std::filesystem::exists(out);
}

} // namespace guitest
