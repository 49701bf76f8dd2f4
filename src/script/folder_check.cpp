#include "script/folder_check.h"

#include "platform/host.h"

namespace {

// The fixed drives among C: to J:, filled once and kept for the rest of the process.
StringList& FixedDrives() {
    static auto* drives = new StringList;
    return *drives;
}
bool g_fixedDrivesFilled = false;

// True when the folder's last character is a slash or a backslash. A trail byte of a double-byte
// character is not a separator, so the walk goes character by character.
bool EndsInSeparator(const std::string& folder) {
    bool last = false;
    for (size_t i = 0; i < folder.size(); ++i) {
        if (plat::IsDbcsLeadByte(static_cast<unsigned char>(folder[i])) && i + 1 < folder.size()) {
            ++i;
            last = false;
            continue;
        }
        last = folder[i] == '\\' || folder[i] == '/';
    }
    return last;
}

}  // namespace

StringList& G_GetFixedDrives() {
    StringList& drives = FixedDrives();
    if (g_fixedDrivesFilled)
        return drives;
    drives.clear();
    for (const std::string& root : plat::DriveRoots()) {
        if (plat::GetDriveType(root) == plat::DriveType::Fixed)
            drives.push_back(root);
    }
    g_fixedDrivesFilled = true;
    return drives;
}

void G_ResetFixedDrives() {
    FixedDrives().clear();
    g_fixedDrivesFilled = false;
}

bool G_CheckInstallFolder(std::string& folder) {
    if (g_files_exist.empty())
        return true;
    if (!EndsInSeparator(folder))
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
