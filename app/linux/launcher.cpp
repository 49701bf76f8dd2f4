// setup-launch: runs `setup` for the self-extracting installer (the .sh that tools/build-linux
// makes) and removes the folder it was unpacked to when it ends.
//
//   setup-launch NAME [OPTION ...]
//
// The .sh unpacks setup, this launcher and the rest of the installer into a fresh folder and
// replaces itself with the launcher, which starts setup in that folder with the options given
// and waits for it. So the .sh behaves as the program:
// - setup sees the options as the user typed them, except that a relative folder is taken from
//   where the user stands (setup itself runs in its own folder, where its script and files are);
// - setup names NAME, the file the user ran, in its messages (Q3SETUP_LAUNCHED_AS);
// - a signal sent to the .sh reaches setup once: one that the terminal sends to the whole
//   foreground group (Ctrl+C, a hang-up) reached setup already and is not sent again; the others
//   are passed on. If the launcher itself is killed outright, setup is asked to stop (SIGTERM);
// - when setup ends, its folder is removed and the launcher ends as setup did: the same exit
//   code, or the same signal.
// The launcher removes only the folder it lives in, and only when the .sh marked it as its own.
#include <errno.h>
#include <ftw.h>
#include <limits.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The file the .sh puts into every folder it unpacks to; nothing else is ever removed.
constexpr const char* kMarker = ".q3setup-unpacked";
// The environment variable that tells setup the name of the file the user ran.
constexpr const char* kLaunchedAs = "Q3SETUP_LAUNCHED_AS";
// setup's options whose value is a path (a relative one is made absolute here).
constexpr const char* kPathOptions[] = {"--folder", "--log"};

constexpr int kForwarded[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};

std::string OwnFolder() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    std::string p(path, static_cast<size_t>(n));
    const size_t slash = p.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : p.substr(0, slash);
}

bool IsPathOption(const char* arg) {
    for (const char* option : kPathOptions)
        if (std::strcmp(arg, option) == 0)
            return true;
    return false;
}

// setup's command line: argv[0] as setup expects it in its folder, then the user's options with
// a relative path made absolute against the folder the user stands in.
std::vector<std::string> SetupArguments(int argc, char** argv, const std::string& userFolder) {
    std::vector<std::string> args{"./setup"};
    for (int i = 2; i < argc; ++i) {
        args.emplace_back(argv[i]);
        if (IsPathOption(argv[i]) && i + 1 < argc) {
            std::string value = argv[++i];
            if (!value.empty() && value[0] != '/' && !userFolder.empty())
                value = userFolder + "/" + value;
            args.push_back(std::move(value));
        }
    }
    return args;
}

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
    if (type == FTW_DP)
        ::rmdir(path);
    else
        ::unlink(path);
    return 0;
}

void RemoveFolder(const std::string& folder) {
    if (folder.empty() || ::access((folder + "/" + kMarker).c_str(), F_OK) != 0)
        return;
    ::nftw(folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

// Ends this process as the child ended: its exit code, or its signal.
[[noreturn]] void EndAs(int status) {
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        ::signal(sig, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, sig);
        ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(sig);
        std::_Exit(128 + sig);
    }
    std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "setup-launch: started without the installer's name\n");
        return 2;
    }
    const char* name = argv[1];
    const std::string folder = OwnFolder();
    char cwd[PATH_MAX];
    const std::string userFolder = ::getcwd(cwd, sizeof cwd) != nullptr ? cwd : "";
    const std::vector<std::string> args = SetupArguments(argc, argv, userFolder);

    // The signals to pass on are taken by sigwaitinfo below, never by a handler.
    sigset_t waited, previous;
    sigemptyset(&waited);
    for (int sig : kForwarded)
        sigaddset(&waited, sig);
    sigaddset(&waited, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &waited, &previous);

    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        std::fprintf(stderr, "%s: cannot start setup: %s\n", name, std::strerror(errno));
        RemoveFolder(folder);
        return 1;
    }
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            std::_Exit(130);
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        if (folder.empty() || ::chdir(folder.c_str()) != 0) {
            std::fprintf(stderr, "%s: cannot enter %s: %s\n", name, folder.c_str(),
                         std::strerror(errno));
            std::_Exit(126);
        }
        ::setenv(kLaunchedAs, name, 1);
        std::vector<char*> list;
        for (const std::string& a : args)
            list.push_back(const_cast<char*>(a.c_str()));
        list.push_back(nullptr);
        ::execv("./setup", list.data());
        std::fprintf(stderr, "%s: cannot run %s/setup: %s\n", name, folder.c_str(),
                     std::strerror(errno));
        std::_Exit(126);
    }

    int status = 0;
    for (;;) {
        siginfo_t info{};
        const int sig = ::sigwaitinfo(&waited, &info);
        if (sig < 0)
            continue;  // EINTR
        if (sig == SIGCHLD) {
            const pid_t done = ::waitpid(child, &status, WNOHANG);
            if (done == child)
                break;
            continue;
        }
        // Sent by the terminal to the whole group: setup has it already.
        if (info.si_code == SI_KERNEL)
            continue;
        ::kill(child, sig);
    }
    RemoveFolder(folder);
    EndAs(status);
}
