/*
 * Builds hidden sibling names and checks name lengths for output paths. Split divides a path into
 * its folder, kept with its trailing '/', and its last component. The prefix shortens that
 * component; the length check asks the file system of the folder for its limit.
 */
#include "base/HiddenTempName.h"

#include <climits>
#include <unistd.h>

namespace orbi::base {

namespace {

constexpr size_t kKeptNameBytes = 40;

// "a/b.mp4" gives folder "a/" and name "b.mp4"; a path without '/' gives an empty folder.
void Split(const std::string& path, std::string& folder, std::string& name) {
    const size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string HiddenTempPrefix(const std::string& outputPath) {
    std::string folder, name;
    Split(outputPath, folder, name);
    if (name.size() > kKeptNameBytes) {
        // If bytes 39 and 40 form one two-byte character, name[40] is a continuation byte, so cut
        // becomes 39 and the name keeps 39 bytes.
        size_t cut = kKeptNameBytes;
        // Never end inside a UTF-8 sequence: step back over continuation bytes.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return folder + "." + name + ".";
}

long MaxNameBytes(const std::string& path) {
    std::string folder, name;
    Split(path, folder, name);
    // A bare name is measured against the current folder; if pathconf gives -1 or 0, NAME_MAX is
    // used.
    const long max = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return max > 0 ? max : NAME_MAX;
}

bool OutputNameFits(const std::string& path, std::string& error) {
    std::string folder, name;
    Split(path, folder, name);
    const long max = MaxNameBytes(path);
    // The limit is in bytes, so the name is measured in bytes, not characters.
    if (static_cast<long>(name.size()) <= max)
        return true;
    error = "the output name is " + std::to_string(name.size()) +
            " bytes long; the folder takes names of at most " + std::to_string(max) + " bytes";
    return false;
}

} // namespace orbi::base
