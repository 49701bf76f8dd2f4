#include "script/folder_check.h"

#include <optional>

#include "common/open_file.h"
#include "common/paths.h"
#include "common/run_state.h"
#include "platform/host.h"

StringList& G_GetFixedDrives() {
    std::optional<StringList>& drives = G_RunState().folderCheck.fixedDrives;
    if (drives)
        return *drives;
    drives.emplace();
    for (const std::string& root : plat::DriveRoots()) {
        if (plat::GetDriveType(root) == plat::DriveType::Fixed)
            drives->push_back(root);
    }
    return *drives;
}

bool G_CheckInstallFolder(std::string& folder) {
    if (g_files_exist.empty())
        return true;
    if (!G_EndsInSeparator(folder))
        folder += '\\';
    std::unique_ptr<File> file = G_OpenFile((folder + g_files_exist).c_str(), File::modeRead);
    if (!file)
        return false;
    file->Abort();  // opened for reading only: nothing to flush
    return true;
}

std::string G_GetDefaultFolder() {
    // Without any files_localpaths entry the drive roots themselves are the candidates, and the
    // fallback is the bare first root: the folder box always gets a folder to start from.
    static const StringList kRootOnly{std::string()};
    const StringList& entries = g_files_localpaths.empty() ? kRootOnly : g_files_localpaths;

    for (const std::string& drive : G_GetFixedDrives()) {
        for (const std::string& entry : entries) {
            std::string candidate = drive + entry;
            if (G_CheckInstallFolder(candidate))
                return candidate;
        }
    }
    return plat::DriveRoots().front() + entries.front();
}
