// The scenarios: whole runs of setup-test.exe on a copy of the example add-on, walked through
// its real dialog. Usage:
//   windialog-driver PROGRAM PRODUCT EXAMPLE SERVER RES WORK SCREENS FTP_PORT HTTP_PORT
//                    [SCENARIO ...]
// Prints one line per scenario; the exit code is the number of failed scenarios. The scenario
// "bench" (tools/bench-windows) runs only when named.
#include <windows.h>

#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "res/dialog_template.h"
#include "tests/app/win32/driver/driver.h"

namespace driver {
namespace {

constexpr int kNext = 1003, kExit = 1037, kBanner = 1004, kMessageGroup = 1005, kMessage = 1006,
              kTextBox = 1000, kChoiceGroup = 1007, kAccept = 1001, kReject = 1002, kSide = 1020,
              kOverallBar = 1033, kCredit = 1028, kItemBar = 1029, kOverallLabel = 1034,
              kItemLabel = 1035, kFolderIntro = 1025, kFtp = 1041, kHttp = 1042,
              kFolderGroup = 1026, kBrowse = 1031, kFolder = 1023, kDownload = 1036;

// The game folder the scenarios install into: on drive C:, where the wizard looks for it.
const std::string kGame = "C:\\Games\\OpenArena\\";

// The controls each screen shows besides the side strip, the icon and the two buttons.
const std::map<int, std::set<int>> kScreens{
    {1, {kMessageGroup, kMessage, kBanner}},
    {2, {kChoiceGroup, kTextBox, kAccept, kReject}},
    {3, {kMessageGroup, kFolderGroup, kFolderIntro, kFolder, kDownload, kFtp, kHttp, kBrowse}},
    {4, {kBanner, kOverallBar, kOverallLabel, kItemBar, kItemLabel, kCredit}},
    {5, {kBanner, kMessageGroup, kMessage}},
};

struct Run {
    const Settings& s;
    std::string folder;  // the scenario's copy of the add-on; the program's current directory
    std::map<std::string, std::string> script;
};

// A fresh copy of the example add-on for one scenario, its script named for the test program.
Run Prepare(const Settings& s, const std::string& name) {
    Run run{s, s.work + "\\" + name, {}};
    RemoveTree(run.folder);
    CopyTree(s.example, run.folder);
    std::string script = ReadFile(run.folder + "\\setup.ini");
    DeleteFileA((run.folder + "\\setup.ini").c_str());
    // The add-on's server lines name the local servers' ports.
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"ftp://127.0.0.1/",
                                              "ftp://127.0.0.1:" + std::to_string(s.ftpPort) + "/"},
          {"http://127.0.0.1/", "http://127.0.0.1:" + std::to_string(s.httpPort) + "/"}})
        if (size_t at = script.find(from); at != std::string::npos)
            script.replace(at, from.size(), to);
    WriteFile(run.folder + "\\setup-test.ini", script);
    run.script = ReadScript(run.folder + "\\setup-test.ini");
    return run;
}

// A game folder with its marker file and the file the add-on deletes.
void MakeGame() {
    RemoveTree("C:\\Games");
    WriteFile(kGame + "baseoa\\pak0.pk3", "pak0");
    WriteFile(kGame + "baseoa\\q3setup-demo-old.cfg", "old settings");
}

// What differs from the screen's table: which controls are visible and enabled, the buttons'
// captions; "" when all is as it should be.
std::string ScreenProblem(HWND dlg, int screen) {
    const std::set<int>& shown = kScreens.at(screen);
    for (const res::ControlDef& c : res::Controls()) {
        if (c.id < 0)
            continue;
        const bool expected =
            c.id == kNext || c.id == kExit || c.id == kSide || shown.count(c.id) != 0;
        if (Visible(dlg, c.id) != expected)
            return "control " + std::to_string(c.id) + (expected ? " hidden" : " shown");
    }
    if (Enabled(dlg, kCredit))
        return "the credit line is not greyed";
    const bool nextEnabled = screen == 1 || screen == 3 || screen == 5;
    if (screen != 2 && Enabled(dlg, kNext) != nextEnabled)
        return "Next's state";
    if (Enabled(dlg, kExit) != (screen != 5))
        return "Exit's state";
    const char* caption = screen == 1   ? "Next  ->"
                          : screen == 3 ? "Finish"
                          : screen == 5 ? "Done"
                                        : nullptr;
    if (caption != nullptr && Text(dlg, kNext) != caption)
        return "Next reads " + Text(dlg, kNext);
    if (screen <= 4 && Text(dlg, kExit) != "Exit")
        return "Exit reads " + Text(dlg, kExit);
    return "";
}

// Checks the screen's table (waiting for the handler that switches screens to finish: the
// driver reads the controls from outside while the dialog's thread works), then that every
// control still has its template rectangle.
void CheckScreen(HWND dlg, int screen) {
    std::string problem;
    WaitUntil([&] { return (problem = ScreenProblem(dlg, screen)).empty(); }, 10000);
    DRIVER_CHECK(problem.empty(), "screen " + std::to_string(screen) + ": " + problem);

    // Layout: the client area is the template's 225 x 200 units; find the base units that make
    // it so, then every control sits at its own rectangle.
    RECT client{};
    GetClientRect(dlg, &client);
    int bx = 0, by = 0;
    for (int x = 1; x < 40 && bx == 0; ++x)
        if (MulDiv(res::kDialogWidth, x, 4) == client.right)
            bx = x;
    for (int y = 1; y < 60 && by == 0; ++y)
        if (MulDiv(res::kDialogHeight, y, 8) == client.bottom)
            by = y;
    DRIVER_CHECK(bx != 0 && by != 0, "the client area is 225 x 200 dialog units");
    for (const res::ControlDef& c : res::Controls()) {
        if (c.id < 0)
            continue;
        RECT r{};
        GetWindowRect(GetDlgItem(dlg, c.id), &r);
        MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
        const RECT want{MulDiv(c.x, bx, 4), MulDiv(c.y, by, 8),
                        MulDiv(c.x, bx, 4) + MulDiv(c.cx, bx, 4),
                        MulDiv(c.y, by, 8) + MulDiv(c.cy, by, 8)};
        DRIVER_CHECK(EqualRect(&r, &want), "control " + std::to_string(c.id) + " moved or resized");
    }
}

