// The program's start: load the script, then run the wizard on the host's view.
#pragma once

#include <string>

#include "ui/wizard_view.h"

class CInstallerApp {
  public:
    // Loads the install script before any window exists; shows the "Failure" notice and ends the
    // process when it is unusable; otherwise runs the wizard modally. Returns false whenever it
    // returns (the wizard ends the process from inside).
    bool InitInstance(ui::WizardView& view);
    // The removal of the add-on the script describes from folder (the proposed folder when
    // empty), or from the record the program is kept in (its own folder or the current one).
    // A missing record is the "nothing to remove" notice. Ends the process from inside.
    bool InitUninstall(ui::WizardView& view, const std::string& folder);
};
