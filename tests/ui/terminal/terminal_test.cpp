// The Linux program's terminal view, driven through a real pseudo-terminal: tmux runs the
// program's test build (the same body as `setup`, with the local servers' ports and no pauses)
// under the name `setup` in a copy of the example add-on, with no display; the test types keys
// with send-keys and reads the screen with capture-pane.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/example_addon.h"
#include "support/program.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::string& kExample = ExampleAddon::ExampleFolder();
const std::string& kServerFiles = ExampleAddon::ServerFilesFolder();
const std::string kTmux = "/usr/bin/tmux";
constexpr int kWaitSeconds = 30;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// One tmux server of its own (its socket in the scratch folder) with one window running the
// program; the program's standard error, the terminal's settings before and after it, and its
// exit code land in files of the scratch folder.
class Terminal {
  public:
    Terminal(const std::string& dir, const std::string& folder, const std::string& command,
             int cols, int rows)
        : m_dir(dir), m_socket(dir + "/tmux.sock"), m_status(dir + "/status") {
        const std::string line = "cd '" + folder + "' && stty -g > '" + dir +
                                 "/stty.before'; env -u DISPLAY -u WAYLAND_DISPLAY LANG=C.UTF-8 " +
                                 command + " 2> '" + dir + "/stderr'; code=$?; stty -g > '" + dir +
                                 "/stty.after'; echo $code > '" + m_status + "'";
        Tmux({"-f", "/dev/null", "new-session", "-d", "-s", "q3", "-x", std::to_string(cols), "-y",
              std::to_string(rows), line});
    }
    ~Terminal() { Tmux({"kill-server"}); }

    // Keys by tmux's names (Enter, Escape, Tab, BTab, Space, Up, NPage, C-u ...).
    void Keys(const std::vector<std::string>& keys) {
        std::vector<std::string> args{"send-keys", "-t", "q3"};
        args.insert(args.end(), keys.begin(), keys.end());
        Tmux(args);
    }
    void Type(const std::string& text) { Tmux({"send-keys", "-t", "q3", "-l", text}); }
    void Resize(int cols, int rows) {
        Tmux({"resize-window", "-t", "q3", "-x", std::to_string(cols), "-y", std::to_string(rows)});
    }
    std::string Screen() { return Tmux({"capture-pane", "-p", "-t", "q3"}).out; }

    // Waits until the screen shows every part and none of the absent ones; returns the screen as
    // it was then.
    std::string WaitFor(const std::vector<std::string>& parts,
                        const std::vector<std::string>& absent = {}) {
        std::string screen;
        std::string wrong;
        for (int i = 0; i < kWaitSeconds * 20; ++i) {
            screen = Screen();
            wrong.clear();
            for (const std::string& part : parts)
                if (!Has(screen, part))
                    wrong += "\n  missing: " + part;
            for (const std::string& part : absent)
                if (Has(screen, part))
                    wrong += "\n  still there: " + part;
            if (wrong.empty())
                return screen;
            ::usleep(50 * 1000);
        }
        ADD_FAILURE() << "the screen never came right:" << wrong << "\n" << screen;
        return screen;
    }

    // The program's exit code once it has ended; -1 when it did not end.
    int ExitCode() {
        for (int i = 0; i < kWaitSeconds * 20; ++i) {
            if (Exists(m_status)) {
                const std::string status = ReadFile(m_status);
                if (!status.empty() && status.back() == '\n')
                    return std::stoi(status);
            }
            ::usleep(50 * 1000);
        }
        return -1;
    }

    // The program's own process (the pane's shell runs it as its one child).
    pid_t Program() {
        const std::string shell =
            Trim(Tmux({"display-message", "-p", "-t", "q3", "#{pane_pid}"}).out);
        for (int i = 0; i < kWaitSeconds * 20; ++i) {
            const std::string children =
                ReadFile("/proc/" + shell + "/task/" + shell + "/children");
            if (!children.empty())
                return static_cast<pid_t>(std::stoi(children));
            ::usleep(50 * 1000);
        }
        return -1;
    }
    std::string Stderr() const { return ReadFile(m_dir + "/stderr"); }
    // The terminal's settings as the program found them and as it left them.
    std::string SettingsBefore() const { return ReadFile(m_dir + "/stty.before"); }
    std::string SettingsAfter() const { return ReadFile(m_dir + "/stty.after"); }