// The template's styles, as the dialog manager made the controls from the resource.
void CheckStyles(HWND dlg) {
    const LONG style = GetWindowLongA(dlg, GWL_STYLE);
    const LONG wanted = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    DRIVER_CHECK((style & wanted) == wanted, "the dialog's frame");
    DRIVER_CHECK((style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME)) == 0,
                 "no minimise or maximise box, not resizable");
    DRIVER_CHECK((GetWindowLongA(dlg, GWL_EXSTYLE) & WS_EX_APPWINDOW) != 0, "WS_EX_APPWINDOW");
    for (const res::ControlDef& c : res::Controls()) {
        if (c.id < 0)
            continue;
        HWND h = GetDlgItem(dlg, c.id);
        const DWORD got = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
        DWORD want = c.style;
        switch (c.kind) {
            case res::Kind::DefPushButton:
                want |= BS_DEFPUSHBUTTON;
                break;
            case res::Kind::GroupBox:
                want |= BS_GROUPBOX;
                break;
            case res::Kind::RadioButton:
                want |= BS_AUTORADIOBUTTON;
                break;
            case res::Kind::CheckBox:
                want |= BS_AUTOCHECKBOX;
                break;
            case res::Kind::Picture:
                want |= SS_BITMAP;
                break;
            default:
                break;
        }
        // The dialog manager may draw a border as an edge. (Wine's progress bar takes its
        // border off and draws its own frame, so its border is left to the template check.)
        const DWORD mask = 0xFFFF | WS_TABSTOP | WS_GROUP | WS_VSCROLL;
        DRIVER_CHECK((got & mask) == (want & mask),
                     "control " + std::to_string(c.id) + "'s style " + std::to_string(got));
        const bool bordered =
            (got & WS_BORDER) != 0 ||
            (GetWindowLongA(h, GWL_EXSTYLE) & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)) != 0;
        if (c.kind != res::Kind::Progress)
            DRIVER_CHECK(bordered == ((want & WS_BORDER) != 0),
                         "control " + std::to_string(c.id) + "'s border");
    }
}

// The pixels of a window's client area as they are on screen (0x00RRGGBB, rows top-down).
std::vector<uint32_t> ClientPixels(HWND hwnd, int& w, int& h) {
    RECT r{};
    GetClientRect(hwnd, &r);
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    w = r.right - r.left;
    h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    SelectObject(mem, old);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof bi.bmiHeader, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<uint32_t> pixels(static_cast<size_t>(w * h));
    GetDIBits(mem, bmp, 0, static_cast<UINT>(h), pixels.data(), &bi, DIB_RGB_COLORS);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    for (uint32_t& px : pixels)
        px &= 0xFFFFFF;
    return pixels;
}

