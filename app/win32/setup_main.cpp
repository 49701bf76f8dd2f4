// setup.exe: the installer as add-on authors ship it. It takes no option; the command line
// serves only to find its install script.
#include <windows.h>

#include "app/win32/run_installer.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    q3app::RunInstaller();
}
