// Loads the Qt view (setup-qt.so beside the program's own file) and runs the wizard on it.
#pragma once

#include <string>

#include "ui/qt/qt_module.h"

namespace q3app {

// Runs run(view, context) on the Qt view of the module beside the program. Returns true when it
// ran; false, with the reason in why, when the module is missing, cannot be loaded (a Qt library
// missing or of another version), was built for another interface version, or the display
// refused the connection.
bool RunOnQtModule(int& argc, char** argv, ui::qtmodule::RunWizard run, void* context,
                   std::string& why);

}  // namespace q3app
