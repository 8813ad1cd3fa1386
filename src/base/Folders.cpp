/*
 * Finds the per-user data home from the environment and creates folders beneath it on demand.
 * dataHome picks $XDG_DATA_HOME or $HOME/.local/share; privateFolder joins a name to a base,
 * creates it with mode 0700 through makeFolders, and returns it with a trailing '/', or empty on
 * any failure. programSubfolder builds on programDataFolder, so it creates both levels when
 * missing.
 */
#include "base/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace orbi::base {

bool Folders::isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Folders::makeFolders(const std::string& path, mode_t mode) {
    if (path.empty()) {
        return false;
    }
    // The search starts at index 1 so that a leading '/' yields no empty prefix; for "/home/u/x"
    // the parts are "/home", "/home/u", then "/home/u/x".
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
        // EEXIST is tolerated because the folder may appear between the check and mkdir.
        if (!part.empty() && !isDirectory(part) && ::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    // A component that exists as a plain file passes the loop, so the result is decided by this
    // check.
    return isDirectory(path);
}

std::string Folders::dataHome() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        std::string home(xdg);
        // Trailing slashes are dropped, but a lone "/" is kept.
        while (home.size() > 1 && home.back() == '/') {
            home.pop_back();
        }
        return home;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return std::string(home) + "/.local/share";
    }
    return {};
}

namespace {

std::string privateFolder(const std::string& base, const std::string& name) {
    if (base.empty()) {
        return {};
    }
    const std::string folder = base + "/" + name;
    return Folders::makeFolders(folder, 0700) ? folder + "/" : std::string();
}

} // namespace

std::string Folders::temporaryFolder() {
    return privateFolder(dataHome(), "Temp");
}

std::string Folders::programDataFolder() {
    return privateFolder(dataHome(), "orbivanta-player");
}

std::string Folders::programSubfolder(const std::string& sub) {
    const std::string base = programDataFolder();
    if (base.empty()) {
        return {};
    }
    // The trailing '/' is removed so the join in privateFolder does not double it.
    return privateFolder(base.substr(0, base.size() - 1), sub);
}

} // namespace orbi::base