// The pixels of a bitmap file (0x00RRGGBB, rows top-down).
std::vector<uint32_t> FilePixels(const std::string& path, int& w, int& h) {
    HBITMAP bmp = static_cast<HBITMAP>(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0,
                                                  LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    DRIVER_CHECK(bmp != nullptr, "cannot read " + path);
    BITMAP info{};
    GetObjectA(bmp, sizeof info, &info);
    w = info.bmWidth;
    h = info.bmHeight;
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof bi.bmiHeader, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<uint32_t> pixels(static_cast<size_t>(w * h));
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, bmp, 0, static_cast<UINT>(h), pixels.data(), &bi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    DeleteObject(bmp);
    for (uint32_t& px : pixels)
        px &= 0xFFFFFF;
    return pixels;
}

// A picture shows its bitmap at its own size, centred in the frame and clipped to it: the frame's
// client area equals the bitmap's middle, pixel for pixel (either rounding of an odd margin).
void CheckPicture(HWND dlg, int id, const std::string& file) {
    int bw = 0, bh = 0;
    const std::vector<uint32_t> image = FilePixels(file, bw, bh);
    auto shown = [&] {
        int fw = 0, fh = 0;
        const std::vector<uint32_t> frame = ClientPixels(GetDlgItem(dlg, id), fw, fh);
        if (fw <= 0 || fh <= 0)
            return false;
        // ox, oy: where the bitmap's left top corner falls in the frame (negative: clipped).
        auto at = [&](int ox, int oy) {
            for (int y = 0; y < fh; ++y)
                for (int x = 0; x < fw; ++x) {
                    const int ix = x - ox, iy = y - oy;
                    if (ix < 0 || iy < 0 || ix >= bw || iy >= bh)
                        continue;  // the frame's margin around a smaller bitmap
                    if (frame[static_cast<size_t>(y * fw + x)] !=
                        image[static_cast<size_t>(iy * bw + ix)])
                        return false;
                }
            return true;
        };
        const int dx = fw - bw, dy = fh - bh;
        for (int ox : {dx / 2, (dx - 1) / 2, (dx + 1) / 2})
            for (int oy : {dy / 2, (dy - 1) / 2, (dy + 1) / 2})
                if (at(ox, oy))
                    return true;
        return false;
    };
    // Waits for the frame to be painted.
    DRIVER_CHECK(WaitUntil(shown, 5000),
                 "picture " + std::to_string(id) + " centred, clipped and unscaled");
}

// The controls' order among the dialog's children (their tab order) is the template's.
void CheckTabOrder(HWND dlg) {
    std::vector<int> ids;
    for (HWND c = GetWindow(dlg, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
        ids.push_back(static_cast<int>(static_cast<short>(GetDlgCtrlID(c))));
    std::vector<int> want;
    for (const res::ControlDef& c : res::Controls())
        want.push_back(c.id);
    DRIVER_CHECK(ids == want, "the controls in template order");
}

HWND Wizard(const Run& run, Program& p) {
    HWND dlg = WaitDialog(p.Pid(), run.script.at("misc_title"));
    DRIVER_CHECK(dlg != nullptr, "the wizard opens titled with misc_title");
    return dlg;
}

// Waits for a box with the caption, checks its text, buttons and owner.
HWND ExpectBox(Program& p, const std::string& caption, const std::string& text,
               const std::set<int>& buttons, HWND owner) {
    HWND box = WaitDialog(p.Pid(), caption);
    DRIVER_CHECK(box != nullptr, "a box captioned \"" + caption + "\"");
    DRIVER_CHECK(BoxText(box) == text, "box text: " + BoxText(box));
    DRIVER_CHECK(BoxButtons(box) == buttons, "the box's buttons");
    DRIVER_CHECK(GetWindow(box, GW_OWNER) == owner, "the box's owner");
    return box;
}

void Answer(HWND box, int button) {
    HWND b = GetDlgItem(box, button);
    DRIVER_CHECK(b != nullptr, "the box has button " + std::to_string(button));
    PostMessageA(b, BM_CLICK, 0, 0);
    DRIVER_CHECK(WaitUntil([&] { return !IsWindow(box); }), "the box closes");
}

// The text the box holds, lines ended by CR LF, as the licence file's lines are appended.
std::string BoxLines(const std::string& file) {
    std::string out, line;
    for (char ch : file) {
        if (ch == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            out += line + "\r\n";
            line.clear();
        } else {
            line += ch;
        }
    }
    if (!line.empty())
        out += line + "\r\n";
    return out;
}

// From start to screen 3, checking screens 1 and 2 on the way.
void WalkToFolderScreen(const Run& run, HWND dlg, bool shots) {
    const Settings& s = run.s;
    DRIVER_CHECK(WaitUntil([&] { return IsWindowVisible(dlg) != FALSE; }), "the wizard shows");
    CheckScreen(dlg, 1);
    DRIVER_CHECK(Text(dlg, kMessage) == run.script.at("scr1_intro"), "screen 1's text");
    if (shots) {
        CheckPicture(dlg, kBanner, s.res + "\\banner130.bmp");
        CheckPicture(dlg, kSide, s.res + "\\side129.bmp");
        Screenshot(s, dlg, "1-introduction");
    }

    Click(dlg, kNext);
    DRIVER_CHECK(WaitUntil([&] { return Visible(dlg, kTextBox); }), "screen 2 shows");
    CheckScreen(dlg, 2);
    DRIVER_CHECK(WaitUntil([&] { return !Enabled(dlg, kNext); }), "Next waits for a choice");
    DRIVER_CHECK(Text(dlg, kTextBox) == BoxLines(ReadFile(run.folder + "\\licence.txt")),
                 "the licence in the text box");
    DRIVER_CHECK(Text(dlg, kAccept) == run.script.at("scr2_accept"), "accept's text");
    DRIVER_CHECK(Text(dlg, kReject) == run.script.at("scr2_reject"), "reject's text");
    if (shots)
        Screenshot(s, dlg, "2-licence");

    Click(dlg, kReject);
    DRIVER_CHECK(WaitUntil([&] { return Enabled(dlg, kNext); }), "a choice enables Next");
    Click(dlg, kAccept);
    DRIVER_CHECK(WaitUntil([&] { return Check(dlg, kAccept) == 1 && Check(dlg, kReject) == 0; }),
                 "accepting clears reject");
    Click(dlg, kNext);
    DRIVER_CHECK(WaitUntil([&] { return Visible(dlg, kFolder); }), "screen 3 shows");
    CheckScreen(dlg, 3);
    DRIVER_CHECK(Text(dlg, kFolderIntro) == run.script.at("scr3_intro"), "screen 3's text");
    DRIVER_CHECK(Text(dlg, kBrowse) == "...", "the browse button");
}

void StartInstall(HWND dlg) {
    Click(dlg, kNext);
    DRIVER_CHECK(WaitUntil([&] { return Visible(dlg, kItemBar) || Visible(dlg, kMessage); }),
                 "the progress screen shows");
}

// The files an install of the example add-on leaves.
void CheckInstalled(const Run& run) {
    const Settings& s = run.s;
    const std::string pk3 = ReadFile(s.example + "\\baseoa\\zz-q3setup-demo.pk3");
    DRIVER_CHECK(!pk3.empty(), "the example's staged file");
    DRIVER_CHECK(ReadFile(kGame + "baseoa\\zz-q3setup-demo.pk3") == pk3, "the staged file landed");
    for (const char* name : {"q3setup-demo-motd.txt", "q3setup-demo-readme.txt"}) {
        const std::string served = ReadFile(s.server + "\\q3setup\\baseoa\\" + name);
        DRIVER_CHECK(!served.empty(), std::string("served ") + name);
        DRIVER_CHECK(ReadFile(kGame + "baseoa\\" + name) == served, std::string("fetched ") + name);
    }
    DRIVER_CHECK(!Exists(kGame + "baseoa\\q3setup-demo-old.cfg"), "the old file deleted");
    for (const char* name :
         {"zz-q3setup-demo.pk3", "q3setup-demo-motd.txt", "q3setup-demo-readme.txt",
          "~q3setup-demo-motd.txt.tmp", "~q3setup-demo-readme.txt.tmp"})
        DRIVER_CHECK(!Exists(run.folder + "\\baseoa\\" + name),
                     std::string("no staged copy left: ") + name);

    // The links, in the all-users start menu or else the user's.
    std::string menu;
    for (int csidl : {CSIDL_COMMON_PROGRAMS, CSIDL_PROGRAMS}) {
        char path[MAX_PATH] = "";
        if (SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE) &&
            Exists(std::string(path) + "\\Q3 Setup demo")) {
            menu = std::string(path) + "\\Q3 Setup demo\\";
            break;
        }
    }
    DRIVER_CHECK(!menu.empty(), "the start-menu folder of the add-on");
    DRIVER_CHECK(ReadFile(menu + "OpenArena web site.url") ==
                     "[InternetShortcut]\r\nURL=http://www.openarena.ws/\r\n",
                 "the internet link file");
    const std::string lnk = ReadFile(menu + "Start a demo server.lnk");
    DRIVER_CHECK(lnk.size() > 76 && lnk[0] == 0x4C, "the shortcut is a shell link");
}

// ---- the scenarios ----

// Screens 1 to 5 of a whole install, files fetched over FTP and HTTP; the folder chosen with
// the browse button (which must leave the staged files' folder current).
void FullInstall(const Settings& s) {
    Run run = Prepare(s, "install");
    MakeGame();
    Program p(s, run.folder, 0);
    HWND dlg = Wizard(run, p);
    CheckStyles(dlg);
    CheckTabOrder(dlg);
    // Centred on the screen, the Next button focused.
    RECT r{}, work{};
    GetWindowRect(dlg, &r);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    DRIVER_CHECK(std::abs((r.left + r.right) - (work.left + work.right)) <= 2 &&
                     std::abs((r.top + r.bottom) - (work.top + work.bottom)) <= 2,
                 "the wizard is centred");
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    DRIVER_CHECK(WaitUntil([&] {
                     return GetGUIThreadInfo(GetWindowThreadProcessId(dlg, nullptr), &gui) &&
                            gui.hwndFocus == GetDlgItem(dlg, kNext);
                 }),
                 "the Next button has the focus");

    WalkToFolderScreen(run, dlg, true);
    DRIVER_CHECK(Text(dlg, kFolder) == kGame, "the default folder: " + Text(dlg, kFolder));
    DRIVER_CHECK(WaitUntil([&] {
                     return Check(dlg, kDownload) == 1 && Check(dlg, kFtp) == 1 &&
                            Check(dlg, kHttp) == 1;
                 }),
                 "FTP and HTTP servers: all three boxes checked");
    Screenshot(s, dlg, "3-folder");

    // The download boxes follow their rule.
    Click(dlg, kFtp);
    DRIVER_CHECK(WaitUntil([&] { return Check(dlg, kFtp) == 0; }), "FTP unchecked");
    DRIVER_CHECK(Check(dlg, kDownload) == 1 && Enabled(dlg, kHttp), "HTTP alone still allowed");
    Click(dlg, kHttp);
    DRIVER_CHECK(WaitUntil([&] { return Check(dlg, kDownload) == 0; }),
                 "no protocol left: download unchecked");
    DRIVER_CHECK(!Enabled(dlg, kFtp) && !Enabled(dlg, kHttp) && Check(dlg, kHttp) == 0,
                 "both protocol boxes off");
    Click(dlg, kDownload);
    DRIVER_CHECK(WaitUntil([&] {
                     return Check(dlg, kFtp) == 1 && Check(dlg, kHttp) == 1 && Enabled(dlg, kFtp) &&
                            Enabled(dlg, kHttp);
                 }),
                 "download checked again restores both");

    // Browse to a file inside the game folder: the box gets the folder with its separator.
    SetText(dlg, kFolder, "C:\\");
    Click(dlg, kBrowse);
    HWND chooser = WaitDialog(p.Pid(), "Locate Quake3 folder ...");
    DRIVER_CHECK(chooser != nullptr, "the file-open dialog with its title");
    DRIVER_CHECK(GetWindow(chooser, GW_OWNER) == dlg, "the file-open dialog belongs to the wizard");
    Screenshot(s, chooser, "3-browse");
    HWND name = GetDlgItem(chooser, cmb13);
    if (name == nullptr)
        name = GetDlgItem(chooser, edt1);
    DRIVER_CHECK(name != nullptr, "the file name box");
    // Into the game folder first, as a user browses (the dialog makes it current), then a
    // file name there.
    SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kGame.c_str()));
    PostMessageA(GetDlgItem(chooser, IDOK), BM_CLICK, 0, 0);
    DRIVER_CHECK(WaitUntil([&] { return IsWindow(chooser) && Text(name).empty(); }),
                 "the file-open dialog moves into the game folder");
    SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("readme.txt"));
    PostMessageA(GetDlgItem(chooser, IDOK), BM_CLICK, 0, 0);
    DRIVER_CHECK(WaitUntil([&] { return !IsWindow(chooser); }), "the file-open dialog closes");
    DRIVER_CHECK(WaitUntil([&] { return Text(dlg, kFolder) == kGame; }),
                 "the folder part of the chosen path: " + Text(dlg, kFolder));

    StartInstall(dlg);
    DRIVER_CHECK(WaitUntil([&] { return Text(dlg, kNext) == "Done"; }, 60000), "the install ends");
    // The outcome text follows the Done caption.
    DRIVER_CHECK(WaitUntil([&] { return Text(dlg, kMessage) == run.script.at("scr5_finished"); }),
                 "the closing text: " + Text(dlg, kMessage));
    CheckScreen(dlg, 5);
    DRIVER_CHECK(Check(dlg, kDownload) == 1, "screen 3's boxes keep their states");
    Screenshot(s, dlg, "5-finished");
    CheckInstalled(run);

    Click(dlg, kNext);
    DRIVER_CHECK(p.WaitExit() == 0, "Done ends with exit code 0");
}

