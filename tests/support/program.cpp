/*
 * Starts a program with fork and execve and collects what it writes until both pipes reach end of
 * file or the time limit passes. The argument and environment arrays are built before the fork and
 * point into the caller's ProgramLaunch, which must stay alive during the call. One poll loop
 * serves both pipes, as reading them in turn could block the program on a full one. The process is
 * reaped last, which fills in the exit code or the signal.
 */
#include "support/program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

extern char** environ;

namespace testing_support {
// A line end closes a line instead of opening another: "a\n\nb\n" gives "a", "" and "b", and empty
// text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

namespace {

std::string NameOf(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

}  // namespace

std::vector<std::string> ProgramRun::OutLines() const {
    return SplitLines(out);
}

std::vector<std::string> ProgramRun::ErrLines() const {
    return SplitLines(err);
}

ProgramRun RunProgram(const ProgramLaunch& launch) {
    std::vector<char*> args;
    for (const std::string& a : launch.argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> names;
    for (const std::string& e : launch.environment)
        names.push_back(NameOf(e));
    // Names to set and names to unset are both dropped from the inherited copy. The new values are
    // appended after it, so an inherited value cannot shadow its replacement.
    names.insert(names.end(), launch.unset.begin(), launch.unset.end());
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
        bool replaced = false;
        for (const std::string& name : names)
            replaced = replaced || NameOf(*e) == name;
        if (!replaced)
            env.push_back(*e);
    }
    for (const std::string& e : launch.environment)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);

    int out[2], err[2];
    ProgramRun run;
    if (::pipe(out) != 0)
        return run;
    if (::pipe(err) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return run;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(launch.mergeOutput ? out[1] : err[1], STDERR_FILENO);
        // The program gets end of file at once when it reads its input, and cannot take input
        // meant for the test runner.
        const int devnull = ::open("/dev/null", O_RDONLY);
        ::dup2(devnull, STDIN_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::close(err[0]);
        ::close(err[1]);
        // The folder is entered before execve, so a relative argv[0] is resolved from there. 126
        // and 127 appear as the run's exit code when the folder or the program cannot be used.
        if (!launch.folder.empty() && ::chdir(launch.folder.c_str()) != 0)
            ::_exit(126);
        ::execve(args[0], args.data(), env.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        return run;
    }
    const auto started = std::chrono::steady_clock::now();
    const auto limit = started + std::chrono::seconds(launch.timeoutSeconds);
    const bool killLater = launch.killAfterMs >= 0;
    const auto killAt = started + std::chrono::milliseconds(launch.killAfterMs);
    bool killed = false;
    bool timedOut = false;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            limit - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        auto wait = left;
        if (killLater && !killed) {
            const auto toKill = std::chrono::duration_cast<std::chrono::milliseconds>(
                killAt - std::chrono::steady_clock::now());
            if (toKill.count() <= 0) {
                ::kill(pid, SIGKILL);
                killed = true;
                // The loop goes on after the kill, so output still in the pipes is collected until
                // end of file.
                continue;
            }
            wait = std::min(wait, toKill);
        }
        if (::poll(fds, 2, static_cast<int>(wait.count())) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(fds[i].fd);
                // poll skips a negative descriptor, so the closed pipe is left alone while the
                // other one is read.
                fds[i].fd = -1;
                --open;
                continue;
            }
            sinks[i]->append(buffer, static_cast<size_t>(n));
            if (i == 0 && launch.onOutput)
                launch.onOutput(pid, run.out);
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0)
            ::close(p.fd);
    if (timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // After a timeout the status stays -1, even if the program managed to exit by itself just
    // before the kill.
    if (!timedOut && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    return run;
}

}  // namespace testing_support
