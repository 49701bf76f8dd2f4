#include "wizard/installer_app.h"

#include "common/reports.h"
#include "platform/host.h"
#include "script/script.h"
#include "wizard/installer_dlg.h"

bool CInstallerApp::InitInstance(ui::WizardView& view) {
    CInstallerDlg dlg(view);
    if (!G_LoadInstallScript()) {
        const FailureNote note = G_TakeFailureNote();
        view.Notify(ui::Notice::ScriptUnusable,
                    "Failure processing install script.\n\nThe installer cannot continue.",
                    {{"Script unusable", G_GetScriptName(), "", note.Text()}});
        plat::ExitProcess(0);
    }
    dlg.DoModal();
    return false;
}
