/*
 * Forks and execs a command looked up on PATH, optionally capturing the child's stdout through a
 * pipe and measuring its wall time, CPU time and peak memory.
 */
#include "support/Process.h"

#include <chrono>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orbi::test {

int RunProcess(const std::vector<std::string>& argv, std::string* out, ProcessCost* cost) {
    // Every setup failure returns -1, as does a child that did not exit normally.
    if (argv.empty()) {
        return -1;
    }
    int pipefd[2] = {-1, -1};
    if (out && ::pipe(pipefd) != 0) {
        return -1;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        // The child's stderr always goes to /dev/null, and its stdout does too unless it is
        // captured.
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(out ? pipefd[1] : devnull, 1);
        ::dup2(devnull, 2);
        // Closing the original pipe descriptors leaves fd 1 as the child's only copy of the write
        // end.
        if (out) {
            ::close(pipefd[0]);
            ::close(pipefd[1]);
        }
        // The pointers refer into argv's strings, which stay alive in the child until exec.
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    if (out) {
        ::close(pipefd[1]);
        char buf[4096];
        ssize_t n;
        // Output is drained before waiting, so a child that fills the pipe does not block forever.
        while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) {
            out->append(buf, static_cast<size_t>(n));
        }
        ::close(pipefd[0]);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) {
        return -1;
    }
    if (cost) {
        cost->wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // User and system times are added together, with their microsecond parts scaled by 1e-6.
        cost->cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
        // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes.
        cost->peakMb = double(usage.ru_maxrss) / 1024.0;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace orbi::test
