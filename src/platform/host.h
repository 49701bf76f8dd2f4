// The host layer: everything the installer asks of the operating system besides files and the
// internet. One implementation per host lives in posix/ and win32/; the core never asks which
// host it is on.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plat {

// ---- Command line -------------------------------------------------------------------------
// The command line the script's name is found in. Windows: the whole line (GetCommandLineA): the
// program's name, quoted or not, then the arguments, all in one string. POSIX: the program's name
// alone (argv[0]) as the entry point recorded it with SetCommandLine: the arguments arrive apart
// and never name the program. (A test's recorded argv is joined by single spaces on Windows.)
std::string GetCommandLine();
// The program's path as invoked: argv[0] on POSIX, the first token of the command line on Windows.
std::string GetProgramPath();
void SetCommandLine(int argc, const char* const* argv);

// ---- Paths and directories -----------------------------------------------------------------
// Both '/' and '\\' separate; doubled separators name the same place; a trailing separator is
// allowed. Each returns false when the system refused.
bool CreateDirectory(const std::string& path);
bool DeleteFile(const std::string& path);
bool FileExists(const std::string& path);  // a file or a folder
bool DirectoryExists(const std::string& path);
// The names of the files and folders in folder (not "." and ".."), in no order; none when it
// cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);
// The host's own spelling of a path (POSIX: backslashes become slashes, doubles fold to one).
std::string NativePath(const std::string& path);
// A path as a person on this host reads and types it. POSIX: every backslash becomes a slash
// (the core builds its paths with backslashes; the file system calls accept both). Windows: the
// path as it is.
std::string DisplayPath(const std::string& path);
// True when the byte starts a double-byte character in the ANSI code page (never on POSIX),
// so that a trail byte is never taken for a separator.
bool IsDbcsLeadByte(unsigned char c);
// The process's current directory, in host form, without a trailing separator.
std::string CurrentDirectory();
// True when both paths name the same existing directory.
bool SameDirectory(const std::string& a, const std::string& b);

// ---- Drives --------------------------------------------------------------------------------
enum class DriveType {
    Unknown = 0,
    NoRootDir = 1,
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CdRom = 5,
    RamDisk = 6
};
// The roots of the drives C: to J:, in letter order, as this host spells them. On Windows
// "C:\\" to "J:\\". On POSIX C: is "/", D: is the user's home folder with a trailing '/', and
// E: to J: are "E:\\" to "J:\\", which are no drive.
const std::vector<std::string>& DriveRoots();
DriveType GetDriveType(const std::string& root);
// Tests put a fake set of drives in place; an empty function restores the host's answer.
void SetDriveTypeOverride(std::function<DriveType(const std::string& root)> probe);

// ---- Start menu ----------------------------------------------------------------------------
constexpr int CSIDL_PROGRAMS = 2;
constexpr int CSIDL_COMMON_PROGRAMS = 23;
// The folder's path, or empty when the host has none.
std::string GetSpecialFolderPath(int csidl);
// Tests redirect a folder (std::nullopt restores the host's answer; "" means none).
void SetSpecialFolderOverride(int csidl, std::optional<std::string> path);
// Initialises COM (or nothing) for the calling thread; true on success.
bool InitCom();
// Saves a shortcut at linkFile (Windows .lnk; POSIX a desktop entry saved with .desktop in place
// of .lnk). True only when the file was saved.
bool CreateShellLink(const char* path, const char* arguments, const char* workingDir,
                     const char* linkFile, const char* description);

// The file a shortcut saved at linkFile lives in (POSIX: its desktop entry; Windows: linkFile).
std::string ShellLinkFile(const std::string& linkFile);

// ---- Installed add-ons -----------------------------------------------------------------------
// A second name for an existing file (a hard link), so that replacing the first name keeps the
// old data under the second without copying it. False where the file system has none or refused.
bool HardLink(const std::string& existing, const std::string& link);

// How the desktop offers to remove an installed add-on.
struct Uninstaller {
    std::string id;          // one per add-on and game folder: letters, digits, '-' and '.'
    std::string title;       // the add-on's title
    std::string program;     // the kept copy of the program that removes it
    std::string argument;    // the one argument it is started with
    std::string folder;      // the folder it runs in (where its record is)
    std::string gameFolder;  // what it removes from
    std::string linkFolder;  // POSIX: the start-menu folder its entry goes into
    uint64_t sizeKiB = 0;    // what the add-on and its backups take
};
// Windows: an entry of the user's list of installed apps (a key below HKCU's Uninstall key);
// POSIX: a desktop entry "Remove <title>" in linkFolder that runs the program in a terminal.
// Returns the place made (the key or the entry's file), empty when none could be made.
std::string RegisterUninstaller(const Uninstaller& uninstaller);
// Takes away what RegisterUninstaller made at place; true when it is gone.
bool UnregisterUninstaller(const std::string& place);
// The path of the running program's own file (not as it was invoked: resolved).
std::string RunningProgramFile();
// Lets the file be run as a program (POSIX: its owner, group and others may execute it).
bool MakeExecutable(const std::string& path);

// ---- Pacing --------------------------------------------------------------------------------
// Every fixed pause of the program. Waits ms × pacing real milliseconds, passing the pause gate
// before and after.
void Sleep(unsigned ms);
// 1 (the default) is real time; tests and benchmarks set 0.
void SetPacing(double factor);
double Pacing();

// ---- Diagnostics ---------------------------------------------------------------------------
// Silent by default. A sink gets every diagnostic line; it may be called from any thread.
void SetDebugSink(std::function<void(const std::string&)> sink);
bool DebugSinkActive();
void DebugWrite(const std::string& text);

// ---- Ending the process --------------------------------------------------------------------
// Ends the process with the code at once: temporary files in flight (File::modeTemporary) are
// removed, files are flushed, static objects are not destroyed under a worker's feet. Tests
// install a hook that throws to observe the code (the temporary files are removed before it).
[[noreturn]] void ExitProcess(int code);
void SetExitHook(std::function<void(int code)> hook);

}  // namespace plat
