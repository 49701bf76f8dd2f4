#include "wizard/installer_app.h"

#include <optional>
#include <utility>

#include "common/paths.h"
#include "common/reports.h"
#include "files/install_record.h"
#include "install/uninstall_run.h"
#include "platform/host.h"
#include "script/folder_check.h"
#include "script/script.h"
#include "wizard/installer_dlg.h"
#include "wizard/uninstall_dlg.h"

namespace {

constexpr const char* kScriptFailure =
    "Failure processing install script.\n\nThe installer cannot continue.";

// Loads the install script; shows the "Failure" notice and ends the process when it is unusable.
void LoadScriptOrEnd(ui::WizardView& view) {
    if (G_LoadInstallScript())
        return;
    const FailureNote note = G_TakeFailureNote();
    view.Notify(ui::Notice::ScriptUnusable, kScriptFailure,
                {{"Script unusable", G_GetScriptName(), "", note.Text()}});
    plat::ExitProcess(0);
}

// The folder holding the record next to the running program, or the current one: a program
// kept in its record removes what the record tells.
std::string KeptRecordFolder() {
    const std::string program = plat::RunningProgramFile();
    const size_t sep = G_FindLastSeparator(program);
    for (const std::string& folder :
         {sep == std::string::npos ? std::string(".") : program.substr(0, sep),
          plat::CurrentDirectory()}) {
        if (plat::FileExists(G_JoinPath(folder, InstallRecord::kJournalName)))
            return folder;
    }
    return {};
}

}  // namespace

bool CInstallerApp::InitInstance(ui::WizardView& view) {
    CInstallerDlg dlg(view);
    LoadScriptOrEnd(view);
    dlg.DoModal();
    return false;
}

bool CInstallerApp::InitUninstall(ui::WizardView& view, const std::string& folder) {
    LoadScriptOrEnd(view);
    std::string recordFolder = folder.empty() ? KeptRecordFolder() : std::string();
    const std::string gameFolder = folder.empty() ? G_GetDefaultFolder() : folder;
    if (recordFolder.empty())
        recordFolder = InstallRecord::FolderFor(gameFolder, g_misc_title);
    std::optional<RecordData> record = InstallRecord::Read(recordFolder);
    if (!record) {
        // A removal cut off after it had undone everything may have left its record's folder
        // half deleted: that goes too, and there is still nothing to remove.
        G_FinishRecordRemoval(recordFolder);
        view.Notify(ui::Notice::NothingToRemove,
                    "No installation of " + g_misc_title + " was found in " +
                        plat::DisplayPath(gameFolder) + ".",
                    {{"Nothing to remove", "", recordFolder, "there is no install record there"}});
        plat::ExitProcess(0);
    }
    CUninstallDlg dlg(view, recordFolder, std::move(*record));
    dlg.DoModal();
    return false;
}