  private:
    static std::string Trim(std::string text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    }

    ProgramRun Tmux(std::vector<std::string> args) {
        args.insert(args.begin(), {kTmux, "-S", m_socket});
        return RunProgram({args, "", {}, {}, false, 30, nullptr});
    }

    std::string m_dir;
    std::string m_socket;
    std::string m_status;
};

class TerminalView : public ::testing::Test, public ExampleAddon {
  protected:
    void SetUp() override {
        if (!Exists(kTmux))
            GTEST_SKIP() << "tmux is not installed";
        fs::create_symlink(Q3_SETUP_TEST, addon + "/setup");
        WriteFile(game + "/baseoa/pak0.pk3", "stand-in for the game data\n");
        ListOnlyTheGameFolder();
    }

    std::unique_ptr<Terminal> Start(int cols = 80, int rows = 24,
                                    const std::vector<std::string>& more = {}) {
        std::string command = "./setup";
        for (const std::string& option : TestBuildOptions())
            command += " '" + option + "'";
        for (const std::string& option : more)
            command += " '" + option + "'";
        return std::make_unique<Terminal>(dir.Path(), addon, command, cols, rows);
    }

    // Screens 1 and 2: Next, the licence accepted, Next. Next is disabled until a choice is
    // made, so the focus moves on to Exit; two Tabs from there reach the accept button.
    void AcceptLicence(Terminal& t) {
        t.WaitFor({"This wizard installs the Q3 Setup demo add-on", "< Next  -> >", "< Exit >"});
        t.Keys({"Enter"});
        t.WaitFor({"( ) I accept the licence", "( ) I do not accept the licence"});
        t.Keys({"Tab", "Tab", "Space"});
        t.WaitFor({"(*) I accept the licence"});
        t.Keys({"Enter"});
    }

    void ExpectInstalled() {
        EXPECT_EQ(ReadFile(game + "/baseoa/zz-q3setup-demo.pk3"),
                  ReadFile(kExample + "/baseoa/zz-q3setup-demo.pk3"));
        EXPECT_EQ(ReadFile(game + "/baseoa/q3setup-demo-readme.txt"),
                  ReadFile(kServerFiles + "/q3setup-demo-readme.txt"));
        EXPECT_EQ(ReadFile(game + "/baseoa/q3setup-demo-motd.txt"),
                  ReadFile(kServerFiles + "/q3setup-demo-motd.txt"));
        EXPECT_FALSE(Exists(game + "/baseoa/q3setup-demo-old.cfg"));
    }
};

TEST_F(TerminalView, AWholeInstallWithFilesFromTheLocalServers) {
    auto t = Start();
    const std::string first = t->WaitFor({"Q3 Setup demo add-on for OpenArena"});
    EXPECT_EQ(SplitLines(first).size(), 24u);
    AcceptLicence(*t);
    const std::string folder = t->WaitFor(
        {"Choose the OpenArena folder", "[x] Fetch missing add-on files from the internet",
         "[x] from FTP servers", "[x] from HTTP servers", "[...]", "< Finish >"});
    // The proposal, listed with backslashes, shows as a Linux path.
    EXPECT_TRUE(Has(folder, game + "/")) << folder;
    EXPECT_FALSE(Has(folder, "\\")) << folder;
    t->Keys({"Enter"});
    const std::string done = t->WaitFor(
        {"The add-on is installed.", "openarena-server +exec q3setup-demo.cfg", "< Done >"});
    t->Keys({"Enter"});
    EXPECT_EQ(t->ExitCode(), 0);
    ExpectInstalled();
    EXPECT_EQ(ftp.Count("SENT "), 1);
    EXPECT_EQ(http.Requests().size(), 1u);
}

