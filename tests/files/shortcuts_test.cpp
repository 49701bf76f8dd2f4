// Start-menu links: the programs folder, the link lines of files_create, the desktop entries that
// stand for shortcuts on Linux and the exact bytes of internet link files. The start-menu folders
// are redirected into the scratch folder.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/run_state.h"
#include "files/desktop_entry.h"
#include "files/link_split_cases.h"
#include "files/shortcuts.h"
#include "platform/host.h"
#include "support/recording_view.h"
#include "support/test_support.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace {

namespace fs = std::filesystem;
using files_test::ParseDesktopEntry;
using files_test::SplitExec;
using testing_support::Call;
using testing_support::DebugCapture;
using testing_support::Exists;
using testing_support::NoPauses;
using testing_support::ProgressScreen;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

constexpr int kItemBar = ui::IDC_ITEM_PROGRESS;

[[maybe_unused]] std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> out;
    if (!fs::exists(folder))
        return out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            out.push_back(fs::relative(e.path(), folder).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

std::string UrlFileBytes(const std::string& url) {
    return "[InternetShortcut]\r\nURL=" + url + "\r\n";
}

class Links : public ::testing::Test {
  protected:
    void SetUp() override {
        common = scratch / "all users/Programs";
        user = scratch / "user/Programs";
        plat::SetSpecialFolderOverride(plat::CSIDL_COMMON_PROGRAMS, common);
        plat::SetSpecialFolderOverride(plat::CSIDL_PROGRAMS, user);
        G_ResetRunState();
    }
    void TearDown() override {
        G_ResetRunState();
        plat::SetSpecialFolderOverride(plat::CSIDL_COMMON_PROGRAMS, std::nullopt);
        plat::SetSpecialFolderOverride(plat::CSIDL_PROGRAMS, std::nullopt);
    }

    ScratchDir scratch;
    NoPauses noPauses;
    ProgressScreen screen;
    std::string common;
    std::string user;
};

TEST_F(Links, ComInitialises) {
    EXPECT_TRUE(G_InitComLibrary());
}

TEST_F(Links, SpecialFoldersComeFromTheHost) {
    EXPECT_EQ(G_GetSpecialFolder(nullptr, plat::CSIDL_COMMON_PROGRAMS), common);
    EXPECT_EQ(G_GetSpecialFolder(nullptr, plat::CSIDL_PROGRAMS), user);
    plat::SetSpecialFolderOverride(plat::CSIDL_PROGRAMS, "");
    EXPECT_EQ(G_GetSpecialFolder(nullptr, plat::CSIDL_PROGRAMS), "");
}

TEST_F(Links, ProgramsFolderPrefersAllUsersAndIsKept) {
    DebugCapture debug;
    EXPECT_EQ(G_GetProgramsFolder(nullptr), common);
    EXPECT_EQ(debug.All().find("system is not multi-user"), std::string::npos);

    // Looked up once: a change of the folders is not seen until the reset.
    plat::SetSpecialFolderOverride(plat::CSIDL_COMMON_PROGRAMS, scratch / "elsewhere");
    EXPECT_EQ(G_GetProgramsFolder(nullptr), common);
    G_ResetRunState();
    EXPECT_EQ(G_GetProgramsFolder(nullptr), scratch / "elsewhere");
}

TEST_F(Links, ProgramsFolderOfTheUserWhenNotMultiUser) {
    plat::SetSpecialFolderOverride(plat::CSIDL_COMMON_PROGRAMS, "");
    DebugCapture debug;
    EXPECT_EQ(G_GetProgramsFolder(nullptr), user);
    EXPECT_EQ(debug.Lines(), std::vector<std::string>{"system is not multi-user"});

    // A lookup that found nothing is not repeated either.
    plat::SetSpecialFolderOverride(plat::CSIDL_PROGRAMS, "");
    G_ResetRunState();
    EXPECT_EQ(G_GetProgramsFolder(nullptr), "");
    plat::SetSpecialFolderOverride(plat::CSIDL_PROGRAMS, user);
    EXPECT_EQ(G_GetProgramsFolder(nullptr), "");
}

// ---- internet link files ------------------------------------------------------------------

TEST_F(Links, UrlFileHoldsExactlyItsTwoLines) {
    const std::string url = "http://www.example.org/mods/my mod/?a=1&b=%20#top";
    const std::string path = scratch / "Home Page.url";
    ASSERT_TRUE(G_CreateUrlLink(path.c_str(), url.c_str()));
    EXPECT_EQ(ReadFile(path), UrlFileBytes(url));

    // An existing, longer file is emptied first.
    WriteFile(path, std::string(500, 'x'));
    ASSERT_TRUE(G_CreateUrlLink(path.c_str(), "http:x"));
    EXPECT_EQ(ReadFile(path), std::string("[InternetShortcut]\r\nURL=http:x\r\n"));
}

TEST_F(Links, UrlFileThatCannotBeCreated) {
    const std::string path = scratch / "missing folder/Home Page.url";
    EXPECT_FALSE(G_CreateUrlLink(path.c_str(), "http://www.example.org/"));
    EXPECT_FALSE(Exists(scratch / "missing folder"));
}

// ---- link lines ---------------------------------------------------------------------------

#ifndef _WIN32

struct Outcome {
    int code = -1;
    std::string output;
};

// Runs a program with its arguments (no shell) and collects what it prints.
Outcome RunProgram(const std::vector<std::string>& argv) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    Outcome out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        out.output.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    if (rc != 0)
        return out;
    int status = 0;
    ::waitpid(pid, &status, 0);
    out.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// The game folder's name has a space, quotes, a dollar sign, a backquote and a percent sign: none
// of them may change the command that a shortcut starts.
constexpr const char* kGameName = "Quake III \"Arena\" $HOME `id` 100%";

class LinkLines : public Links {
  protected:
    void SetUp() override {
        Links::SetUp();
        gameNative = scratch / kGameName;
        fs::create_directories(gameNative);
        installFolder = gameNative + "\\";  // as the folder check leaves it
    }

    // Checks a desktop entry: valid for desktop-file-validate, and naming the program, the
    // arguments and the working directory exactly.
    void ExpectDesktopEntry(const std::string& path, const std::string& name,
                            const std::vector<std::string>& command, const std::string& workDir) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(Exists(path));
        Outcome valid = RunProgram({"desktop-file-validate", path});
        EXPECT_EQ(valid.code, 0) << valid.output;
        EXPECT_EQ(valid.output, "");
        const auto keys = ParseDesktopEntry(ReadFile(path));
        ASSERT_TRUE(keys.has_value()) << ReadFile(path);
        EXPECT_EQ(keys->at("Type"), "Application");
        EXPECT_EQ(keys->at("Name"), name);
        const auto words = SplitExec(keys->at("Exec"));
        ASSERT_TRUE(words.has_value()) << "Exec=" << keys->at("Exec");
        EXPECT_EQ(*words, command);
        EXPECT_EQ(keys->at("Path"), workDir);
    }

    std::string gameNative;
    std::string installFolder;
};

