/*
 * Gives the scenarios their tools for files, the install script, the process under test and its
 * windows. A scenario starts a Program, finds its dialog by process id and title, then reads and
 * clicks controls by id. Clicks are posted and return before the program has handled them, so
 * their effects are awaited with WaitUntil. Messages that need an answer are sent with a timeout,
 * so a hung program fails the scenario through Failure instead of blocking the driver.
 */
#include "tests/app/win32/driver/driver.h"

#include <fstream>
#include <sstream>

namespace driver {

// ---- files ----

std::string ReadFile(const std::string& path) {
    // Binary mode keeps CR LF as it is, for comparing bytes. A missing file and an empty one both
    // give "".
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // Starts behind the drive's root: "C:\Games\x\f.txt" creates "C:\Games", then "C:\Games\x".
    // The results are ignored because an existing folder also counts as an error; a folder that
    // could not be made shows as a failed open below.
    for (size_t i = 3; i < path.size(); ++i)
        if (path[i] == '\\' || path[i] == '/')
            CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw Failure("cannot write " + path);
}

void CopyTree(const std::string& from, const std::string& to) {
    CreateDirectoryA(to.c_str(), nullptr);
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((from + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = found.cFileName;
        // Following these two entries would recurse without end.
        if (name == "." || name == "..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            CopyTree(from + "\\" + name, to + "\\" + name);
        else if (!CopyFileA((from + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE))
            throw Failure("cannot copy " + from + "\\" + name);
    } while (FindNextFileA(h, &found));
    FindClose(h);
}

void RemoveTree(const std::string& path) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((path + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            const std::string full = path + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(full);
            else
                DeleteFileA(full.c_str());
        } while (FindNextFileA(h, &found));
        // Closed before the folder is removed, since an open search can keep it in place. The
        // contents go first because RemoveDirectoryA takes only an empty folder.
        FindClose(h);
    }
    RemoveDirectoryA(path.c_str());
}

// ---- the install script ----

namespace {
std::string Trim(const std::string& s) {
    const char* ws = " \t\r\n\v\f";
    const size_t b = s.find_first_not_of(ws);
    // Without this, text made only of white space would make substr throw.
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}
}  // namespace

std::map<std::string, std::string> ReadScript(const std::string& path) {
    std::map<std::string, std::string> sections;
    std::istringstream in(ReadFile(path));
    std::string line, current;
    bool inSection = false;
    while (std::getline(in, line)) {
        // Cuts from the first semicolon anywhere in the line, so a data line cannot contain one.
        if (size_t semi = line.find(';'); semi != std::string::npos)
            line.erase(semi);
        if (!line.empty() && line[0] == '[' && line.find(']') != std::string::npos) {
            current = line.substr(1, line.find(']') - 1);
            // A section that appears again starts empty, so its last occurrence wins.
            sections[current].clear();
            inSection = true;
            continue;
        }
        // Lines before the first header are dropped. Blank lines inside a section stay as "\n";
        // the final Trim removes those at its ends.
        if (inSection)
            sections[current] += Trim(line) + "\n";
    }
    for (auto& [name, text] : sections)
        text = Trim(text);
    return sections;
}

// ---- the program under test ----

Program::Program(const Settings& s, const std::string& folder, double pacing) {
    // The log lies beside the folder, as "install.log" next to "install", and so stays out of the
    // add-on's copy.
    std::string command = "\"" + s.program + "\" --pacing " + std::to_string(pacing) +
                          " --debug-log \"" + folder + ".log\"";
    Start(command, folder);
}

Program::Program(const std::string& exe, const std::string& folder) {
    Start("\"" + exe + "\"", folder);
}

Program Program::Command(const std::string& commandLine, const std::string& folder) {
    Program p;
    p.Start(commandLine, folder);
    return p;
}

Program::Program(Program&& other) noexcept : m_info(other.m_info) {
    // The source gives up its handles; otherwise its destructor would terminate the process just
    // handed over.
    other.m_info = PROCESS_INFORMATION{};
}

// Taken by value because CreateProcessA wants a writable command line.
void Program::Start(std::string command, const std::string& folder) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &m_info))
        throw Failure("cannot start " + command);
}

Program::~Program() {
    if (Running()) {
        TerminateProcess(m_info.hProcess, 99);
        // TerminateProcess returns before the process is gone; the wait lets it release its files
        // before a next scenario clears them.
        WaitForSingleObject(m_info.hProcess, 5000);
    }
    CloseHandle(m_info.hThread);
    CloseHandle(m_info.hProcess);
}