TEST_F(TerminalView, ARefusedFolderThenOneTypedWithBackslashes) {
    auto t = Start();
    AcceptLicence(*t);
    t->WaitFor({"Choose the OpenArena folder", "< Finish >"});
    // Shift+Tab from Next wraps round to the download box, then to the folder box.
    t->Keys({"BTab", "BTab", "C-u"});
    t->Type(dir / "nowhere/");
    t->Keys({"Enter"});
    const std::string refused =
        t->WaitFor({"Alert", "The path specified is not correct.", "< OK >"});
    t->Keys({"Enter"});
    t->WaitFor({"Choose the OpenArena folder", dir / "nowhere/"},
               {"The path specified is not correct."});
    std::string typed = game;
    for (char& c : typed)
        if (c == '/')
            c = '\\';
    t->Keys({"C-u"});
    t->Type(typed);
    t->Keys({"Enter"});
    t->WaitFor({"The add-on is installed.", "< Done >"});
    t->Keys({"Enter"});
    EXPECT_EQ(t->ExitCode(), 0);
    ExpectInstalled();
}

TEST_F(TerminalView, TheChooserTakesAFolderOrAFileInsideOne) {
    auto t = Start();
    AcceptLicence(*t);
    t->WaitFor({"Choose the OpenArena folder", "< Finish >"});
    // From Next: Shift+Tab to the download box, the folder box, then the browse button.
    t->Keys({"BTab", "BTab", "BTab", "Enter"});
    t->WaitFor({"Locate Quake3 folder ...", "Type the Quake3 folder, or any file inside it:"});
    t->Keys({"Escape"});  // cancelled: the folder box keeps its text
    t->WaitFor({game + "/", "< Finish >"}, {"Locate Quake3 folder ..."});
    t->Keys({"Enter", "C-u"});
    t->WaitFor({"Locate Quake3 folder ..."});
    t->Type(dir / "nowhere/readme.txt");
    t->Keys({"Enter"});
    t->WaitFor({"No such folder: type a folder that exists."});
    t->Keys({"C-u"});
    t->Type(game + "/baseoa/pak0.pk3");
    t->Keys({"Enter"});
    t->WaitFor({game + "/baseoa/ ", "< Finish >"}, {"Locate Quake3 folder ..."});
    t->Keys({"Escape"});
    EXPECT_EQ(t->ExitCode(), 0);
}

TEST_F(TerminalView, ExitDuringTheInstallAnsweredCancelThenYes) {
    // Two large files sent slowly; the worker fetches the last one listed first.
    SetSection("files_install", {"baseoa\\zz-q3setup-demo.pk3,289", "baseoa\\one.pk3,65536",
                                 "baseoa\\two.pk3,65536"});
    for (const char* name : {"one.pk3", "two.pk3"}) {
        WriteFile(http.Root() + "/q3setup/baseoa/" + name, Bytes(65536));
        http.Route(std::string("/q3setup/baseoa/") + name, "slow 100");
    }
    auto t = Start();
    AcceptLicence(*t);
    t->WaitFor({"< Finish >"});
    t->Keys({"Enter"});
    // Both bars have moved: the item bar with the file, the overall bar with the run.
    t->WaitFor({"Downloading two.pk3 - ", "[#"});
    t->Keys({"Escape"});
    t->WaitFor({"Alert", "The installation is not finished. Stop it now?", "< Yes >", "< No >",
                "< Cancel >"});
    t->Keys({"Enter"});  // Cancel is the default button
    // The install goes on with the next file; Exit again, answered Yes, ends the program.
    t->WaitFor({"Downloading one.pk3 - "}, {"Stop it now?"});
    t->Keys({"Escape"});
    t->WaitFor({"Stop it now?"});
    t->Keys({"y"});
    EXPECT_EQ(t->ExitCode(), 0);
    // Nothing was copied yet: the game folder is as it was.
    EXPECT_TRUE(Exists(game + "/baseoa/q3setup-demo-old.cfg"));
    EXPECT_FALSE(Exists(game + "/baseoa/two.pk3"));
}

