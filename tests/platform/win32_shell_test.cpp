// The Windows host against the system itself (run under wine): the drives GetDriveTypeA reports,
// the start-menu folders of the shell, and shortcuts saved through IShellLinkA and read back
// through the same interface.
#if defined(_WIN32)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/run_state.h"
#include "files/link_split_cases.h"
#include "files/shortcuts.h"
#include "platform/host.h"
#include "script/folder_check.h"
#include "script/script.h"
#include "support/recording_view.h"
#include "support/test_support.h"

// The system's headers last: their macros (IDOK, CreateDirectory, CSIDL_...) would meet the
// program's own names; windows.h first.
// clang-format off
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
// clang-format on

namespace {

namespace fs = std::filesystem;
// shlobj.h defines the CSIDL names as macros, so the qualified name would expand to plat::
// followed by a bare number and not compile. The values are repeated here instead: 23 is 0x17, the
// shell's own number for the all-users programs folder.
constexpr int plat_csidl_common = 23;   // plat::CSIDL_COMMON_PROGRAMS, hidden by the macro
constexpr int plat_csidl_programs = 2;  // plat::CSIDL_PROGRAMS
using testing_support::Exists;
using testing_support::NoPauses;
using testing_support::ProgressScreen;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

// True inside the prefix tools/wine-env makes: C: fixed, D: a CD-ROM drive, nothing else below K:.
bool InTestPrefix() {
    // Only the presence of the variable counts; its value is not read. Elsewhere the tests compare
    // against what the system reports and leave out the checks on exact drives.
    return std::getenv("Q3_WINE_BASE") != nullptr;
}

TEST(Win32Drives, FixedDrivesAreThoseTheSystemCallsFixed) {
    G_ResetRunState();
    std::vector<std::string> expected;
    // The letters run upwards because the lists are compared in order. A:, B: and whatever lies
    // past J: are not expected in the result, even if the system calls such a drive fixed.
    for (char letter = 'C'; letter <= 'J'; ++letter) {
        const std::string root = std::string(1, letter) + ":\\";
        if (::GetDriveTypeA(root.c_str()) == DRIVE_FIXED)
            expected.push_back(root);
    }
    const StringList& fixed = G_GetFixedDrives();
    EXPECT_EQ(std::vector<std::string>(fixed.begin(), fixed.end()), expected);
    if (InTestPrefix()) {
        EXPECT_EQ(::GetDriveTypeA("D:\\"), static_cast<UINT>(DRIVE_CDROM));
        EXPECT_EQ(expected, std::vector<std::string>{"C:\\"});  // the CD-ROM D: is skipped
    }
    G_ResetRunState();
}

TEST(Win32Drives, DefaultFolderIsFoundOnTheRealFixedDrive) {
    ScratchDir scratch;  // below C:, wine's temporary folder
    // Checked before the two globals are changed: a failed ASSERT leaves the test at once and
    // would skip the lines that put them back. The checks after the change are EXPECTs for the
    // same reason.
    ASSERT_EQ(scratch.Path().substr(0, 3), "C:\\");
    const std::string saved = g_files_exist;
    const StringList savedPaths = g_files_localpaths;
    g_files_exist = "baseq3\\pak0.pk3";
    // The searched folders are given without a drive, so the first three characters go:
    // "C:\temp\s" becomes "temp\s". The first entry of the list holds no pak0.pk3, so the search
    // has to go on to the second.
    const std::string entry = scratch.Path().substr(3) + "\\Quake III Arena";
    g_files_localpaths = {scratch.Path().substr(3) + "\\elsewhere", entry};
    WriteFile(scratch.Path() + "\\Quake III Arena\\baseq3\\pak0.pk3", "pak");
    G_ResetRunState();
    EXPECT_EQ(G_GetDefaultFolder(), "C:\\" + entry + "\\");
    // The check takes the string itself and edits it. The CD-ROM case below shows that the closing
    // backslash is added even when the folder is refused.
    std::string typed = "C:\\" + entry;
    EXPECT_TRUE(G_CheckInstallFolder(typed));
    std::string cdrom = "D:\\" + entry;  // nothing there
    EXPECT_FALSE(G_CheckInstallFolder(cdrom));
    EXPECT_EQ(cdrom, "D:\\" + entry + "\\");
    g_files_exist = saved;
    g_files_localpaths = savedPaths;
    G_ResetRunState();
}

TEST(Win32StartMenu, ProgramsFoldersComeFromTheShell) {
    G_ResetRunState();
    const std::string common = G_GetSpecialFolder(nullptr, plat_csidl_common);
    const std::string user = G_GetSpecialFolder(nullptr, plat_csidl_programs);
    char expected[MAX_PATH] = {};
    ASSERT_TRUE(
        SUCCEEDED(::SHGetFolderPathA(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, 0, expected)));
    EXPECT_EQ(common, expected);
    ASSERT_TRUE(SUCCEEDED(::SHGetFolderPathA(nullptr, CSIDL_PROGRAMS, nullptr, 0, expected)));
    EXPECT_EQ(user, expected);
    EXPECT_FALSE(common.empty());
    EXPECT_EQ(G_GetProgramsFolder(nullptr), common);  // the all-users folder is preferred
    G_ResetRunState();
}

// The fields of a saved shortcut, read back through IShellLinkA.
struct LinkFields {
    std::string path, arguments, workingDir, description;
};

// Needs COM initialised on the calling thread, which the fixture's SetUp does. False means that
// the link could not be created, loaded or asked for its path; out may then be partly filled.
bool ReadLink(const std::string& file, LinkFields& out) {
    IShellLinkA* link = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                  reinterpret_cast<void**>(&link))))
        return false;
    IPersistFile* persist = nullptr;
    bool ok = SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)));
    if (ok) {
        // IPersistFile takes a wide name. The length -1 converts the terminator too, and a name
        // that does not fit in MAX_PATH characters gives 0, which ends as a failed read.
        WCHAR wide[MAX_PATH];
        ok = ::MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, wide, MAX_PATH) > 0 &&
             SUCCEEDED(persist->Load(wide, STGM_READ));
        persist->Release();
    }
    if (ok) {
        char buf[MAX_PATH] = {};
        // The raw path comes back as stored, with no environment variables expanded. This is the
        // one getter whose result decides the return value.
        ok = SUCCEEDED(link->GetPath(buf, MAX_PATH, nullptr, SLGP_RAWPATH));
        out.path = buf;
        // Emptied before each getter, so that one that writes nothing yields an empty field and
        // not the text of the field before.
        buf[0] = '\0';
        link->GetArguments(buf, MAX_PATH);
        out.arguments = buf;
        buf[0] = '\0';
        link->GetWorkingDirectory(buf, MAX_PATH);
        out.workingDir = buf;
        buf[0] = '\0';
        link->GetDescription(buf, MAX_PATH);
        out.description = buf;
    }
    link->Release();
    return ok;
}

