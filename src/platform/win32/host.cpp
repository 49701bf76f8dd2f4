// The Windows host: command line, folders, drives, special folders and COM.
#include "platform/host.h"  // before the shell headers, whose CSIDL macros it would meet
#include "platform/host_system.h"
#include "platform/in_flight.h"
#include "platform/win32/win_api.h"

#include <objbase.h>
#include <shlobj.h>

#include "platform/win32/win32_host.h"

namespace plat {
namespace {

// The first token of a Windows command line: the quoted program path with its quotes, or the
// text up to the first space or tab.
std::string FirstToken(const std::string& line) {
    // A quoted path may hold spaces, so the closing quote ends it: "C:\My Game\x.exe" /u gives
    // "C:\My Game\x.exe", both quotes kept. The search starts at 1 to pass over the opening quote;
    // with no closing quote the whole line is the token.
    if (!line.empty() && line.front() == '"') {
        size_t close = line.find('"', 1);
        return close == std::string::npos ? line : line.substr(0, close + 1);
    }
    // Without quotes the first blank ends the token, so an empty line, or one that starts with a
    // blank, gives an empty string.
    size_t end = line.find_first_of(" \t");
    return end == std::string::npos ? line : line.substr(0, end);
}

}  // namespace

std::string system::GetCommandLine() {
    const char* line = ::GetCommandLineA();
    // A null pointer becomes an empty string here, since std::string must not be built from null.
    return line != nullptr ? line : "";
}

std::string system::GetProgramPath() {
    return FirstToken(system::GetCommandLine());
}

// One string, as Windows hands a command line to a program.
std::string system::CommandLineOf(int argc, const char* const* argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        if (i > 0)
            line += ' ';
        // The arguments are joined as they stand, with no quotes added. A null entry adds no text
        // but keeps its separator: "a", null, "b" gives a and b with two spaces between them.
        line += argv[i] != nullptr ? argv[i] : "";
    }
    return line;
}

// Windows takes the path as given, so the functions below hand their arguments straight to the API
// without calling this.
std::string NativePath(const std::string& path) {
    return path;
}

std::string DisplayPath(const std::string& path) {
    return path;
}

bool CreateDirectory(const std::string& path) {
    // False also when the folder already exists, so a false result does not mean that it is
    // missing. Only the last part of the path is created; its parent must be there.
    return !path.empty() && ::CreateDirectoryA(path.c_str(), nullptr) != FALSE;
}

bool HardLink(const std::string& existing, const std::string& link) {
    // The API takes the new name first and the existing file second, the reverse of this
    // function's order.
    return CreateHardLinkA(link.c_str(), existing.c_str(), nullptr) != 0;
}

bool MakeExecutable(const std::string&) {
    return true;  // an .exe runs as it is
}