TEST_F(TerminalView, AMissingTextFileIsTheOnlyThingShown) {
    fs::remove(addon + "/licence.txt");
    auto t = Start();
    const std::string box = t->WaitFor(
        {"Exiting", "The licence file licence.txt is missing.", "cannot continue.", "< OK >"});
    EXPECT_FALSE(Has(box, "Q3 Setup demo add-on for OpenArena")) << box;
    t->Keys({"Enter"});
    EXPECT_EQ(t->ExitCode(), 1);
}

TEST_F(TerminalView, TheLicenceAt80x24ScrollsAndFollowsAResize) {
    std::string licence = "Lizenz für Überprüfung – © the authors\n";
    for (int i = 1; i <= 40; ++i)
        licence += "Licence line " + std::to_string(i) + "\n";
    WriteFile(addon + "/licence.txt", licence);
    auto t = Start(80, 24);
    t->WaitFor({"< Next  -> >"});
    t->Keys({"Enter"});
    std::string screen = t->WaitFor(
        {"Lizenz für Überprüfung – © the authors", "Licence line 1 ", "( ) I accept the licence"});
    std::vector<std::string> rows = SplitLines(screen);
    ASSERT_EQ(rows.size(), 24u);
    // The buttons' template row (181 of 200 dialog units) on the 23 rows below the title.
    EXPECT_TRUE(Has(rows[22], "< Exit >")) << screen;
    EXPECT_TRUE(Has(rows[22], "< Next  -> >")) << screen;
    EXPECT_TRUE(Has(rows[20], "( ) I do not accept the licence")) << screen;
    EXPECT_FALSE(Has(screen, "Licence line 40")) << screen;
    // Page Down, then End, scroll the licence to its last line.
    t->Keys({"NPage"});
    screen = t->WaitFor({"Licence line 20"});
    EXPECT_FALSE(Has(screen, "Lizenz für")) << screen;
    t->Resize(120, 40);
    screen = t->WaitFor({"Licence line 30"});
    rows = SplitLines(screen);
    ASSERT_EQ(rows.size(), 40u);
    // The same rows on 39: the buttons lower down, the licence box taller.
    EXPECT_TRUE(Has(rows[36], "< Exit >")) << screen;
    EXPECT_TRUE(Has(rows[32], "( ) I do not accept the licence")) << screen;
    t->Keys({"End"});
    t->WaitFor({"Licence line 40"});
    t->Keys({"Escape"});
    EXPECT_EQ(t->ExitCode(), 0);
    EXPECT_TRUE(Exists(game + "/baseoa/q3setup-demo-old.cfg"));
}

// SIGTERM, SIGINT and Ctrl+C during the install: the worker is held at its next pause point,
// the terminal is given back as it was found, and the program ends as an unattended run does
// (code 130, its line on standard error, no temporary file left and nothing half-written).
TEST_F(TerminalView, AnInterruptionGivesTheTerminalBackAndEndsWith130) {
    for (const std::string way : {"SIGTERM", "SIGINT", "Ctrl+C"}) {
        SCOPED_TRACE(way);
        SetSection("files_install", {"baseoa\\zz-q3setup-demo.pk3,289", "baseoa\\two.pk3,65536"});
        WriteFile(http.Root() + "/q3setup/baseoa/two.pk3", Bytes(65536));
        http.Route("/q3setup/baseoa/two.pk3", "slow 100");
        fs::remove(dir / "status");
        auto t = Start();
        AcceptLicence(*t);
        t->WaitFor({"< Finish >"});
        t->Keys({"Enter"});
        t->WaitFor({"Downloading two.pk3 - "});
        if (way == "Ctrl+C")
            t->Keys({"C-c"});
        else
            ::kill(t->Program(), way == "SIGTERM" ? SIGTERM : SIGINT);
        EXPECT_EQ(t->ExitCode(), 130);
        EXPECT_EQ(t->SettingsAfter(), t->SettingsBefore());
        EXPECT_NE(t->Stderr().find("Interrupted: the installation was stopped.\n"),
                  std::string::npos)
            << t->Stderr();
        EXPECT_FALSE(Exists(addon + "/baseoa/~two.pk3.tmp"));
        EXPECT_FALSE(Exists(addon + "/baseoa/two.pk3"));
        EXPECT_TRUE(Exists(game + "/baseoa/q3setup-demo-old.cfg"));  // nothing deleted yet
    }
}