// The entry the install made in the user's list of installed apps (HKCU's Uninstall key) and the
// command it holds, run as the list runs it from another folder: the removal's wizard asks, takes
// the add-on back, and the game, the entry and the record are as before the install.
void Uninstall(const Settings& s) {
    Run run = Prepare(s, "uninstall");
    MakeGame();
    {
        Program p(s, run.folder, 0);
        HWND dlg = Wizard(run, p);
        WalkToFolderScreen(run, dlg, false);
        StartInstall(dlg);
        DRIVER_CHECK(WaitUntil([&] { return Text(dlg, kNext) == "Done"; }, 60000),
                     "the install ends");
        CheckInstalled(run);
        Click(dlg, kNext);
        DRIVER_CHECK(p.WaitExit() == 0, "Done ends with exit code 0");
    }
    const std::string title = run.script.at("misc_title");
    const std::string list = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    std::string entry, command;
    HKEY apps = nullptr;
    DRIVER_CHECK(
        RegOpenKeyExA(HKEY_CURRENT_USER, list.c_str(), 0, KEY_READ, &apps) == ERROR_SUCCESS,
        "the user's list of installed apps");
    char name[256];
    for (DWORD i = 0; RegEnumKeyA(apps, i, name, sizeof name) == ERROR_SUCCESS; ++i) {
        char value[1024];
        DWORD size = sizeof value;
        if (RegGetValueA(apps, name, "DisplayName", RRF_RT_REG_SZ, nullptr, value, &size) ==
                ERROR_SUCCESS &&
            title == value) {
            entry = name;
            size = sizeof value;
            if (RegGetValueA(apps, name, "UninstallString", RRF_RT_REG_SZ, nullptr, value, &size) ==
                ERROR_SUCCESS)
                command = value;
        }
    }
    RegCloseKey(apps);
    DRIVER_CHECK(!entry.empty(), "an entry named " + title);
    DRIVER_CHECK(
        command.size() > 12 && command.compare(command.size() - 12, 12, " --uninstall") == 0,
        "its command ends in --uninstall: " + command);
    DRIVER_CHECK(command.find(kGame + ".q3setup\\") != std::string::npos,
                 "its program is the record's copy: " + command);

    Program starter = Program::Command(command, "C:\\");
    DRIVER_CHECK(starter.WaitExit() == 0, "the record's copy hands over and ends");
    HWND dlg = nullptr;
    DRIVER_CHECK(WaitUntil([&] {
                     dlg = FindWindowA("#32770", ("Remove " + title).c_str());
                     return dlg != nullptr && IsWindowVisible(dlg);
                 }),
                 "the removal's wizard opens");
    DRIVER_CHECK(Text(dlg, kMessage).rfind("This removes " + title, 0) == 0,
                 "it asks first: " + Text(dlg, kMessage));
    Screenshot(s, dlg, "6-remove");
    Click(dlg, kNext);
    DRIVER_CHECK(WaitUntil([&] { return Text(dlg, kNext) == "Done"; }, 60000), "the removal ends");
    DRIVER_CHECK(
        WaitUntil([&] { return Text(dlg, kMessage).find("is removed from") != std::string::npos; }),
        "the closing text: " + Text(dlg, kMessage));
    Click(dlg, kNext);
    DRIVER_CHECK(WaitUntil([&] { return !IsWindow(dlg); }), "Done ends the removal");
    DRIVER_CHECK(ReadFile(kGame + "baseoa\\q3setup-demo-old.cfg") == "old settings",
                 "the deleted file is back");
    for (const char* gone : {"baseoa\\zz-q3setup-demo.pk3", "baseoa\\q3setup-demo-motd.txt",
                             "baseoa\\q3setup-demo-readme.txt", ".q3setup"})
        DRIVER_CHECK(!Exists(kGame + gone), std::string("gone: ") + gone);
    HKEY left = nullptr;
    DRIVER_CHECK(RegOpenKeyExA(HKEY_CURRENT_USER, (list + "\\" + entry).c_str(), 0, KEY_READ,
                               &left) != ERROR_SUCCESS,
                 "the entry is gone from the list");
}

