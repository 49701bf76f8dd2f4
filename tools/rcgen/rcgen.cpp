// Writes the wizard's resource script from the dialog template table.
// Usage: rcgen <res folder> <output .rc>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "res/resource_script.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: rcgen <res folder> <output .rc>\n";
        return 2;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << res::ResourceScript(argv[1]);
    out.close();
    if (!out) {
        std::cerr << "rcgen: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