TEST_F(LinkLines, Table) {
    const std::string game = gameNative + "/";
    struct Case {
        std::string line;
        std::string link;                  // below the programs folder; empty when no link is made
        std::vector<std::string> command;  // program and arguments; empty for an internet link
        std::string workDir;
    };
    const std::vector<Case> cases = {
        // A web address.
        {"http://www.example.org/mymod/,My Mod\\Home Page", "My Mod/Home Page.url", {}, ""},
        // "Http:" and "https:" are no web addresses: shortcuts to files below the game folder.
        {"Http://www.example.org/,Web",
         "Web.desktop",
         {game + "Http:/www.example.org/"},
         game + "Http:/www.example.org/"},
        {"https://secure.example.org/,Secure",
         "Secure.desktop",
         {game + "https:/secure.example.org/"},
         game + "https:/secure.example.org/"},
        // Arguments.
        {"quake3.exe +set fs_game mymod,My Mod\\Play My Mod",
         "My Mod/Play My Mod.desktop",
         {game + "quake3.exe", "+set", "fs_game", "mymod"},
         game},
        {"quake3.exe,Quake III", "Quake III.desktop", {game + "quake3.exe"}, game},
        // Arguments are split at runs of blanks; quotes, $, ` and % in them are plain characters.
        {"quake3.exe  +set name \"A $B`c` 50%\"\t+exec x.cfg ,Quoted",
         "Quoted.desktop",
         {game + "quake3.exe", "+set", "name", "\"A", "$B`c`", "50%\"", "+exec", "x.cfg"},
         game},
        // Subfolders of the target and of the link name.
        {"tools\\q3map.exe -info,My Mod\\Tools\\Map Info",
         "My Mod/Tools/Map Info.desktop",
         {game + "tools/q3map.exe", "-info"},
         game + "tools/"},
        // Arguments with a slash keep it; the program is the part before them.
        {"quake3.exe +exec cfg/my.cfg,Play cfg",
         "Play cfg.desktop",
         {game + "quake3.exe", "+exec", "cfg/my.cfg"},
         game},
        // The link name may hold a comma; the target cannot.
        {"quake3.exe,Play, the game", "Play, the game.desktop", {game + "quake3.exe"}, game},
        // No comma: nothing.
        {"quake3.exe -window", "", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::vector<std::string> before = FilesBelow(common);
        screen.view.Clear();

        G_CreateShortcut(installFolder, c.line, &screen.item);

        std::vector<std::string> after = FilesBelow(common);
        if (c.link.empty()) {
            EXPECT_EQ(after, before);
            EXPECT_EQ(screen.view.Positions(kItemBar), std::vector<int>{0});
            EXPECT_EQ(screen.item.GetPos(), 0);
            continue;
        }
        // Exactly the one new file.
        std::vector<std::string> expected = before;
        if (std::find(expected.begin(), expected.end(), c.link) == expected.end())
            expected.push_back(c.link);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(after, expected);
        EXPECT_EQ(screen.view.Positions(kItemBar), std::vector<int>{0});
        EXPECT_EQ(screen.view.inner.State(kItemBar).pos, 1);  // stepped by 1 on range 1
        EXPECT_EQ(screen.item.GetPos(), 1);

        const std::string path = common + "/" + c.link;
        if (c.command.empty()) {
            EXPECT_EQ(ReadFile(path), UrlFileBytes(c.line.substr(0, c.line.find(','))));
        } else {
            const std::string file = fs::path(c.link).filename().string();
            ExpectDesktopEntry(path, file.substr(0, file.size() - 8), c.command, c.workDir);
        }
    }
    EXPECT_TRUE(FilesBelow(user).empty());
}

TEST_F(LinkLines, ProgramAndArgumentsSplitWhereTheProgramIs) {
    int n = 0;
    for (const files_test::LinkSplitCase& c : files_test::LinkSplitCases()) {
        SCOPED_TRACE(c.target);
        // A game folder of its own for each case, its name with spaces as well.
        const std::string game = scratch / ("game " + std::to_string(++n)) + "/";
        fs::create_directories(game);
        for (const std::string& p : c.present) {
            if (p.back() == '/')
                fs::create_directories(game + p);
            else
                WriteFile(game + p, "#!/bin/sh\n");
        }
        G_CreateShortcut(game.substr(0, game.size() - 1) + "\\", std::string(c.target) + ",Case",
                         &screen.item);
        std::vector<std::string> command = {game + c.program};
        const std::string arguments = c.arguments;
        for (size_t start = 0; start < arguments.size();) {
            const size_t end = std::min(arguments.find(' ', start), arguments.size());
            command.push_back(arguments.substr(start, end - start));
            start = end + 1;
        }
        ExpectDesktopEntry(common + "/Case.desktop", "Case", command, game + c.workDir);
    }
}

TEST_F(LinkLines, ShortcutStartsTheProgramWithItsArgumentsInItsFolder) {
    // A real program below the game folder, started the way a desktop starts a menu entry.
    // (GLib looks for the program before it turns %% back into %, so this folder has none.)
    gameNative = scratch / "Quake III \"Arena\" $HOME `id`";
    installFolder = gameNative + "\\";
    const std::string result = scratch / "result";
    WriteFile(gameNative + "/bin/play.sh",
              "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + result +
                  ".tmp' && mv '" + result + ".tmp' '" + result + "'\n");
    fs::permissions(gameNative + "/bin/play.sh", fs::perms::owner_exec, fs::perm_options::add);

    G_CreateShortcut(installFolder,
                     "bin\\play.sh +set name \"Big $USER\" `id` ;rm 100%,My Mod\\Play",
                     &screen.item);
    const std::string entry = common + "/My Mod/Play.desktop";
    ASSERT_TRUE(Exists(entry));

    Outcome launched = RunProgram({"gio", "launch", entry});
    ASSERT_EQ(launched.code, 0) << launched.output;
    // The launcher returns once the program is started; wait for what it wrote.
    for (int i = 0; i < 200 && !Exists(result); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(Exists(result));
    EXPECT_EQ(ReadFile(result), gameNative + "/bin\n+set\nname\n\"Big\n$USER\"\n`id`\n;rm\n100%\n");
}

TEST_F(LinkLines, RunningTwiceReplacesTheLinksWithIdenticalOnes) {
    const std::vector<std::string> lines = {"quake3.exe +set fs_game mymod,My Mod\\Play",
                                            "http://www.example.org/,My Mod\\Home Page"};
    for (const std::string& line : lines)
        G_CreateShortcut(installFolder, line, &screen.item);
    const std::string play = ReadFile(common + "/My Mod/Play.desktop");
    const std::string home = ReadFile(common + "/My Mod/Home Page.url");
    for (const std::string& line : lines)
        G_CreateShortcut(installFolder, line, &screen.item);
    EXPECT_EQ(ReadFile(common + "/My Mod/Play.desktop"), play);
    EXPECT_EQ(ReadFile(common + "/My Mod/Home Page.url"), home);
    EXPECT_EQ(FilesBelow(common),
              (std::vector<std::string>{"My Mod/Home Page.url", "My Mod/Play.desktop"}));
}

TEST_F(LinkLines, ShortcutThatCannotBeSaved) {
    WriteFile(common + "/Blocked", "a file where the program group should be");
    DebugCapture debug;
    G_CreateShortcut(installFolder, "quake3.exe,Blocked\\Play", &screen.item);
    EXPECT_EQ(debug.Lines(), std::vector<std::string>{"failed to create short-cut"});
    EXPECT_EQ(screen.item.GetPos(), 1);  // the phase goes on
    EXPECT_EQ(FilesBelow(common), std::vector<std::string>{"Blocked"});

    // An internet link file that cannot be made leaves no trace.
    DebugCapture quiet;
    G_CreateShortcut(installFolder, "http://www.example.org/,Blocked\\Home", &screen.item);
    EXPECT_TRUE(quiet.Lines().empty());
    EXPECT_EQ(FilesBelow(common), std::vector<std::string>{"Blocked"});
}

TEST_F(LinkLines, NoProgramsFolderMakesNoLink) {
    plat::SetSpecialFolderOverride(plat::CSIDL_COMMON_PROGRAMS, "");
    plat::SetSpecialFolderOverride(plat::CSIDL_PROGRAMS, "");
    G_ResetRunState();
    const bool existedBefore = Exists("/Play No Folder.desktop");
    G_CreateShortcut(installFolder, "quake3.exe,Play No Folder", &screen.item);
    EXPECT_EQ(Exists("/Play No Folder.desktop"), existedBefore);
    EXPECT_EQ(screen.item.GetPos(), 0);
    EXPECT_EQ(screen.view.inner.State(kItemBar).pos, 0);
}

TEST_F(LinkLines, ShellLinkEntryFields) {
    // Straight through the host call: the description becomes the comment, an empty working
    // directory leaves Path out, and a link path without ".lnk" gains ".desktop".
    fs::create_directories(common);
    ASSERT_TRUE(G_CreateShellLink("/usr/bin/true", "", "", (common + "/Described.lnk").c_str(),
                                  "Starts it"));
    const auto described = ParseDesktopEntry(ReadFile(common + "/Described.desktop"));
    ASSERT_TRUE(described.has_value());
    EXPECT_EQ(described->at("Comment"), "Starts it");
    EXPECT_EQ(described->count("Path"), 0u);

    ASSERT_TRUE(G_CreateShellLink("/usr/bin/true", "-x", "/tmp", (common + "/Direct").c_str(), ""));
    EXPECT_EQ(ReadFile(common + "/Direct.desktop"),
              "[Desktop Entry]\nType=Application\nName=Direct\nExec=/usr/bin/true -x\nPath=/tmp\n");
    // A name that starts with a space keeps it.
    ASSERT_TRUE(G_CreateShellLink("/usr/bin/true", "", "", (common + "/ Spaced.lnk").c_str(), ""));
    const auto spaced = ParseDesktopEntry(ReadFile(common + "/ Spaced.desktop"));
    ASSERT_TRUE(spaced.has_value());
    EXPECT_EQ(spaced->at("Name"), " Spaced");

    EXPECT_FALSE(G_CreateShellLink("", "", "", (common + "/Empty.lnk").c_str(), ""));
    EXPECT_FALSE(Exists(common + "/Empty.desktop"));
}

TEST_F(LinkLines, HeldLinkFilesAreLeftAlone) {
    fs::create_directories(common);
    WriteFile(common + "/Home.url", "old");
    int fd = ::open((common + "/Home.url").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(G_CreateUrlLink((common + "/Home.url").c_str(), "http://www.example.org/"));
    ::close(fd);
    EXPECT_EQ(ReadFile(common + "/Home.url"), "old");
}

#endif

}  // namespace
