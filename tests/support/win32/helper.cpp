// A second process for the Windows tests.
//
// q3_helper hold PATH FLAGS
//     Opens PATH with G_OpenFile and FLAGS (a number), writes "y" (opened) or "n" to its output,
//     waits until its input ends, closes the file and exits with 0 (it was open) or 1.
// q3_helper script-name
//     Writes the install script's name as the loader derives it from this process's own command
//     line (GetCommandLineA).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/open_file.h"
#include "script/script.h"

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
    return 2;
}
