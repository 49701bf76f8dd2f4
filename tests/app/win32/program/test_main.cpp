// setup-test.exe: the installer built from the same sources as setup.exe, for the tests that
// drive its dialog under wine. Only this entry point reads options, and only to shorten the fixed
// pauses and to keep a diagnostic log, through the library's settings (the local test servers'
// ports are in the script's server lines):
//   --pacing F  --debug-log FILE
// Its install script is found the same way, so it reads setup-test.ini.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "app/win32/run_installer.h"
#include "platform/host.h"

// A GUI program like setup.exe; the C run time calls main for it as it would WinMain.
int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const char* name = argv[i];
        const char* value = argv[i + 1];
        if (std::strcmp(name, "--pacing") == 0) {
            plat::SetPacing(std::strtod(value, nullptr));
        } else if (std::strcmp(name, "--debug-log") == 0) {
            static std::FILE* log = std::fopen(value, "a");
            static std::mutex lock;
            if (log != nullptr)
                plat::SetDebugSink([](const std::string& line) {
                    std::lock_guard<std::mutex> hold(lock);
                    std::fputs(line.c_str(), log);
                    std::fputc('\n', log);
                    std::fflush(log);
                });
        }
    }
    q3app::RunInstaller();
}
