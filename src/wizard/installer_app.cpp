/*
 * The dialog object comes first and resets the step counter, yet opens no window before DoModal,
 * whose OnInitDialog needs the loaded script's texts.
 */
#include "wizard/installer_app.h"

#include "platform/host.h"
#include "script/script.h"
#include "wizard/installer_dlg.h"

bool CInstallerApp::InitInstance(ui::DialogView& view) {
    CInstallerDlg dlg(view);
    if (!G_LoadInstallScript()) {
        view.ShowMessage("Failure processing install script.\n\nThe installer cannot continue.",
                         "Failure", ui::mb::Ok | ui::mb::IconError);
        plat::ExitProcess(0);
    }
    dlg.DoModal();
    return false;
}