// Reject the licence: the mb_reject box, then exit code 0 with nothing installed.
void Reject(const Settings& s) {
    Run run = Prepare(s, "reject");
    MakeGame();
    Program p(s, run.folder, 0);
    HWND dlg = Wizard(run, p);
    DRIVER_CHECK(WaitUntil([&] { return IsWindowVisible(dlg) != FALSE; }), "the wizard shows");
    Click(dlg, kNext);
    DRIVER_CHECK(WaitUntil([&] { return Visible(dlg, kReject); }), "screen 2");
    Click(dlg, kAccept);
    DRIVER_CHECK(WaitUntil([&] { return Enabled(dlg, kNext); }), "a choice enables Next");
    Click(dlg, kReject);
    DRIVER_CHECK(WaitUntil([&] { return Check(dlg, kReject) == 1 && Check(dlg, kAccept) == 0; }),
                 "rejecting clears accept");
    Click(dlg, kNext);
    HWND box = ExpectBox(p, "Exiting", run.script.at("mb_reject"), {IDOK}, dlg);
    Screenshot(s, box, "2-rejected");
    Answer(box, IDOK);
    DRIVER_CHECK(p.WaitExit() == 0, "exit code 0");
    DRIVER_CHECK(!Exists(kGame + "baseoa\\zz-q3setup-demo.pk3"), "nothing installed");
}

