// setup-test: the Linux program built from the same body as `setup`, for the tests that run it
// as a program of its own. Only this entry point reads these leading options, and only to shorten
// the fixed pauses and to keep the links below the test's folder, through the library's
// settings (the local test servers' ports are in the script's server lines):
//   --pacing F  --menu DIR (both start-menu folders)
// Everything after them goes to the program as its own command line; argv[0] stays, so a copy
// named `setup` reads setup.ini.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/linux/run_setup.h"
#include "platform/host.h"

int main(int argc, char** argv) {
    int i = 1;
    for (; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--pacing") == 0)
            plat::SetPacing(std::strtod(argv[i + 1], nullptr));
        else if (std::strcmp(argv[i], "--menu") == 0) {
            plat::SetSpecialFolderOverride(plat::CSIDL_PROGRAMS, argv[i + 1]);
            plat::SetSpecialFolderOverride(plat::CSIDL_COMMON_PROGRAMS, argv[i + 1]);
        } else
            break;
    }
    std::vector<char*> args{argv[0]};
    args.insert(args.end(), argv + i, argv + argc);
    args.push_back(nullptr);
    return q3app::RunSetup(static_cast<int>(args.size()) - 1, args.data());
}
