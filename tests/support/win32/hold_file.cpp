// Holds a file open in a process of its own, for the tests of exclusive opens.
//
// Usage: q3_hold_file PATH FLAGS
// Opens PATH with G_OpenFile and FLAGS (a number), writes "y" (opened) or "n" to its output,
// waits until its input ends, closes the file and exits with 0 (it was open) or 1.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "script/open_file.h"

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    auto file = G_OpenFile(argv[1], static_cast<unsigned>(std::strtoul(argv[2], nullptr, 0)));
    std::fputs(file ? "y" : "n", stdout);
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    if (file)
        file->Close();
    return file ? 0 : 1;
}