std::string RunningProgramFile() {
    char buf[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    // On truncation the call returns the buffer size, not an error, so n equal to sizeof buf means
    // a cut path and must not be used.
    if (n == 0 || n >= sizeof buf)
        return GetProgramPath();
    return std::string(buf, n);
}

namespace {
constexpr const char* kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// Marks a place as a registry key in the text that RegisterUninstaller returns;
// UnregisterUninstaller looks for it and strips it again.
constexpr const char* kUserRoot = "HKCU\\";

bool SetString(HKEY key, const char* name, const std::string& value) {
    // The size of a REG_SZ value counts the terminating null: "abc" is stored as 4 bytes.
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

bool SetNumber(HKEY key, const char* name, DWORD value) {
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof value) == ERROR_SUCCESS;
}
}  // namespace

std::string RegisterUninstaller(const Uninstaller& u) {
    // With an empty id the subkey would be the shared Uninstall key itself instead of a key below
    // it.
    if (u.id.empty() || u.program.empty())
        return {};
    const std::string subkey = std::string(kUninstallKey) + u.id;
    HKEY key = nullptr;
    // Opens the key if it is already there, so registering the same id again overwrites its
    // values. The current user's branch needs no administrator rights.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return {};
    // The quotes keep a program path with spaces in one piece; the argument follows outside them,
    // as written.
    const std::string command = "\"" + u.program + "\" " + u.argument;
    // The chain stops at the first value that fails, which can leave the key half filled; the key
    // is then deleted below, so that no partial entry stays listed.
    const bool written = SetString(key, "DisplayName", u.title) &&
                         SetString(key, "UninstallString", command) &&
                         SetString(key, "InstallLocation", u.gameFolder) &&
                         SetString(key, "DisplayIcon", u.program) &&
                         SetNumber(key, "NoModify", 1) && SetNumber(key, "NoRepair", 1) &&
                         SetNumber(key, "EstimatedSize", static_cast<DWORD>(u.sizeKiB));
    RegCloseKey(key);
    if (!written) {
        RegDeleteKeyA(HKEY_CURRENT_USER, subkey.c_str());
        return {};
    }
    return kUserRoot + subkey;
}

bool UnregisterUninstaller(const std::string& place) {
    const std::string root = kUserRoot;
    // A place without the prefix was not made by RegisterUninstaller. An empty one means nothing
    // was registered and counts as done; other text is refused.
    if (place.compare(0, root.size(), root) != 0)
        return place.empty();
    const LONG result = RegDeleteKeyA(HKEY_CURRENT_USER, place.substr(root.size()).c_str());
    // A key that is already gone counts as removed, so a repeated call still succeeds.
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

bool DeleteFile(const std::string& path) {
    if (path.empty() || ::DeleteFileA(path.c_str()) == FALSE)
        return false;
    // Reported only after the deletion succeeded; on failure the file may still exist.
    in_flight::Gone(path);
    return true;
}

bool FileExists(const std::string& path) {
    // True for folders too, as they have attributes like files; DirectoryExists tells the two
    // apart.
    return !path.empty() && ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::string pattern = folder;
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/')
        pattern += '\\';
    WIN32_FIND_DATAA found{};
    HANDLE search = ::FindFirstFileA((pattern + "*").c_str(), &found);
    // A folder that cannot be searched gives the same empty list as one without entries.
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = found.cFileName;
        // These two name the folder itself and its parent; a caller that descends into entries
        // would never finish with them.
        if (name != "." && name != "..")
            names.push_back(name);
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    return names;
}

bool DirectoryExists(const std::string& path) {
    if (path.empty())
        return false;
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so without the first
    // test a missing path would pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsDbcsLeadByte(unsigned char c) {
    return ::IsDBCSLeadByte(c) != FALSE;
}

std::string CurrentDirectory() {
    char buf[MAX_PATH + 1];
    DWORD n = ::GetCurrentDirectoryA(sizeof buf, buf);
    // When the buffer is too small, n is the size needed including the null, and buf holds no
    // usable path. The longest path that fits is MAX_PATH characters plus the null.
    if (n == 0 || n > MAX_PATH)
        return ".";
    std::string dir(buf, n);
    // "C:\" keeps its separator: "C:" alone would name the current directory of the drive.
    if (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/'))
        dir.pop_back();
    return dir;
}

bool SameDirectory(const std::string& a, const std::string& b) {
    // Opens with no access rights, enough to query the file's identity, and shares everything so
    // that other users of the folder are not disturbed. CreateFileA opens a folder only with
    // FILE_FLAG_BACKUP_SEMANTICS.
    auto identify = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
        HANDLE h =
            ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        BOOL ok = ::GetFileInformationByHandle(h, &info);
        ::CloseHandle(h);
        return ok != FALSE && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    };
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    if (!identify(a, ia) || !identify(b, ib))
        return false;
    // Volume serial and file index identify the folder whatever its spelling, so C:\Games and
    // c:\games\. match. Two equal strings that name no folder still give false above.
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

const std::vector<std::string>& DriveRoots() {
    // A fixed list of candidates, not of drives present; GetDriveType answers NoRootDir for a
    // letter without a drive.
    static const auto* roots = new std::vector<std::string>{"C:\\", "D:\\", "E:\\", "F:\\",
                                                            "G:\\", "H:\\", "I:\\", "J:\\"};
    return *roots;
}

DriveType system::GetDriveType(const std::string& root) {
    switch (::GetDriveTypeA(root.c_str())) {
        case DRIVE_NO_ROOT_DIR:
            return DriveType::NoRootDir;
        case DRIVE_REMOVABLE:
            return DriveType::Removable;
        case DRIVE_FIXED:
            return DriveType::Fixed;
        case DRIVE_REMOTE:
            return DriveType::Remote;
        case DRIVE_CDROM:
            return DriveType::CdRom;
        case DRIVE_RAMDISK:
            return DriveType::RamDisk;
        default:
            return DriveType::Unknown;
    }
}

std::string system::GetSpecialFolderPath(int csidl) {
    LPITEMIDLIST pidl = nullptr;
    // The shell allocates the item list and the caller owns it, hence the CoTaskMemFree before
    // either return value is formed.
    if (FAILED(::SHGetSpecialFolderLocation(nullptr, csidl, &pidl)) || pidl == nullptr)
        return {};
    char buf[MAX_PATH] = {};
    BOOL ok = ::SHGetPathFromIDListA(pidl, buf);
    ::CoTaskMemFree(pidl);
    // A virtual folder has an item list but no file system path; it gives an empty string, like a
    // failed lookup.
    return ok ? std::string(buf) : std::string();
}

bool InitCom() {
    HRESULT hr = ::CoInitialize(nullptr);
    // S_FALSE means COM was already initialised on this thread, which serves as well. A thread set
    // up with another threading model gives false.
    return hr == S_OK || hr == S_FALSE;
}

namespace win32 {

std::string ErrorText(unsigned long code) {
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system stores a buffer's address in text, hence the cast of &text;
    // LocalFree releases it. IGNORE_INSERTS leaves placeholders such as %1 alone, as no arguments
    // are passed for them.
    DWORD n = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string message = n > 0 && text != nullptr ? std::string(text, n) : std::string();
    if (text != nullptr)
        ::LocalFree(text);
    // System messages end in a line break: "Access is denied.\r\n" becomes "Access is denied." A
    // code with no text falls through to the numbered message below.
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    if (message.empty())
        message = "Error " + std::to_string(code) + ".";
    return message;
}

// Several codes share one cause, so the code cannot be recovered from the result; FileError
// therefore adds the system's text.
int CauseFromError(unsigned long code) {
    switch (code) {
        case NO_ERROR:
            return FileException::none;
        case ERROR_FILE_NOT_FOUND:
            return FileException::fileNotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BAD_NETPATH:
        case ERROR_DIRECTORY:
            return FileException::badPath;
        case ERROR_TOO_MANY_OPEN_FILES:
            return FileException::tooManyOpenFiles;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
        case ERROR_INVALID_ACCESS:
            return FileException::accessDenied;
        case ERROR_INVALID_HANDLE:
            return FileException::invalidFile;
        case ERROR_CURRENT_DIRECTORY:
            return FileException::removeCurrentDir;
        case ERROR_CANNOT_MAKE:
            return FileException::directoryFull;
        case ERROR_SEEK:
        case ERROR_NEGATIVE_SEEK:
            return FileException::badSeek;
        case ERROR_CRC:
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
        case ERROR_GEN_FAILURE:
        case ERROR_NOT_READY:
            return FileException::hardIO;
        case ERROR_SHARING_VIOLATION:
            return FileException::sharingViolation;
        case ERROR_LOCK_VIOLATION:
            return FileException::lockViolation;
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_DISK_FULL:
            return FileException::diskFull;
        case ERROR_HANDLE_EOF:
            return FileException::endOfFile;
        default:
            return FileException::genericException;
    }
}

FileException FileError(unsigned long code, const std::string& name) {
    // The code comes in as a parameter because the calls made in ErrorText can change the thread's
    // last error.
    return FileException(CauseFromError(code), ErrorText(code), name);
}

}  // namespace win32
}  // namespace plat