int Program::WaitExit(int timeoutMs) {
    if (WaitForSingleObject(m_info.hProcess, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    GetExitCodeProcess(m_info.hProcess, &code);
    return static_cast<int>(code);
}

bool Program::Running() {
    // A wait of zero only asks. The exit code could not tell a running process from one that ended
    // with 259 (STILL_ACTIVE).
    return WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT;
}

// ---- windows ----

namespace {
struct Search {
    DWORD pid;
    std::string title;
    bool visibleOnly;
    HWND found = nullptr;
};

BOOL CALLBACK FindProc(HWND hwnd, LPARAM param) {
    auto* s = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != s->pid || (s->visibleOnly && !IsWindowVisible(hwnd)))
        return TRUE;
    char cls[64] = "";
    GetClassNameA(hwnd, cls, sizeof cls);
    // A top-level window's caption is read without sending it a message (it may be going).
    char title[512] = "";
    GetWindowTextA(hwnd, title, sizeof title);
    // "#32770" is the window class of standard dialogs and message boxes alike, so the same search
    // finds the wizard and its boxes.
    if (std::string(cls) != "#32770" || title != s->title)
        return TRUE;
    s->found = hwnd;
    return FALSE;
}

HWND Item(HWND dlg, int id) {
    HWND h = GetDlgItem(dlg, id);
    // Passing null on would make a wrong id look like a hidden or disabled control.
    if (h == nullptr)
        throw Failure("no control " + std::to_string(id));
    return h;
}
}  // namespace

HWND FindDialog(DWORD pid, const std::string& title, bool visibleOnly) {
    Search s{pid, title, visibleOnly};
    // The return value is no use here: it is also FALSE when FindProc stops at a match.
    EnumWindows(&FindProc, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

HWND WaitDialog(DWORD pid, const std::string& title, int timeoutMs) {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindDialog(pid, title)) != nullptr; }, timeoutMs);
    return found;
}

std::string Text(HWND hwnd) {
    char buffer[8192] = "";
    DWORD_PTR got = 0;
    // GetWindowTextA cannot read a control in another process, but WM_GETTEXT can. The result is
    // the length without the terminator, and longer text is cut to the buffer.
    if (!SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer),
                             SMTO_ABORTIFHUNG, 5000, &got))
        throw Failure("WM_GETTEXT timed out");
    return std::string(buffer, got);
}

std::string Text(HWND dlg, int id) {
    return Text(Item(dlg, id));
}

int Check(HWND dlg, int id) {
    DWORD_PTR state = 0;
    if (!SendMessageTimeoutA(Item(dlg, id), BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &state))
        throw Failure("BM_GETCHECK timed out");
    return static_cast<int>(state);
}

bool Visible(HWND dlg, int id) {
    return IsWindowVisible(Item(dlg, id)) != FALSE;
}

bool Enabled(HWND dlg, int id) {
    return IsWindowEnabled(Item(dlg, id)) != FALSE;
}

void SetText(HWND dlg, int id, const std::string& text) {
    DWORD_PTR ignored = 0;
    if (!SendMessageTimeoutA(Item(dlg, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                             SMTO_ABORTIFHUNG, 5000, &ignored))
        throw Failure("WM_SETTEXT timed out");
}

void Click(HWND dlg, int id) {
    HWND h = Item(dlg, id);
    // A posted BM_CLICK does not depend on what a user could reach, so that is checked here.
    if (!IsWindowVisible(h) || !IsWindowEnabled(h))
        throw Failure("control " + std::to_string(id) + " cannot be clicked now");
    PostMessageA(h, BM_CLICK, 0, 0);
}

bool WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (pred())
            return true;
        // The condition is tested before the time, so it runs at least once. Unsigned subtraction
        // survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 gives 32 ms.
        if (GetTickCount() - start > static_cast<DWORD>(timeoutMs))
            return false;
        Sleep(20);
    }
}

namespace {
BOOL CALLBACK ChildProc(HWND hwnd, LPARAM param) {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
    return TRUE;
}
std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> all;
    EnumChildWindows(parent, &ChildProc, reinterpret_cast<LPARAM>(&all));
    return all;
}
std::string ClassOf(HWND hwnd) {
    char cls[64] = "";
    GetClassNameA(hwnd, cls, sizeof cls);
    return cls;
}
}  // namespace

std::string BoxText(HWND box) {
    for (HWND child : Children(box)) {
        if (ClassOf(child) != "Static")
            continue;
        const LONG style = GetWindowLongA(child, GWL_STYLE);
        // The icon is a Static control too, told apart only by its type bits.
        if ((style & SS_TYPEMASK) == SS_ICON)
            continue;
        const std::string text = Text(child);
        if (!text.empty())
            return text;
    }
    return "";
}

std::set<int> BoxButtons(HWND box) {
    std::set<int> ids;
    for (HWND child : Children(box))
        if (ClassOf(child) == "Button" && IsWindowVisible(child))
            ids.insert(GetDlgCtrlID(child));
    return ids;
}

void Screenshot(const Settings& s, HWND hwnd, const std::string& name) {
    if (s.screens.empty())
        return;
    Sleep(400);  // let the last repaint reach the screen
    RECT r{};
    GetWindowRect(hwnd, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // Copies from the screen rather than the window, so the frame is included, and so is anything
    // lying over it.
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;  // bottom-up, as a BMP file stores it
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    // GDI may batch its drawing; the pixels must be in memory before they are read through bits.
    GdiFlush();
    // BMP rows are padded to four bytes: a width of 10 needs 30 bytes and takes 32.
    const int stride = (w * 3 + 3) & ~3;
    BITMAPFILEHEADER fh{};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
    fh.bfSize = fh.bfOffBits + static_cast<DWORD>(stride * h);
    std::string file(reinterpret_cast<const char*>(&fh), sizeof fh);
    file.append(reinterpret_cast<const char*>(&bi.bmiHeader), sizeof bi.bmiHeader);
    file.append(static_cast<const char*>(bits), static_cast<size_t>(stride * h));
    WriteFile(s.screens + "\\" + name + ".bmp", file);
    // A bitmap cannot be deleted while selected into a device context. Its memory goes with it, so
    // the file is written first.
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
}

}  // namespace driver
