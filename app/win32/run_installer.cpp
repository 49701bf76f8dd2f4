#include "app/win32/run_installer.h"

#include <string>

#include "files/install_record.h"
#include "platform/host.h"
#include "ui/dialog/template_dialog.h"
#include "ui/win32/win32_view.h"
#include "wizard/installer_app.h"

// The system's header last: its macros (CreateDirectory, DeleteFile) would rename the host
// layer's functions.
#include <windows.h>

namespace {
// The one application object, built with the other globals at program start.
CInstallerApp theApp;

constexpr const char* kUninstallArgument = "--uninstall";

std::string FolderOf(const std::string& path) {
    const size_t sep = path.find_last_of("\\/");
    return sep == std::string::npos ? std::string(".") : path.substr(0, sep);
}

bool HoldsRecord(const std::string& folder) {
    const std::string journal = folder + "\\" + InstallRecord::kJournalName;
    return GetFileAttributesA(journal.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The one argument the program takes, and only where an install record lies beside it or in the
// current folder: the user's list of installed apps starts the record's copy with it.
bool RemovalAsked() {
    std::string line = GetCommandLineA();
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    const std::string argument = std::string(" ") + kUninstallArgument;
    if (line.size() < argument.size() ||
        line.compare(line.size() - argument.size(), argument.size(), argument) != 0)
        return false;
    return HoldsRecord(FolderOf(plat::RunningProgramFile())) ||
           HoldsRecord(plat::CurrentDirectory());
}

// The record's own copy cannot delete itself while it runs: it starts a copy of itself from a
// folder of the temporary folder, in the record's folder, and ends; that copy removes the add-on
// and the record with it (and stays in the temporary folder).
void RemoveFromACopy(const std::string& program) {
    char temp[MAX_PATH];
    const DWORD n = GetTempPathA(sizeof temp, temp);
    if (n == 0 || n >= sizeof temp)
        return;
    const std::string folder =
        std::string(temp) + "q3setup-remove-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string copy = folder + "\\" + program.substr(program.find_last_of("\\/") + 1);
    if (!CopyFileA(program.c_str(), copy.c_str(), FALSE))
        return;
    std::string command = "\"" + copy + "\" " + kUninstallArgument;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const std::string record = FolderOf(program);
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        record.c_str(), &startup, &info))
        return;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    plat::ExitProcess(0);
}

}  // namespace

namespace q3app {

void RunInstaller() {
    ui::Win32View view;
    ui::TemplateDialog dialog(view);
    if (RemovalAsked()) {
        const std::string program = plat::RunningProgramFile();
        if (HoldsRecord(FolderOf(program)))
            RemoveFromACopy(program);  // returns only when no copy could be started
        // Where the copy could not be made, this one removes the add-on and leaves the
        // record's folder with the program in it.
        SetCurrentDirectoryA(HoldsRecord(plat::CurrentDirectory())
                                 ? plat::CurrentDirectory().c_str()
                                 : FolderOf(program).c_str());
        theApp.InitUninstall(dialog, std::string());
    } else {
        theApp.InitInstance(dialog);
    }
    // The wizard ends the process from inside; should the dialog ever end in the ordinary way,
    // the process ends here without running down a worker's globals.
    plat::ExitProcess(0);
}

}  // namespace q3app
