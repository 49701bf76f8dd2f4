// Runs a program of the project as a process of its own (Linux): its exit code, its standard
// output and standard error, with a hook that may act on the output while it runs.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

struct ProgramLaunch {
    std::vector<std::string> argv;         // argv[0] is the program's path as started
    std::string folder;                    // the current directory it starts in
    std::vector<std::string> environment;  // NAME=value added to (or replacing) this process's
    std::vector<std::string> unset;        // names taken out of its environment
    bool mergeOutput = false;              // standard error into the output as well
    int timeoutSeconds = 120;
    // Called after each piece of output with the process id and the output so far.
    std::function<void(pid_t pid, const std::string& out)> onOutput;
    // When not negative: the process is killed with SIGKILL this many milliseconds after its
    // start, wherever it is (a power cut as the program sees it).
    int killAfterMs = -1;
};

struct ProgramRun {
    int status = -1;  // the exit code; -1 when it did not end by itself in time
    int signal = 0;   // the signal that ended it, 0 when none
    std::string out;
    std::string err;
    // The output split at its line ends (no empty last line).
    std::vector<std::string> OutLines() const;
    std::vector<std::string> ErrLines() const;
};

ProgramRun RunProgram(const ProgramLaunch& launch);

// A text split at its line ends (no empty last line).
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace testing_support