// A terminal smaller than the layout says so instead of drawing a broken screen, and the wizard
// shows as soon as the terminal is large enough.
TEST_F(TerminalView, ATooSmallTerminalSaysSoUntilItIsLarger) {
    auto t = Start(60, 20);
    t->WaitFor(
        {"The installer needs a terminal of at least 80 columns and", "this one has 60 and 20."},
        {"< Next  -> >"});
    t->Resize(80, 24);
    t->WaitFor({"This wizard installs the Q3 Setup demo add-on", "< Next  -> >"},
               {"The installer needs a terminal"});
    t->Keys({"Escape"});
    EXPECT_EQ(t->ExitCode(), 0);
}

// The closing screen of a run that failed keeps its text and offers what failed on D: each
// server tried and why it was passed over.
TEST_F(TerminalView, TheClosingScreenOfAFailedRunShowsWhatFailedOnD) {
    fs::remove(ftp.Root() + "/q3setup/baseoa/q3setup-demo-readme.txt");
    auto t = Start();
    AcceptLicence(*t);
    t->WaitFor({"< Finish >"});
    t->Keys({"Enter"});
    t->WaitFor({"A required file is missing and could not be fetched.", "< Done >",
                "Press D to see what failed."});
    t->Keys({"d"});
    // One line a server, wrapped in the box: the FTP server first, then the HTTP one.
    const std::string details = t->WaitFor(
        {"What failed", "(ftp://127.0.0.1:" + std::to_string(ftp.Port()) + "/q3setup/baseoa/)",
         "(http://127.0.0.1:" + std::to_string(http.Port()) + "/q3setup/baseoa/)", "answered 404"});
    EXPECT_LT(details.find("(ftp://"), details.find("(http://")) << details;
    t->Keys({"Enter"});
    t->WaitFor({"< Done >"}, {"What failed"});
    t->Keys({"Enter"});
    EXPECT_EQ(t->ExitCode(), 0);
    EXPECT_TRUE(Exists(game + "/baseoa/q3setup-demo-old.cfg"));
}

// The removal in the terminal: the question on the first screen, its progress, what it did.
TEST_F(TerminalView, RemovesAnInstalledAddOnAfterAskingFirst) {
    std::vector<std::string> install{"./setup"};
    for (const std::string& option : TestBuildOptions())
        install.push_back(option);
    install.insert(install.end(), {"--unattended", "--accept-licence", "--folder", game});
    ASSERT_EQ(
        RunProgram({install, addon, {}, {"DISPLAY", "WAYLAND_DISPLAY"}, false, 60, nullptr}).status,
        0);
    ASSERT_FALSE(Exists(game + "/baseoa/q3setup-demo-old.cfg"));
    auto t = Start(80, 24, {"--uninstall", "--folder", game});
    t->WaitFor({"Remove Q3 Setup demo add-on for OpenArena", "This removes Q3 Setup demo add-on",
                "< Next  -> >", "< Exit >"});
    t->Keys({"Enter"});
    t->WaitFor({"is removed from", "Files of the game put back: 1.", "< Done >"});
    t->Keys({"Enter"});
    EXPECT_EQ(t->ExitCode(), 0);
    EXPECT_EQ(ReadFile(game + "/baseoa/q3setup-demo-old.cfg"), "// old\n");
    EXPECT_FALSE(Exists(game + "/baseoa/zz-q3setup-demo.pk3"));
    EXPECT_FALSE(Exists(game + "/.q3setup"));
}

}  // namespace
