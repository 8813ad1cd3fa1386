/*
 * Generates named media inside the folder's temporary directory by passing settings to the shared
 * clip and photo makers; each method returns the path on success and an empty string otherwise,
 * dropping the error text.
 */
#include "support/MediaFolder.h"

#include "support/TestClip.h"

namespace orbi::test {

std::string MediaFolder::Video(const std::string& name, int width, int height, double seconds, int fps,
                               const std::string& source) {
    TestClip clip;
    clip.width = width;
    clip.height = height;
    clip.seconds = seconds;
    clip.fps = fps;
    clip.source = source;
    // One key frame per second, since the interval in frames equals fps.
    clip.keyInterval = fps;
    const std::string out = Path(name);
    return MakeTestClip(out, clip).empty() ? out : std::string();
}

std::string MediaFolder::Jpeg(const std::string& name, int width, int height) {
    const std::string out = Path(name);
    return MakeTestPhoto(out, width, height).empty() ? out : std::string();
}

} // namespace orbi::test
