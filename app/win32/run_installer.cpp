#include "app/win32/run_installer.h"

#include "platform/host.h"
#include "ui/dialog/template_dialog.h"
#include "ui/win32/win32_view.h"
#include "wizard/installer_app.h"

namespace {
// The one application object, built with the other globals at program start.
CInstallerApp theApp;
}  // namespace

namespace q3app {

void RunInstaller() {
    ui::Win32View view;
    ui::TemplateDialog dialog(view);
    theApp.InitInstance(dialog);
    // The wizard ends the process from inside; should the dialog ever end in the ordinary way,
    // the process ends here without running down a worker's globals.
    plat::ExitProcess(0);
}

}  // namespace q3app
