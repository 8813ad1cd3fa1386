#include "TestMedia.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

TestMedia::TestMedia() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/orbi-engine-XXXXXX";
    if (mkdtemp(templ.data())) {
        dir_ = templ;
    }
}

TestMedia::~TestMedia() {
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

bool TestMedia::Run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return false;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string TestMedia::Video(const std::string& name, int width, int height, double seconds, int fps,
                             const std::string& source) {
    const std::string out = Path(name);
    const std::string src = source + "=size=" + std::to_string(width) + "x" + std::to_string(height) +
                            ":rate=" + std::to_string(fps) + ":duration=" + std::to_string(seconds);
    const bool ok =
        Run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", src, "-c:v", "libx264",
             "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", std::to_string(fps), out});
    return ok ? out : std::string();
}

std::string TestMedia::Jpeg(const std::string& name, int width, int height) {
    const std::string out = Path(name);
    const std::string src = "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height);
    const bool ok = Run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", src,
                         "-frames:v", "1", "-pix_fmt", "yuvj420p", out});
    return ok ? out : std::string();
}
