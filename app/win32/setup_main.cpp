// setup.exe: the installer as add-on authors ship it. It takes no option; the command line
// serves only to find its install script.
#include <windows.h>

#include <string>

#include "app/win32/run_installer.h"
#include "platform/host.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // The diagnostic reports (every failure, with the system's message) go where a Windows
    // program keeps its diagnostics: the system's debug output, which a debugger or a viewer of
    // it shows and nothing else keeps. No password ever reaches them.
    plat::SetDebugSink(
        [](const std::string& report) { OutputDebugStringA((report + "\n").c_str()); });
    q3app::RunInstaller();
}
