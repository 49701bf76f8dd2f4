// The dialog driver: a console program, run under wine, that starts setup-test.exe and walks its
// real dialog from outside, as a user would: by window titles and control ids, with posted
// clicks (a click that opens a modal box must not wait for it), WM_GETTEXT through
// SendMessageTimeout, BM_GETCHECK, IsWindowVisible and IsWindowEnabled.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace driver {

// A failed check ends the scenario with this.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

#define DRIVER_CHECK(cond, what)                                                   \
    do {                                                                           \
        if (!(cond))                                                               \
            throw ::driver::Failure(std::string(what) + "  [" #cond "] at line " + \
                                    std::to_string(__LINE__));                     \
    } while (0)

// The settings every scenario shares, from the command line.
struct Settings {
    std::string program;  // setup-test.exe
    std::string product;  // setup.exe
    std::string example;  // the example add-on's folder
    std::string server;   // the folder the local servers serve (for comparing bytes)
    std::string res;      // the artwork's folder (res/)
    std::string work;     // a scratch folder for the scenarios' copies
    std::string screens;  // where screenshots go ("" for none)
    int ftpPort = 0;
    int httpPort = 0;
};

// ---- files ----
std::string ReadFile(const std::string& path);  // "" when missing
bool Exists(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);  // creates the folders
void CopyTree(const std::string& from, const std::string& to);
void RemoveTree(const std::string& path);

// ---- the install script ----
// Section name to its text as the loader keeps it: data lines trimmed and joined by "\n", the
// whole trimmed; comments dropped.
std::map<std::string, std::string> ReadScript(const std::string& path);

// ---- the program under test ----
class Program {
  public:
    // Starts the program in folder with the servers' ports and the pacing.
    Program(const Settings& s, const std::string& folder, double pacing);
    // Starts a program with no option at all.
    Program(const std::string& exe, const std::string& folder);
    // Starts a whole command line as it stands.
    static Program Command(const std::string& commandLine, const std::string& folder);
    ~Program();  // ends it if it still runs
    DWORD Pid() const { return m_info.dwProcessId; }
    // Waits for the process to end; its exit code, or -1 on timeout.
    int WaitExit(int timeoutMs = 30000);
    bool Running();

    Program(Program&& other) noexcept;

  private:
    Program() = default;
    void Start(std::string command, const std::string& folder);
    PROCESS_INFORMATION m_info{};
};

// ---- windows ----
// A visible top-level dialog window of the process with this exact title, or null.
HWND FindDialog(DWORD pid, const std::string& title, bool visibleOnly = true);
// Waits for it; null on timeout.
HWND WaitDialog(DWORD pid, const std::string& title, int timeoutMs = 20000);
std::string Text(HWND hwnd);
std::string Text(HWND dlg, int id);
int Check(HWND dlg, int id);
bool Visible(HWND dlg, int id);
bool Enabled(HWND dlg, int id);
void SetText(HWND dlg, int id, const std::string& text);
// Posts a click to a control that a user could click now (visible and enabled).
void Click(HWND dlg, int id);
// Waits until pred holds; false on timeout.
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 20000);
// The text of a message box (its static text that is not the icon).
std::string BoxText(HWND box);
// The ids of a message box's push buttons.
std::set<int> BoxButtons(HWND box);
// Saves the window as it is on screen into dir/name.bmp.
void Screenshot(const Settings& s, HWND hwnd, const std::string& name);

}  // namespace driver
