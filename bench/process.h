// The processes the network benchmarks start: curl, and the local servers they download from.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// Starts argv (looked up on PATH); with stdoutPipe, its standard output is a pipe whose reading
// end comes back there.
inline pid_t Spawn(const std::vector<std::string>& argv, int* stdoutPipe) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int out[2] = {-1, -1};
    if (stdoutPipe != nullptr) {
        if (::pipe(out) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, out[1]);
    }
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (stdoutPipe != nullptr) {
        ::close(out[1]);
        *stdoutPipe = out[0];
    }
    if (rc != 0)
        throw std::runtime_error("cannot start " + argv[0]);
    return pid;
}

// The exit code of pid once it has ended (128 when a signal ended it).
inline int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// A process stopped (SIGTERM) and waited for when destroyed. With readPort, it is a server script
// of tools/ that prints its port on its first line, which is waited for.
class Process {
  public:
    Process(const std::vector<std::string>& argv, bool readPort) {
        int out = -1;
        m_pid = Spawn(argv, readPort ? &out : nullptr);
        if (!readPort)
            return;
        std::string line;
        while (line.find('\n') == std::string::npos) {
            pollfd p{out, POLLIN, 0};
            if (::poll(&p, 1, 20000) <= 0)
                break;
            char buf[64];
            const ssize_t n = ::read(out, buf, sizeof buf);
            if (n <= 0)
                break;
            line.append(buf, static_cast<size_t>(n));
        }
        ::close(out);
        m_port = static_cast<uint16_t>(std::atoi(line.c_str()));
        if (m_port == 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
            throw std::runtime_error("server did not start: " + argv[1]);
        }
    }
    ~Process() {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    uint16_t Port() const { return m_port; }

  private:
    pid_t m_pid = -1;
    uint16_t m_port = 0;
};

}  // namespace bench
