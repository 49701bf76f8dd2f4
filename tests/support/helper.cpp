// A second process for the tests.
//
// q3_helper hold PATH FLAGS
//     Opens PATH with G_OpenFile and FLAGS (a number), writes "y" (opened) or "n" to its output,
//     waits until its input ends, closes the file and exits with 0 (it was open) or 1.
// q3_helper script-name
//     Writes the install script's name as the loader derives it from this process's own command
//     line (GetCommandLineA).
// q3_helper exit-in-flight FOLDER
//     Ends the process as Exit during an install does: a worker thread writes into FOLDER the
//     temporary files ~open.tmp (left open), ~closed.tmp (closed) and ~placed.tmp (renamed to
//     placed), and kept.txt (an ordinary file, left open), then waits at the closed pause gate;
//     the main thread writes "y" and ends the process with plat::ExitProcess(3).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "common/open_file.h"
#include "platform/host.h"
#include "platform/pause_gate.h"
#include "script/script.h"

namespace {

int ExitInFlight(const std::string& folder) {
    plat::PauseGate& gate = plat::PauseGate::Instance();
    gate.Pause();
    std::unique_ptr<File> open, kept;
    std::thread worker([&] {
        const auto create = [&](const char* name, unsigned extra) {
            auto file = G_OpenFile((folder + "/" + name).c_str(),
                                   File::modeCreate | File::modeWrite | File::typeBinary | extra);
            if (file)
                file->WriteString(std::string(100000, 'x'));  // more than the file layer buffers
            return file;
        };
        open = create("~open.tmp", File::modeTemporary);
        if (auto closed = create("~closed.tmp", File::modeTemporary))
            closed->Close();
        if (auto placed = create("~placed.tmp", File::modeTemporary)) {
            placed->Close();
            File::Rename(folder + "/~placed.tmp", folder + "/placed");
        }
        kept = create("kept.txt", 0);
        gate.Pass();  // held here until the process ends
    });
    while (gate.Waiting() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::fputs(open && kept ? "y" : "n", stdout);
    std::fflush(stdout);
    plat::ExitProcess(3);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "hold") == 0) {
        auto file = G_OpenFile(argv[2], static_cast<unsigned>(std::strtoul(argv[3], nullptr, 0)));
        std::fputs(file ? "y" : "n", stdout);
        std::fflush(stdout);
        while (std::fgetc(stdin) != EOF) {
        }
        if (file)
            file->Close();
        return file ? 0 : 1;
    }
    if (argc >= 2 && std::strcmp(argv[1], "script-name") == 0) {
        std::fputs(G_GetScriptName().c_str(), stdout);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "exit-in-flight") == 0)
        return ExitInFlight(argv[2]);
    return 2;
}