// The licence file is missing: the mb_nofile box before any wizard window, exit code 1.
void MissingTextFile(const Settings& s) {
    Run run = Prepare(s, "nofile");
    DeleteFileA((run.folder + "\\licence.txt").c_str());
    Program p(s, run.folder, 0);
    HWND box = WaitDialog(p.Pid(), "Exiting");
    DRIVER_CHECK(box != nullptr, "the Exiting box");
    DRIVER_CHECK(BoxText(box) == run.script.at("mb_nofile"), "the mb_nofile text");
    DRIVER_CHECK(FindDialog(p.Pid(), run.script.at("misc_title")) == nullptr,
                 "no wizard window on screen");
    Screenshot(s, box, "0-nofile");
    Answer(box, IDOK);
    DRIVER_CHECK(p.WaitExit() == 1, "exit code 1");
}

// A script without one of its sections: the "Failure" box with no owner, exit code 0.
void MissingSection(const Settings& s) {
    Run run = Prepare(s, "nosection");
    std::string script = ReadFile(run.folder + "\\setup-test.ini");
    const size_t at = script.find("[files_create]");
    DRIVER_CHECK(at != std::string::npos, "the example has files_create");
    script.erase(at);
    WriteFile(run.folder + "\\setup-test.ini", script);
    Program p(s, run.folder, 0);
    HWND box = ExpectBox(p, "Failure",
                         "Failure processing install script.\n\nThe installer cannot continue.",
                         {IDOK}, nullptr);
    DRIVER_CHECK(FindDialog(p.Pid(), run.script.at("misc_title"), false) == nullptr,
                 "no wizard window at all");
    Screenshot(s, box, "0-failure");
    Answer(box, IDOK);
    DRIVER_CHECK(p.WaitExit() == 0, "exit code 0");
}

// A folder without the game's marker file is refused; the wizard stays on screen 3; browsing
// and cancelling changes nothing; Exit ends with 0.
void RefusedFolder(const Settings& s) {
    Run run = Prepare(s, "refused");
    MakeGame();
    Program p(s, run.folder, 0);
    HWND dlg = Wizard(run, p);
    WalkToFolderScreen(run, dlg, false);
    const std::string wrong = "C:\\Games\\";
    SetText(dlg, kFolder, wrong);
    Click(dlg, kNext);
    HWND box = ExpectBox(p, "Alert", "The path specified is not correct.", {IDOK}, dlg);
    Screenshot(s, box, "3-refused");
    Answer(box, IDOK);
    CheckScreen(dlg, 3);
    DRIVER_CHECK(Text(dlg, kFolder) == wrong, "the folder box keeps its text");

    Click(dlg, kBrowse);
    HWND chooser = WaitDialog(p.Pid(), "Locate Quake3 folder ...");
    DRIVER_CHECK(chooser != nullptr, "the file-open dialog");
    PostMessageA(GetDlgItem(chooser, IDCANCEL), BM_CLICK, 0, 0);
    DRIVER_CHECK(WaitUntil([&] { return !IsWindow(chooser); }), "the file-open dialog closes");
    DRIVER_CHECK(Text(dlg, kFolder) == wrong, "cancelled browse changes nothing");

    // Finish again checks the box anew.
    Click(dlg, kNext);
    box = ExpectBox(p, "Alert", "The path specified is not correct.", {IDOK}, dlg);
    Answer(box, IDOK);
    Click(dlg, kExit);
    DRIVER_CHECK(p.WaitExit() == 0, "Exit on screen 3 ends with 0");
    DRIVER_CHECK(!Exists(kGame + "baseoa\\zz-q3setup-demo.pk3"), "nothing installed");
}

// The progress screen's state: both captions and both bars.
std::string ProgressState(HWND dlg) {
    return Text(dlg, kItemLabel) + "|" + Text(dlg, kOverallLabel) + "|" +
           std::to_string(SendMessageA(GetDlgItem(dlg, kItemBar), PBM_GETPOS, 0, 0)) + "|" +
           std::to_string(SendMessageA(GetDlgItem(dlg, kOverallBar), PBM_GETPOS, 0, 0));
}

