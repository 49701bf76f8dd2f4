#include "files/shortcuts.h"

#include <memory>
#include <optional>

#include "common/open_file.h"
#include "common/paths.h"
#include "common/reports.h"
#include "common/run_state.h"
#include "files/file_helpers.h"
#include "files/install_record.h"
#include "platform/host.h"

bool G_InitComLibrary() {
    return plat::InitCom();
}

std::string G_GetSpecialFolder(void* /*owner*/, int csidl) {
    return plat::GetSpecialFolderPath(csidl);
}

std::string G_GetProgramsFolder(void* owner) {
    // Looked up once by the install worker and kept for the rest of the run.
    std::optional<std::string>& kept = G_RunState().files.programsFolder;
    if (kept)
        return *kept;
    std::string folder = G_GetSpecialFolder(owner, plat::CSIDL_COMMON_PROGRAMS);
    if (folder.empty()) {
        G_DebugOut("system is not multi-user");
        folder = G_GetSpecialFolder(owner, plat::CSIDL_PROGRAMS);
    }
    kept = folder;
    return folder;
}

namespace {

// Where the program path of a shortcut's full target (the install folder, then the script's
// target from targetStart on) ends: the space before its arguments, or npos when it has none.
size_t ProgramEnd(const std::string& full, size_t targetStart) {
    const auto isProgram = [&full](size_t end) {
        const std::string path = full.substr(0, end);
        return plat::FileExists(path) && !plat::DirectoryExists(path);
    };
    // The first space after the last separator: the program's own name holds no space, its
    // folders may.
    const size_t lastSep = G_FindLastSeparator(full);
    const size_t byName = full.find(' ', lastSep == std::string::npos ? targetStart : lastSep + 1);
    if (isProgram(byName))
        return byName;
    // Arguments may hold a separator themselves (+exec cfg/my.cfg). Read as the system reads an
    // unquoted command line: the first stretch up to a space that names an existing file.
    for (size_t space = full.find(' ', targetStart); space != std::string::npos;
         space = full.find(' ', space + 1)) {
        if (isProgram(space))
            return space;
    }
    // No program to be found (it comes later, or never): when the folders before the last
    // separator exist, they are the program's folders, spaces and all; otherwise that separator
    // belongs to the arguments, which start at the target's first space.
    const std::string folders = full.substr(0, lastSep == std::string::npos ? 0 : lastSep + 1);
    if (!folders.empty() && plat::DirectoryExists(folders))
        return byName;
    return full.find(' ', targetStart);
}

}  // namespace

void G_CreateShortcut(const std::string& installFolder, std::string line, ProgressLine* item,
                      InstallRecord* record) {
    const std::string programs = G_GetProgramsFolder(nullptr);
    item->Setup("", 1, 0);

    const size_t comma = line.find(',');
    if (comma == std::string::npos)
        return;
    // Without a programs folder every link would land at the root of the file system.
    if (programs.empty()) {
        G_DebugOut("no programs folder: no short-cut made");
        return;
    }

    std::string linkPath = G_JoinPath(programs, line.substr(comma + 1));
    const std::string target = line.substr(0, comma);

    const size_t groupEnd = G_FindLastSeparator(linkPath);
    if (groupEnd != std::string::npos)
        G_CreateDirectories(linkPath.substr(0, groupEnd));

    const bool url = target.compare(0, 5, "http:") == 0;
    linkPath += url ? ".url" : ".lnk";
    const std::string linkFile = url ? linkPath : plat::ShellLinkFile(linkPath);
    if (record != nullptr && !record->BeforeLink(linkFile))
        return;  // a link the record cannot tell of is not made
    if (url) {
        G_CreateUrlLink(linkPath.c_str(), target.c_str());
    } else {
        const std::string full = G_JoinPath(installFolder, target);
        const size_t space = ProgramEnd(full, full.size() - target.size());
        const std::string program = full.substr(0, space);
        const std::string arguments = space < full.size() ? full.substr(space + 1) : "";
        const size_t lastSep = G_FindLastSeparator(program);
        const std::string workingDir =
            program.substr(0, lastSep == std::string::npos ? 0 : lastSep + 1);
        if (!G_CreateShellLink(program.c_str(), arguments.c_str(), workingDir.c_str(),
                               linkPath.c_str(), "")) {
            G_DebugOut("failed to create short-cut");
        }
    }
    if (record != nullptr)
        record->AfterLink(linkFile);
    item->Step(1);
}

bool G_CreateShellLink(const char* path, const char* arguments, const char* workingDir,
                       const char* linkFile, const char* description) {
    return plat::CreateShellLink(path, arguments, workingDir, linkFile, description);
}

// The link is written beside its place under a temporary name and renamed into place whole, so
// that an earlier link of that name stays whole until the new one replaces it, also when the
// program is cut off in the middle. A link another program holds open is left alone.
bool G_CreateUrlLink(const char* linkFile, const char* url) {
    const std::string link = linkFile != nullptr ? linkFile : "";
    if (plat::FileExists(link)) {
        std::unique_ptr<File> probe = G_OpenFile(link.c_str(), File::modeWrite | File::typeBinary);
        if (!probe)
            return false;
        probe->Abort();
    }
    const std::string temporary = G_TempFileName(link);
    std::unique_ptr<File> file =
        G_OpenFile(temporary.c_str(),
                   File::modeCreate | File::modeWrite | File::typeText | File::modeTemporary);
    if (!file)
        return false;
    try {
        file->WriteString("[InternetShortcut]\n");
        file->WriteString(std::string("URL=") + (url ? url : "") + "\n");
        file->Close();
        file.reset();
        File::Rename(temporary, link);
    } catch (const FileException&) {
        // A link file that could not be written whole is not left behind half-written.
        if (file)
            file->Abort();
        file.reset();
        plat::DeleteFile(temporary);
        return false;
    }
    return true;
}