class Win32Links : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(G_InitComLibrary());
        // Spaces and a percent sign in the folder name show whether paths pass through the link
        // unsplit and unexpanded.
        game = scratch.Path() + "\\Quake III Arena 100%";
        installFolder = game + "\\";  // as the folder check leaves it
        WriteFile(game + "\\quake3.exe", "MZ");
        WriteFile(game + "\\tools\\q3map.exe", "MZ");
        programs = scratch.Path() + "\\Start Menu\\Programs";
        fs::create_directories(programs);
        // Sends the all-users programs folder into the scratch folder, so the links made by these
        // tests stay out of the real start menu. TearDown must lift it, since it would otherwise
        // outlast the test.
        plat::SetSpecialFolderOverride(plat_csidl_common, programs);
        G_ResetRunState();
    }
    void TearDown() override {
        G_ResetRunState();
        plat::SetSpecialFolderOverride(plat_csidl_common, std::nullopt);
    }

    ScratchDir scratch;
    NoPauses noPauses;
    ProgressScreen screen;
    std::string game;
    std::string installFolder;
    std::string programs;
};

TEST_F(Win32Links, LinkLinesBecomeShortcutsWithTheirThreeFields) {
    struct Case {
        std::string line;
        std::string link;  // below the programs folder
        LinkFields fields;
    };
    const std::string g = game + "\\";
    const std::vector<Case> cases = {
        {"quake3.exe +set fs_game mymod,My Mod\\Play My Mod",
         "My Mod\\Play My Mod.lnk",
         {g + "quake3.exe", "+set fs_game mymod", g, ""}},
        {"quake3.exe,Quake III", "Quake III.lnk", {g + "quake3.exe", "", g, ""}},
        {"tools\\q3map.exe -info,My Mod\\Tools\\Map Info",
         "My Mod\\Tools\\Map Info.lnk",
         {g + "tools\\q3map.exe", "-info", g + "tools\\", ""}},
        // A comma in the link name stays in it.
        {"quake3.exe,Play, the game", "Play, the game.lnk", {g + "quake3.exe", "", g, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        screen.view.Clear();
        G_CreateShortcut(installFolder, c.line, &screen.item);
        // One step for each shortcut: the position is 1 after every case and does not add up over
        // the loop.
        EXPECT_EQ(screen.item.GetPos(), 1);
        LinkFields read;
        ASSERT_TRUE(ReadLink(programs + "\\" + c.link, read)) << c.link;
        EXPECT_EQ(read.path, c.fields.path);
        EXPECT_EQ(read.arguments, c.fields.arguments);
        EXPECT_EQ(read.workingDir, c.fields.workingDir);
        EXPECT_EQ(read.description, "");
    }
}

TEST_F(Win32Links, ProgramAndArgumentsSplitWhereTheProgramIs) {
    // The shared cases are written with forward slashes; the paths for this host need backslashes.
    const auto backslashed = [](std::string path) {
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    };
    int n = 0;
    for (const files_test::LinkSplitCase& c : files_test::LinkSplitCases()) {
        SCOPED_TRACE(c.target);
        // A new numbered folder for each case, so that files present for one case cannot change
        // where the next one's line is split.
        const std::string g = scratch.Path() + "\\game " + std::to_string(++n) + "\\";
        fs::create_directories(g);
        for (const std::string& p : c.present) {
            // A trailing slash marks a folder to create; other entries become files.
            if (p.back() == '/')
                fs::create_directories(g + backslashed(p));
            else
                WriteFile(g + backslashed(p), "MZ");
        }
        // Every case writes the same Case.lnk, so each must replace the one before; a stale link
        // would show the previous numbered folder in its path.
        G_CreateShortcut(g, std::string(c.target) + ",Case", &screen.item);
        LinkFields read;
        ASSERT_TRUE(ReadLink(programs + "\\Case.lnk", read));
        EXPECT_EQ(read.path, g + backslashed(c.program));
        EXPECT_EQ(read.arguments, c.arguments);
        EXPECT_EQ(read.workingDir, g + backslashed(c.workDir));
    }
}

TEST_F(Win32Links, WebAddressesMakeInternetLinkFilesAndNothingElseDoes) {
    G_CreateShortcut(installFolder, "http://www.example.org/mymod/,My Mod\\Home Page",
                     &screen.item);
    EXPECT_EQ(ReadFile(programs + "\\My Mod\\Home Page.url"),
              "[InternetShortcut]\r\nURL=http://www.example.org/mymod/\r\n");
    EXPECT_FALSE(Exists(programs + "\\My Mod\\Home Page.lnk"));

    // No comma: nothing at all, and the item line is not stepped.
    const auto before = fs::recursive_directory_iterator(programs);
    // Counts files and folders alike, so a stray empty group folder would be noticed too.
    size_t count = 0;
    for (const auto& e : fs::recursive_directory_iterator(programs)) {
        (void)e;
        ++count;
    }
    // Puts the position back to 0 after the web link, so that a step made by the next call would
    // show.
    screen.item.Setup("", 1, 0);
    G_CreateShortcut(installFolder, "quake3.exe -window", &screen.item);
    size_t after = 0;
    for (const auto& e : fs::recursive_directory_iterator(programs)) {
        (void)e;
        ++after;
    }
    EXPECT_EQ(after, count);
    EXPECT_EQ(screen.item.GetPos(), 0);
}

TEST_F(Win32Links, RunningTwiceReplacesTheLinkWithAnIdenticalOne) {
    G_CreateShortcut(installFolder, "quake3.exe -window,Quake III", &screen.item);
    const std::string first = ReadFile(programs + "\\Quake III.lnk");
    G_CreateShortcut(installFolder, "quake3.exe -window,Quake III", &screen.item);
    LinkFields read;
    ASSERT_TRUE(ReadLink(programs + "\\Quake III.lnk", read));
    EXPECT_EQ(read.arguments, "-window");
    // The second link is held to the first by its length, and to the line by the arguments read
    // back above.
    EXPECT_EQ(ReadFile(programs + "\\Quake III.lnk").size(), first.size());
}

TEST_F(Win32Links, LinkPathLongerThanTheBufferIsRefused) {
    // 300 characters for the name alone exceed MAX_PATH, which is 260. The program exists, so the
    // length is what gets the link refused.
    const std::string longName = programs + "\\" + std::string(300, 'x') + ".lnk";
    EXPECT_FALSE(
        G_CreateShellLink((game + "\\quake3.exe").c_str(), "", game.c_str(), longName.c_str(), ""));
}

TEST_F(Win32Links, ShortcutInTheRealStartMenu) {
    // No folder override: the shell's own all-users programs folder.
    plat::SetSpecialFolderOverride(plat_csidl_common, std::nullopt);
    G_ResetRunState();
    const std::string menu = G_GetProgramsFolder(nullptr);
    // With an empty menu the paths below would begin with a backslash and point at the root of the
    // current drive, for the final removal as well.
    ASSERT_FALSE(menu.empty());
    // The scratch folder's name makes the group this run's own, so the removal at the end does not
    // take a group that was there before.
    const std::string group = "q3 installer test " + fs::path(scratch.Path()).filename().string();
    G_CreateShortcut(installFolder, "quake3.exe +set fs_game mymod," + group + "\\Play",
                     &screen.item);
    LinkFields read;
    // An EXPECT, not an ASSERT: the test must go on to the removal even when the link cannot be
    // read.
    EXPECT_TRUE(ReadLink(menu + "\\" + group + "\\Play.lnk", read));
    EXPECT_EQ(read.path, game + "\\quake3.exe");
    EXPECT_EQ(read.arguments, "+set fs_game mymod");
    EXPECT_EQ(read.workingDir, game + "\\");
    std::error_code ec;
    // With the error code a failed removal does not throw, and its result is not checked.
    fs::remove_all(menu + "\\" + group, ec);
}

}  // namespace
#endif
