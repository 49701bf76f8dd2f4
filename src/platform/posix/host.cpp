// The POSIX host: command line from argv, folders, the two drives (C: is "/", D: the user's
// home folder), start-menu folders of the freedesktop kind.
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/host.h"
#include "platform/host_system.h"
#include "platform/in_flight.h"
#include "platform/raw_file.h"

namespace plat {
namespace {

// Answers questions about paths, folders and drives with POSIX calls, reporting failure as false,
// an empty string or a fallback instead of throwing. Most paths pass through NativePath first, so
// callers may use backslashes. The home folder comes from the user database, not from HOME;
// DriveRoots builds its list from it once, and GetDriveType compares against that list.
std::string HomeFolder() {
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
        return pw->pw_dir;
    return {};
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// The POSIX system keeps no command line: only the one the entry point recorded counts.
std::string system::GetCommandLine() {
    return {};
}

std::string system::GetProgramPath() {
    return {};
}

// The program's name alone: the script's name is never taken from an argument.
std::string system::CommandLineOf(int argc, const char* const* argv) {
    return argc > 0 && argv[0] != nullptr ? argv[0] : "";
}

std::string NativePath(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        char s = c == '\\' ? '/' : c;
        // Runs of separators shrink to one, at the start too: a\\b//c becomes a/b/c.
        if (s == '/' && !out.empty() && out.back() == '/')
            continue;
        out.push_back(s);
    }
    return out;
}

// Unlike NativePath this keeps doubled separators, so the length never changes.
std::string DisplayPath(const std::string& path) {
    std::string out = path;
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

bool CreateDirectory(const std::string& path) {
    std::string p = NativePath(path);
    // Trailing slashes go, but a lone "/" stays: /a/b// ends as /a/b.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    if (p.empty())
        return false;
    // Makes one level only; a missing parent or an existing folder gives false.
    return ::mkdir(p.c_str(), 0777) == 0;
}

bool HardLink(const std::string& existing, const std::string& link) {
    return ::link(NativePath(existing).c_str(), NativePath(link).c_str()) == 0;
}

std::string RunningProgramFile() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return GetProgramPath();
    return std::string(buf, static_cast<size_t>(n));
}

bool MakeExecutable(const std::string& path) {
    return ::chmod(NativePath(path).c_str(), 0755) == 0;
}

bool DeleteFile(const std::string& path) {
    std::string p = NativePath(path);
    struct stat st {};
    // lstat judges a symbolic link itself, so a link to a folder, or to nothing, can be deleted
    // and its target stays.
    if (p.empty() || ::lstat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    // A file that the program or another process holds open is in use, as on Windows.
    if (IsFileHeld(p) || ::unlink(p.c_str()) != 0)
        return false;
    // Told only after the unlink succeeded.
    in_flight::Gone(p);
    return true;
}

bool IsDbcsLeadByte(unsigned char) {
    return false;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(NativePath(path).c_str(), &st) == 0;
}

bool DirectoryExists(const std::string& path) {
    return IsDirectory(NativePath(path));
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(NativePath(folder).c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

std::string CurrentDirectory() {
    char buf[PATH_MAX];
    // Fails when the folder has been removed, for one; "." still works as a relative path.
    if (::getcwd(buf, sizeof buf) == nullptr)
        return ".";
    return buf;
}

bool SameDirectory(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (::stat(NativePath(a).c_str(), &sa) != 0 || ::stat(NativePath(b).c_str(), &sb) != 0)
        return false;
    // Device and inode identify a folder however it is spelled, links included. Checking one side
    // for being a folder is enough, since equal numbers mean the same object.
    return S_ISDIR(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

const std::vector<std::string>& DriveRoots() {
    // Built on first use and never destroyed, so the reference stays valid while the process ends.
    static const std::vector<std::string>* roots = [] {
        std::string home = HomeFolder();
        // The root gets a closing slash: /home/user becomes /home/user/. Without a home folder it
        // becomes "/", the same as the first root.
        if (home.empty() || home.back() != '/')
            home += '/';
        return new std::vector<std::string>{"/",    home,   "E:\\", "F:\\",
                                            "G:\\", "H:\\", "I:\\", "J:\\"};
    }();
    return *roots;
}

DriveType system::GetDriveType(const std::string& root) {
    const auto& roots = DriveRoots();
    if (root == roots[0])
        return DriveType::Fixed;
    // The text must match exactly, closing slash included. The roots from E: on match neither test
    // and report no drive.
    if (root == roots[1] && root != "/" && IsDirectory(root))
        return DriveType::Fixed;
    return DriveType::NoRootDir;
}

std::string system::GetSpecialFolderPath(int csidl) {
    if (csidl == CSIDL_COMMON_PROGRAMS) {
        const std::string folder = "/usr/local/share/applications";
        if (IsDirectory(folder) && ::access(folder.c_str(), W_OK) == 0)
            return folder;
        // A folder that does not exist yet is still returned if its parent is writable, so it
        // could be created. Otherwise the result is empty.
        if (!IsDirectory(folder) && ::access("/usr/local/share", W_OK) == 0)
            return folder;
        return {};
    }
    if (csidl == CSIDL_PROGRAMS) {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        // The XDG rules have relative values ignored, so these fall back to the home folder.
        if (xdg != nullptr && xdg[0] == '/')
            return std::string(xdg) + "/applications";
        std::string home = HomeFolder();
        if (home.empty())
            return {};
        return home + "/.local/share/applications";
    }
    return {};
}

bool InitCom() {
    return true;
}

}  // namespace plat