// Exit during the install asks mb_partial (Yes, No, Cancel, Cancel the default) with the worker
// standing still while the box is open.
HWND AskToLeave(const Run& run, Program& p, HWND dlg, bool shots) {
    Click(dlg, kExit);
    HWND box = ExpectBox(p, "Alert", run.script.at("mb_partial"), {IDYES, IDNO, IDCANCEL}, dlg);
    DRIVER_CHECK((GetWindowLongA(GetDlgItem(box, IDCANCEL), GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON,
                 "Cancel is the default button");
    if (shots)
        Screenshot(run.s, box, "4-exit-question");
    const std::string before = ProgressState(dlg);
    Sleep(1500);  // the worker, were it running, would move on within this time
    DRIVER_CHECK(ProgressState(dlg) == before,
                 "the worker paused: " + before + " / " + ProgressState(dlg));
    DRIVER_CHECK(Visible(dlg, kItemBar) && Text(dlg, kNext) != "Done", "still installing");
    return box;
}

// Exit during the install, with the program's real pauses so that there is time to ask:
//  - Cancel: the install goes on from where it stopped to its end;
//  - Escape in the box counts as Cancel, the install moves on, then Exit again and Yes ends
//    the program with 0;
//  - No ends it with 0 too.
void ExitDuringInstall(const Settings& s) {
    for (const char* name : {"exit-cancel", "exit-escape-yes", "exit-no"}) {
        const std::string how = name;
        Run run = Prepare(s, how);
        MakeGame();
        Program p(s, run.folder, 1);
        HWND dlg = Wizard(run, p);
        WalkToFolderScreen(run, dlg, false);
        StartInstall(dlg);
        DRIVER_CHECK(Visible(dlg, kItemBar), "the install runs");
        CheckScreen(dlg, 4);
        DRIVER_CHECK(WaitUntil([&] { return !Text(dlg, kCredit).empty(); }), "the credit line");
        const bool shots = how == "exit-cancel";
        if (shots) {
            // Once both bars have moved.
            WaitUntil([&] {
                return SendMessageA(GetDlgItem(dlg, kOverallBar), PBM_GETPOS, 0, 0) > 0 &&
                       SendMessageA(GetDlgItem(dlg, kItemBar), PBM_GETPOS, 0, 0) > 0;
            });
            Screenshot(s, dlg, "4-progress");
        }
        HWND box = AskToLeave(run, p, dlg, shots);
        if (how == "exit-cancel") {
            Answer(box, IDCANCEL);
            DRIVER_CHECK(WaitUntil([&] { return Text(dlg, kNext) == "Done"; }, 120000),
                         "the install goes on to its end");
            // The outcome text follows the Done caption.
            DRIVER_CHECK(
                WaitUntil([&] { return Text(dlg, kMessage) == run.script.at("scr5_finished"); }),
                "the closing text");
            CheckInstalled(run);
            Click(dlg, kNext);
        } else if (how == "exit-escape-yes") {
            const std::string paused = ProgressState(dlg);
            PostMessageA(GetDlgItem(box, IDCANCEL), WM_KEYDOWN, VK_ESCAPE, 0);
            DRIVER_CHECK(WaitUntil([&] { return !IsWindow(box); }), "Escape closes the box");
            DRIVER_CHECK(WaitUntil([&] { return ProgressState(dlg) != paused; }, 20000),
                         "the install moves on");
            DRIVER_CHECK(p.Running(), "Escape in the box does not end the program");
            box = AskToLeave(run, p, dlg, false);
            Answer(box, IDYES);
        } else {
            Answer(box, IDNO);
        }
        DRIVER_CHECK(p.WaitExit() == 0, how + ": exit code 0");
    }
}

// Enter presses Next; Escape on screen 1 ends at once; on screen 5, where Exit is disabled, the
// close box still ends the program; both with exit code 0 and no question.
void Leave(const Settings& s) {
    {
        Run run = Prepare(s, "escape");
        Program p(s, run.folder, 0);
        HWND dlg = Wizard(run, p);
        DRIVER_CHECK(WaitUntil([&] { return IsWindowVisible(dlg) != FALSE; }), "the wizard shows");
        PostMessageA(GetDlgItem(dlg, kNext), WM_KEYDOWN, VK_RETURN, 0);
        DRIVER_CHECK(WaitUntil([&] { return Visible(dlg, kTextBox); }), "Enter gives Next");
        PostMessageA(GetDlgItem(dlg, kAccept), WM_KEYDOWN, VK_ESCAPE, 0);
        DRIVER_CHECK(p.WaitExit() == 0, "Escape ends with exit code 0");
    }
    {
        Run run = Prepare(s, "close-box");
        MakeGame();
        Program p(s, run.folder, 0);
        HWND dlg = Wizard(run, p);
        WalkToFolderScreen(run, dlg, false);
        StartInstall(dlg);
        DRIVER_CHECK(WaitUntil([&] { return Text(dlg, kNext) == "Done"; }, 60000),
                     "the install ends");
        DRIVER_CHECK(
            WaitUntil([&] { return Text(dlg, kMessage) == run.script.at("scr5_finished"); }),
            "the closing text");
        DRIVER_CHECK(!Enabled(dlg, kExit), "Exit disabled on screen 5");
        // The worker shows the closing screen a moment before it has ended; a close in that
        // moment still gets the question, which is answered Cancel before closing again.
        int code = -1;
        for (int attempt = 0; attempt < 5 && code < 0; ++attempt) {
            PostMessageA(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
            HWND box = nullptr;
            WaitUntil(
                [&] { return !p.Running() || (box = FindDialog(p.Pid(), "Alert")) != nullptr; });
            if (box != nullptr)
                Answer(box, IDCANCEL);
            else
                code = p.WaitExit();
        }
        DRIVER_CHECK(code == 0, "the close box ends with exit code 0");
    }
}

// The shipped program itself, setup.exe with no option: it finds setup.ini by its own name in
// its folder and opens the wizard; Exit on screen 1 ends it with 0.
void Product(const Settings& s) {
    const std::string folder = s.work + "\\product";
    RemoveTree(folder);
    CopyTree(s.example, folder);
    DRIVER_CHECK(CopyFileA(s.product.c_str(), (folder + "\\setup.exe").c_str(), FALSE),
                 "copy setup.exe");
    const auto script = ReadScript(folder + "\\setup.ini");
    Program p(folder + "\\setup.exe", folder);
    HWND dlg = WaitDialog(p.Pid(), script.at("misc_title"));
    DRIVER_CHECK(dlg != nullptr, "setup.exe opens its wizard");
    DRIVER_CHECK(Text(dlg, kMessage) == script.at("scr1_intro"), "screen 1's text");
    Click(dlg, kExit);
    DRIVER_CHECK(p.WaitExit() == 0, "Exit ends with exit code 0");
}

// For tools/bench-windows, not the suite: a whole install of the add-on folder the benchmark made
// (Q3_BENCH_ADDON: its script lists one file that is missing and comes from the HTTP server, and
// one staged on another file system than the game folder, so it is copied), timed from the click
// that starts the install to the closing screen. Prints "bench-install SECONDS".
void Bench(const Settings& s) {
    const char* folder = std::getenv("Q3_BENCH_ADDON");
    DRIVER_CHECK(folder != nullptr && *folder != '\0', "Q3_BENCH_ADDON names the add-on folder");
    Run run{s, folder, ReadScript(std::string(folder) + "\\setup-test.ini")};
    MakeGame();
    Program p(s, run.folder, 0);
    HWND dlg = Wizard(run, p);
    WalkToFolderScreen(run, dlg, false);
    DRIVER_CHECK(Text(dlg, kFolder) == kGame, "the default folder: " + Text(dlg, kFolder));
    DRIVER_CHECK(WaitUntil([&] { return Check(dlg, kDownload) == 1 && Check(dlg, kHttp) == 1; }),
                 "downloads from HTTP servers allowed");
    LARGE_INTEGER frequency{}, start{}, end{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    StartInstall(dlg);
    DRIVER_CHECK(WaitUntil([&] { return Text(dlg, kNext) == "Done"; }, 600000), "the install ends");
    QueryPerformanceCounter(&end);
    DRIVER_CHECK(WaitUntil([&] { return Text(dlg, kMessage) == run.script.at("scr5_finished"); }),
                 "the closing text: " + Text(dlg, kMessage));
    std::cout << "bench-install "
              << static_cast<double>(end.QuadPart - start.QuadPart) /
                     static_cast<double>(frequency.QuadPart)
              << std::endl;
    Click(dlg, kNext);
    DRIVER_CHECK(p.WaitExit() == 0, "Done ends with exit code 0");
}

const std::map<std::string, void (*)(const Settings&)> kScenarios{
    {"leave", &Leave},
    {"product", &Product},
    {"install", &FullInstall},
    {"reject", &Reject},
    {"nofile", &MissingTextFile},
    {"nosection", &MissingSection},
    {"refused", &RefusedFolder},
    {"exit-during-install", &ExitDuringInstall},
    {"uninstall", &Uninstall},
};

// Scenarios run only when named.
const std::map<std::string, void (*)(const Settings&)> kNamedOnly{
    {"bench", &Bench},
};

}  // namespace
}  // namespace driver

int main(int argc, char** argv) {
    using namespace driver;
    if (argc < 10) {
        std::cerr << "usage: windialog-driver PROGRAM PRODUCT EXAMPLE SERVER RES WORK SCREENS "
                     "FTP_PORT HTTP_PORT [SCENARIO ...]\n";
        return 100;
    }
    Settings s;
    int a = 1;
    s.program = argv[a++];
    s.product = argv[a++];
    s.example = argv[a++];
    s.server = argv[a++];
    s.res = argv[a++];
    s.work = argv[a++];
    s.screens = argv[a++];
    s.ftpPort = std::atoi(argv[a++]);
    s.httpPort = std::atoi(argv[a++]);
    CreateDirectoryA(s.work.c_str(), nullptr);
    if (!s.screens.empty())
        CreateDirectoryA(s.screens.c_str(), nullptr);

    std::vector<std::string> names;
    for (int i = a; i < argc; ++i)
        names.push_back(argv[i]);
    if (names.empty())
        for (const auto& [name, run] : kScenarios)
            names.push_back(name);

    int failed = 0;
    for (const std::string& name : names) {
        void (*scenario)(const Settings&) = nullptr;
        if (auto it = kScenarios.find(name); it != kScenarios.end())
            scenario = it->second;
        else if (auto named = kNamedOnly.find(name); named != kNamedOnly.end())
            scenario = named->second;
        if (scenario == nullptr) {
            std::cout << "FAIL " << name << ": no such scenario\n";
            ++failed;
            continue;
        }
        const DWORD start = GetTickCount();
        try {
            scenario(s);
            std::cout << "PASS " << name;
        } catch (const std::exception& e) {
            std::cout << "FAIL " << name << ": " << e.what();
            ++failed;
        }
        std::cout << " (" << (GetTickCount() - start) / 1000.0 << " s)" << std::endl;
    }
    return failed;
}
