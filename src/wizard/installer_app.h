// The program's start: load the script, then run the wizard on the host's view.
#pragma once

#include "ui/wizard_view.h"

class CInstallerApp {
  public:
    // Loads the install script before any window exists; shows the "Failure" notice and ends the
    // process when it is unusable; otherwise runs the wizard modally. Returns false whenever it
    // returns (the wizard ends the process from inside).
    bool InitInstance(ui::WizardView& view);
};
