// The Windows program's body, shared by setup.exe and its test build: runs the wizard on the
// native dialog and ends the process.
#pragma once

namespace q3app {

// Loads setup.ini (the program's name with ".ini" in place of ".exe"), runs the wizard and ends
// the process; never returns.
[[noreturn]] void RunInstaller();

}  // namespace q3app
